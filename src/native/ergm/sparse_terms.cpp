// Change statistics of general ERGM terms on edge-list networks.
#include "ergm/sparse_terms.hpp"

#include <algorithm>
#include <cmath>

#include "ergm/model_terms.hpp"

namespace velto {
namespace {

bool is_star(int32_t kind) {
  return (kind >= VELTO_TERM_KSTAR && kind <= VELTO_TERM_OSTAR) || kind == VELTO_TERM_SET_KSTAR;
}
bool is_gw_degree(int32_t kind) {
  return (kind >= VELTO_TERM_GWDEGREE && kind <= VELTO_TERM_GWODEGREE) || kind == VELTO_TERM_SET_GWDEGREE;
}
bool is_gw_partners(int32_t kind) {
  return kind == VELTO_TERM_GWESP || kind == VELTO_TERM_GWDSP || kind == VELTO_TERM_GWNSP;
}
bool is_partner_count(int32_t kind) { return kind >= VELTO_TERM_ESP && kind <= VELTO_TERM_NSP; }
bool is_degree_range(int32_t kind) { return kind >= VELTO_TERM_DEGRANGE && kind <= VELTO_TERM_ODEGRANGE; }

// Terms an edge list does not give: a dyadic covariate is an n x n matrix,
// the directed triad and shared-partner terms and the cycles are left to the
// bit rows, and so is any kind this file does not know.
bool unsupported(int32_t kind, bool directed) {
  if (kind < VELTO_TERM_EDGES || kind > VELTO_TERM_NEIGHBOUR_MATCH) return true;
  if (kind == VELTO_TERM_EDGECOV || kind == VELTO_TERM_CYCLE) return true;
  return directed && (kind == VELTO_TERM_TRANSITIVE || is_gw_partners(kind) || is_partner_count(kind));
}

}  // namespace

int SparseTerms::check(const velto_model& model, int n, bool directed) {
  if (n < 1) return VELTO_ERR_RANGE;
  // The term checks of the bit-row models, which do not depend on n.
  velto_model shape = model;
  shape.n_nodes = 1;
  shape.directed = directed ? 1 : 0;
  const velto_status status = ModelTerms::check(shape);
  if (status != VELTO_OK) return status;
  for (int k = 0; k < model.n_terms; ++k)
    if (unsupported(model.terms[k].kind, directed)) return VELTO_ERR_UNSUPPORTED;
  return VELTO_OK;
}

SparseTerms::SparseTerms(const velto_model& model, int n, bool directed)
    : directed_(directed),
      n_(static_cast<size_t>(n)),
      terms_(model.terms, model.terms + model.n_terms),
      attrs_(model.attrs, model.attrs + static_cast<size_t>(model.n_attrs) * n_),
      offset_(terms_.size(), 0) {
  // The tables of ModelTerms, computed the same way.
  for (size_t k = 0; k < terms_.size(); ++k) {
    const velto_model_term& t = terms_[k];
    offset_[k] = tables_.size();
    if (is_star(t.kind)) {  // C(d, k - 1) for d = 0 .. n
      for (int d = 0; d <= n; ++d) {
        double c = 1.0;
        for (int m = 0; m < t.a - 1; ++m) c = c * (d - m) / (m + 1);
        tables_.push_back(d < t.a - 1 ? 0.0 : c);
      }
    } else if (is_gw_degree(t.kind)) {  // r^d
      const double r = 1.0 - std::exp(-t.value);
      for (int d = 0; d <= n; ++d) tables_.push_back(std::pow(r, static_cast<double>(d)));
    } else if (is_gw_partners(t.kind)) {  // g(s) = e^v (1 - r^s), s = -1 .. n + 1
      const double w = std::exp(t.value);
      const double r = 1.0 - std::exp(-t.value);
      for (int64_t s = -1; s <= static_cast<int64_t>(n) + 1; ++s)
        tables_.push_back(w * (1.0 - std::pow(r, static_cast<double>(s))));
    } else if (is_partner_count(t.kind)) {  // g(s) = [s == b], s = -1 .. n + 1
      for (int64_t s = -1; s <= static_cast<int64_t>(n) + 1; ++s) tables_.push_back(s == t.b ? 1.0 : 0.0);
    }
  }
}

void SparseTerms::empty_stats(double* out) const {
  for (size_t k = 0; k < terms_.size(); ++k) {
    const velto_model_term& t = terms_[k];
    const bool zero_degree = (t.kind >= VELTO_TERM_DEGREE && t.kind <= VELTO_TERM_ODEGREE && t.a == 0) ||
                             (is_degree_range(t.kind) && in_range(0, t.a, t.b));
    // Every pair of the empty network has no shared partner.
    const bool zero_pairs = (t.kind == VELTO_TERM_DSP || t.kind == VELTO_TERM_NSP) && t.b == 0;
    out[k] = (t.kind == VELTO_TERM_ISOLATES || zero_degree) ? static_cast<double>(n_)
             : zero_pairs ? static_cast<double>(n_) * static_cast<double>(n_ - 1) / 2.0
                          : 0.0;
    if (t.kind == VELTO_TERM_SET_DEGREE && t.a == 0) {  // every node of the set has degree 0
      out[k] = 0.0;
      for (size_t v = 0; v < n_; ++v) out[k] += attr(t, static_cast<int>(v)) != 0.0 ? 1.0 : 0.0;
    }
  }
}

void SparseTerms::change(const SparseNetwork& net, int i, int j, int sign, double* delta) const {
  const size_t n_terms = terms_.size();
  for (size_t k = 0; k < n_terms; ++k) delta[k] = term_change(k, net, i, j, sign);
}

double SparseTerms::term_change(size_t k, const SparseNetwork& net, int i, int j, int sign) const {
  const velto_model_term& t = terms_[k];
  const double s = sign;
  switch (t.kind) {
    case VELTO_TERM_TRIANGLE: {
      if (!directed_) return s * sorted_common(net.out(i), net.out(j));
      const int ttriple = sorted_common(net.out(i), net.in(j)) + sorted_common(net.out(i), net.out(j)) +
                          sorted_common(net.in(i), net.in(j));
      return s * (ttriple + sorted_common(net.out(j), net.in(i)));
    }
    case VELTO_TERM_TTRIPLE:
      return s * (sorted_common(net.out(i), net.in(j)) + sorted_common(net.out(i), net.out(j)) +
                  sorted_common(net.in(i), net.in(j)));
    case VELTO_TERM_CTRIPLE:
      return s * sorted_common(net.out(j), net.in(i));
    case VELTO_TERM_GWESP:
    case VELTO_TERM_ESP:
      return edgewise(k, net, i, j, sign);
    case VELTO_TERM_GWDSP:
    case VELTO_TERM_DSP:
      return dyadwise(k, net, i, j, sign);
    case VELTO_TERM_GWNSP:
    case VELTO_TERM_NSP:
      return dyadwise(k, net, i, j, sign) - edgewise(k, net, i, j, sign);
    case VELTO_TERM_NEIGHBOUR_MATCH:
      return s * (matching_neighbours(t, net.out(j), i) + matching_neighbours(t, net.out(i), j));
    default:
      return local_term_change(t, net, directed_, i, j, sign, [&](int v) { return attr(t, v); },
                               [&](int d) { return table(k, d); });
  }
}

// Neighbours w != v (of v's partner in the toggle) whose code equals v's,
// when v's code is the term's level or the term has none.
int SparseTerms::matching_neighbours(const velto_model_term& t, const Neighbours& neighbours, int v) const {
  const double code = attr(t, v);
  if (t.a >= 0 && code != t.a) return 0;
  int count = 0;
  for (int w : neighbours) count += (w != v && attr(t, w) == code) ? 1 : 0;
  return count;
}

// R g(c) + sum over the c shared partners h of i and j (ascending) of the
// changes of g(sp(i, h)) and g(sp(h, j)).
double SparseTerms::edgewise(size_t k, const SparseNetwork& net, int i, int j, int sign) const {
  auto g = [&](int sp) { return table(k, sp + 1); };
  const Neighbours& tail = net.out(i);
  const Neighbours& head = net.out(j);
  int c = 0;
  double sum = 0.0;
  auto x = tail.begin(), y = head.begin();
  while (x != tail.end() && y != head.end()) {
    if (*x < *y) {
      ++x;
    } else if (*y < *x) {
      ++y;
    } else {
      const int h = *x;
      ++c;
      const Neighbours& partner = net.out(h);
      const int sp_ih = sorted_common(tail, partner);
      const int sp_hj = sorted_common(head, partner);
      sum += (g(sp_ih + sign) - g(sp_ih)) + (g(sp_hj + sign) - g(sp_hj));
      ++x;
      ++y;
    }
  }
  return sign * g(c) + sum;
}

double SparseTerms::dyadwise(size_t k, const SparseNetwork& net, int i, int j, int sign) const {
  auto g = [&](int sp) { return table(k, sp + 1); };
  const Neighbours& tail = net.out(i);
  const Neighbours& head = net.out(j);
  double via_head = 0.0;
  for (int h : head) {
    if (h == i) continue;
    const int sp = sorted_common(tail, net.out(h));
    via_head += g(sp + sign) - g(sp);
  }
  double via_tail = 0.0;
  for (int h : tail) {
    if (h == j) continue;
    const int sp = sorted_common(head, net.out(h));
    via_tail += g(sp + sign) - g(sp);
  }
  return via_head + via_tail;
}

}  // namespace velto

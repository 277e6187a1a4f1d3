// Change statistics of the general ERGM terms.
#include "ergm/model_terms.hpp"

#include <algorithm>
#include <cmath>

namespace velto {
namespace {

enum class Kinds { kBoth, kDirected, kUndirected };

// Longest cycle term: the paths of a cycle's change are enumerated.
constexpr int kMaxCycle = 32;

Kinds network_kinds(int32_t kind) {
  switch (kind) {
    case VELTO_TERM_NODEICOV: case VELTO_TERM_NODEOCOV:
    case VELTO_TERM_NODEIFACTOR: case VELTO_TERM_NODEOFACTOR: case VELTO_TERM_ISTAR:
    case VELTO_TERM_OSTAR: case VELTO_TERM_TTRIPLE: case VELTO_TERM_CTRIPLE:
    case VELTO_TERM_TRANSITIVE: case VELTO_TERM_IDEGREE: case VELTO_TERM_ODEGREE:
    case VELTO_TERM_GWIDEGREE: case VELTO_TERM_GWODEGREE: case VELTO_TERM_IDEGRANGE:
    case VELTO_TERM_ODEGRANGE:
      return Kinds::kDirected;
    case VELTO_TERM_KSTAR: case VELTO_TERM_DEGREE: case VELTO_TERM_GWDEGREE: case VELTO_TERM_DEGRANGE:
    case VELTO_TERM_SET_KSTAR: case VELTO_TERM_SET_DEGREE: case VELTO_TERM_SET_GWDEGREE:
    case VELTO_TERM_NEIGHBOUR_MATCH:
      return Kinds::kUndirected;
    default:
      return Kinds::kBoth;
  }
}

bool reads_attribute(int32_t kind) {
  return (kind >= VELTO_TERM_NODECOV && kind <= VELTO_TERM_NODEMIX) ||
         (kind >= VELTO_TERM_SET_KSTAR && kind <= VELTO_TERM_NEIGHBOUR_MATCH);
}
bool is_gw_degree(int32_t kind) {
  return (kind >= VELTO_TERM_GWDEGREE && kind <= VELTO_TERM_GWODEGREE) || kind == VELTO_TERM_SET_GWDEGREE;
}
// Terms that weigh pairs by their shared partners: g(sp) is the geometric
// weight of the gw terms, the indicator [sp == b] of the counting terms.
bool is_partner_term(int32_t kind) {
  return kind == VELTO_TERM_GWESP || kind == VELTO_TERM_GWDSP || (kind >= VELTO_TERM_ESP && kind <= VELTO_TERM_GWNSP);
}
bool is_geometric_partners(int32_t kind) {
  return kind == VELTO_TERM_GWESP || kind == VELTO_TERM_GWDSP || kind == VELTO_TERM_GWNSP;
}
// Terms that read every pair's shared partners, tied or not.
bool is_dyadwise_partners(int32_t kind) {
  return kind == VELTO_TERM_GWDSP || kind == VELTO_TERM_DSP || kind == VELTO_TERM_NSP || kind == VELTO_TERM_GWNSP;
}
bool is_degree_range(int32_t kind) { return kind >= VELTO_TERM_DEGRANGE && kind <= VELTO_TERM_ODEGRANGE; }
bool is_star(int32_t kind) {
  return (kind >= VELTO_TERM_KSTAR && kind <= VELTO_TERM_OSTAR) || kind == VELTO_TERM_SET_KSTAR;
}

// |list ∩ row|: bit tests over the list, or whole rows when the list is long.
int common(const NeighbourList& list, const uint32_t* list_row, const uint32_t* row, size_t words) {
  if (list.size() > 4 * words) return common_bits(list_row, row, words);
  int count = 0;
  for (int m : list) count += static_cast<int>(test_bit(row, m));
  return count;
}

// The counts a gw term of shared-partner type `type` reads.
unsigned shared_partner_kind(int32_t type, bool directed) {
  if (!directed) return kUndirectedPartners;
  if (type == VELTO_SP_OSP) return kOutPartners;
  if (type == VELTO_SP_ISP) return kInPartners;
  return kTwoPaths;  // OTP and ITP
}

// Holland and Leinhardt's transitive triads (030T, 120D, 120U, 300): every
// pair tied and every two-path closed. y[a][b] is the tie a -> b.
bool transitive_triad(const bool y[3][3]) {
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (!y[a][b] && !y[b][a]) return false;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        if (a != b && b != c && a != c && y[a][b] && y[b][c] && !y[a][c]) return false;
  return true;
}

}  // namespace

velto_status ModelTerms::check(const velto_model& model) {
  if (model.n_nodes < 1 || model.n_nodes > 65535 || model.n_terms < 1) return VELTO_ERR_RANGE;
  if (!model.terms) return VELTO_ERR_ARG;
  if (model.n_attrs < 0 || model.n_dyad_covs < 0) return VELTO_ERR_RANGE;
  if ((model.n_attrs > 0 && !model.attrs) || (model.n_dyad_covs > 0 && !model.dyad_covs))
    return VELTO_ERR_ARG;
  for (int k = 0; k < model.n_terms; ++k) {
    const velto_model_term& t = model.terms[k];
    if (t.kind < VELTO_TERM_EDGES || t.kind > VELTO_TERM_NEIGHBOUR_MATCH) return VELTO_ERR_UNSUPPORTED;
    const Kinds kinds = network_kinds(t.kind);
    if ((kinds == Kinds::kDirected && !model.directed) || (kinds == Kinds::kUndirected && model.directed))
      return VELTO_ERR_UNSUPPORTED;
    if (reads_attribute(t.kind) && (t.attr < 0 || t.attr >= model.n_attrs)) return VELTO_ERR_RANGE;
    if (t.kind == VELTO_TERM_EDGECOV && (t.attr < 0 || t.attr >= model.n_dyad_covs)) return VELTO_ERR_RANGE;
    if (is_star(t.kind) && t.a < 1) return VELTO_ERR_RANGE;
    if (((t.kind >= VELTO_TERM_DEGREE && t.kind <= VELTO_TERM_ODEGREE) || t.kind == VELTO_TERM_SET_DEGREE) &&
        t.a < 0)
      return VELTO_ERR_RANGE;
    if ((is_gw_degree(t.kind) || is_geometric_partners(t.kind)) && !(t.value >= 0.0 && t.value <= 700.0))
      return VELTO_ERR_RANGE;
    if (is_partner_term(t.kind) && (t.a < VELTO_SP_OTP || t.a > VELTO_SP_ISP)) return VELTO_ERR_RANGE;
    if (is_partner_term(t.kind) && !is_geometric_partners(t.kind) && t.b < 0) return VELTO_ERR_RANGE;
    if (t.kind == VELTO_TERM_CYCLE && (t.a < (model.directed ? 2 : 3) || t.a > kMaxCycle)) return VELTO_ERR_RANGE;
    if (is_degree_range(t.kind) && (t.a < 0 || (t.b >= 0 && t.b <= t.a))) return VELTO_ERR_RANGE;
  }
  return VELTO_OK;
}

ModelTerms::ModelTerms(const velto_model& model)
    : directed_(model.directed != 0),
      n_(static_cast<size_t>(model.n_nodes)),
      terms_(model.terms, model.terms + model.n_terms),
      attrs_(model.attrs, model.attrs + static_cast<size_t>(model.n_attrs) * n_),
      dyad_covs_(model.dyad_covs),
      offset_(terms_.size(), 0) {
  const int n = model.n_nodes;
  for (size_t k = 0; k < terms_.size(); ++k) {
    const velto_model_term& t = terms_[k];
    offset_[k] = tables_.size();
    if (t.kind == VELTO_TERM_TRIANGLE || (t.kind >= VELTO_TERM_TTRIPLE && t.kind <= VELTO_TERM_TRANSITIVE) ||
        is_partner_term(t.kind) || t.kind == VELTO_TERM_CYCLE)
      reads_rows_ = true;
    // Counts are kept for the dyadwise terms, whose recount costs the
    // squared degrees; an edgewise term alone recounts only at the few
    // common neighbours, cheaper than updating counts on every toggle.
    if (is_dyadwise_partners(t.kind)) count_kinds_ |= shared_partner_kind(t.a, directed_);
    if (is_star(t.kind)) {  // C(d, k - 1) for d = 0 .. n
      for (int d = 0; d <= n; ++d) {
        double c = 1.0;
        for (int m = 0; m < t.a - 1; ++m) c = c * (d - m) / (m + 1);
        tables_.push_back(d < t.a - 1 ? 0.0 : c);
      }
    } else if (is_gw_degree(t.kind)) {  // r^d: the change of e^v (1 - r^d) as d grows by 1
      const double r = 1.0 - std::exp(-t.value);
      for (int d = 0; d <= n; ++d) tables_.push_back(std::pow(r, static_cast<double>(d)));
    } else if (is_geometric_partners(t.kind)) {  // g(s) = e^v (1 - r^s), s = -1 .. n + 1
      const double w = std::exp(t.value);
      const double r = 1.0 - std::exp(-t.value);
      for (int s = -1; s <= n + 1; ++s) tables_.push_back(w * (1.0 - std::pow(r, static_cast<double>(s))));
    } else if (is_partner_term(t.kind)) {  // g(s) = [s == b], s = -1 .. n + 1
      for (int s = -1; s <= n + 1; ++s) tables_.push_back(s == t.b ? 1.0 : 0.0);
    }
  }
  find_partner_groups();
}

// Runs of counting terms of one kind and type with distinct counts (the
// esp(1), ..., esp(C) of a curved term): their changes come from one pass.
void ModelTerms::find_partner_groups() {
  const size_t count = terms_.size();
  group_length_.assign(count, 1);
  group_offset_.assign(count, 0);
  const int n = static_cast<int>(n_);
  for (size_t k = 0; k < count;) {
    const velto_model_term& t = terms_[k];
    size_t end = k + 1;
    if (is_partner_term(t.kind) && !is_geometric_partners(t.kind)) {
      std::vector<char> seen(static_cast<size_t>(n) + 3, 0);
      auto fresh = [&](int b) { return b >= -1 && b <= n + 1 && !seen[static_cast<size_t>(b + 1)]; };
      if (fresh(t.b)) {
        seen[static_cast<size_t>(t.b + 1)] = 1;
        while (end < count && terms_[end].kind == t.kind && terms_[end].a == t.a && fresh(terms_[end].b)) {
          seen[static_cast<size_t>(terms_[end].b + 1)] = 1;
          ++end;
        }
      }
    }
    if (end - k > 1) {
      group_length_[k] = end - k;
      group_offset_[k] = group_slots_.size();
      group_slots_.resize(group_slots_.size() + static_cast<size_t>(n) + 3, -1);
      for (size_t q = k; q < end; ++q)
        group_slots_[group_offset_[k] + static_cast<size_t>(terms_[q].b + 1)] = static_cast<int>(q - k);
    }
    k = end;
  }
}

void ModelTerms::empty_stats(double* out) const {
  for (size_t k = 0; k < terms_.size(); ++k) {
    const velto_model_term& t = terms_[k];
    const bool zero_degree = (t.kind >= VELTO_TERM_DEGREE && t.kind <= VELTO_TERM_ODEGREE && t.a == 0) ||
                             (is_degree_range(t.kind) && in_range(0, t.a, t.b));
    // Every pair of the empty network has no shared partner (directed: ordered pairs).
    const bool zero_partners = (t.kind == VELTO_TERM_DSP || t.kind == VELTO_TERM_NSP) && t.b == 0;
    const double pairs = static_cast<double>(n_) * static_cast<double>(n_ - 1) / (directed_ ? 1.0 : 2.0);
    out[k] = (t.kind == VELTO_TERM_ISOLATES || zero_degree) ? static_cast<double>(n_) : zero_partners ? pairs : 0.0;
    if (t.kind == VELTO_TERM_SET_DEGREE && t.a == 0) {  // every node of the set has degree 0
      out[k] = 0.0;
      for (size_t v = 0; v < n_; ++v) out[k] += attr(t, static_cast<int>(v)) != 0.0 ? 1.0 : 0.0;
    }
  }
}

void ModelTerms::change(const ModelNetwork& net, int i, int j, int sign, ToggleLists& lists,
                        double* delta, const SharedPartnerCounts* counts) const {
  lists.reset(&net, i, j);
  const SharedPartnerCounts* kept = count_kinds_ && counts && counts->active() ? counts : nullptr;
  // The term count is read once: the stores to delta could alias it.
  const size_t n_terms = terms_.size();
  for (size_t k = 0; k < n_terms;) {
    const size_t run = group_length_[k];
    if (run > 1) {
      const SharedPartnerCounts* own =
          kept && (count_kinds_ & shared_partner_kind(terms_[k].a, directed_)) ? kept : nullptr;
      partner_group_change(k, run, net, i, j, sign, lists, own, delta + k);
      k += run;
    } else {
      delta[k] = term_change(k, net, i, j, sign, lists, kept);
      ++k;
    }
  }
}

// Inlined into change(): the loop's switch then costs no call per term.
__attribute__((always_inline)) inline double ModelTerms::term_change(size_t k, const ModelNetwork& net, int i, int j, int sign,
                               ToggleLists& lists, const SharedPartnerCounts* kept) const {
  const velto_model_term& t = terms_[k];
  const double s = sign;
  const size_t words = net.words();
  switch (t.kind) {
    case VELTO_TERM_EDGECOV: {
      const size_t lo = directed_ ? static_cast<size_t>(i) : static_cast<size_t>(std::min(i, j));
      const size_t hi = directed_ ? static_cast<size_t>(j) : static_cast<size_t>(std::max(i, j));
      return s * dyad_covs_[static_cast<size_t>(t.attr) * n_ * n_ + lo * n_ + hi];
    }
    case VELTO_TERM_TRIANGLE: {
      if (!directed_) {
        const bool tail_shorter = lists.out_i().size() <= lists.out_j().size();
        return s * (tail_shorter ? common(lists.out_i(), net.out_row(i), net.out_row(j), words)
                                 : common(lists.out_j(), net.out_row(j), net.out_row(i), words));
      }
      const int ttriple = common(lists.out_i(), net.out_row(i), net.in_row(j), words) +
                          common(lists.out_i(), net.out_row(i), net.out_row(j), words) +
                          common(lists.in_i(), net.in_row(i), net.in_row(j), words);
      return s * (ttriple + common(lists.out_j(), net.out_row(j), net.in_row(i), words));
    }
    case VELTO_TERM_TTRIPLE:
      return s * (common(lists.out_i(), net.out_row(i), net.in_row(j), words) +
                  common(lists.out_i(), net.out_row(i), net.out_row(j), words) +
                  common(lists.in_i(), net.in_row(i), net.in_row(j), words));
    case VELTO_TERM_CTRIPLE:
      return s * common(lists.out_j(), net.out_row(j), net.in_row(i), words);
    case VELTO_TERM_TRANSITIVE:
      return transitive_change(net, i, j, lists);
    case VELTO_TERM_GWESP: case VELTO_TERM_GWDSP: case VELTO_TERM_ESP: case VELTO_TERM_DSP:
    case VELTO_TERM_NSP: case VELTO_TERM_GWNSP: {
      // Counts of this term's kind, when the chain keeps them.
      const SharedPartnerCounts* own = kept && (count_kinds_ & shared_partner_kind(t.a, directed_)) ? kept : nullptr;
      auto partners = [&](bool edgewise) {
        if (directed_) return shared_partners_directed(k, net, i, j, sign, lists, edgewise, own);
        return edgewise ? edgewise_undirected(k, net, i, j, sign, lists, own)
                        : dyadwise_undirected(k, net, i, j, sign, lists, own);
      };
      if (t.kind == VELTO_TERM_GWESP || t.kind == VELTO_TERM_ESP) return partners(true);
      if (t.kind == VELTO_TERM_GWDSP || t.kind == VELTO_TERM_DSP) return partners(false);
      return partners(false) - partners(true);  // the untied pairs: all pairs less the tied ones
    }
    case VELTO_TERM_CYCLE:
      return s * cycle_change(net, i, j, t.a);
    case VELTO_TERM_NEIGHBOUR_MATCH:
      return s * (matching_neighbours(t, lists.out_j(), i) + matching_neighbours(t, lists.out_i(), j));
    default:
      return local_term_change(t, net, directed_, i, j, sign, [&](int v) { return attr(t, v); },
                               [&](int d) { return table(k, d); });
  }
}

// Neighbours w != v (of v's partner in the toggle) whose code equals v's,
// when v's code is the term's level or the term has none.
int ModelTerms::matching_neighbours(const velto_model_term& t, const NeighbourList& neighbours, int v) const {
  const double code = attr(t, v);
  if (t.a >= 0 && code != t.a) return 0;
  int count = 0;
  for (int w : neighbours) count += (w != v && attr(t, w) == code) ? 1 : 0;
  return count;
}

// The c shared partners h of i and j: pair(sp(i, h), sp(h, j)) for each, in
// the order of the edgewise change of the fixed-term sampler so that both
// give the same sums; returns c.
template <typename Pair>
int ModelTerms::scan_edgewise_undirected(const ModelNetwork& net, int i, int j, ToggleLists& lists,
                                         const SharedPartnerCounts* kept, Pair&& pair) const {
  const size_t words = net.words();
  // The degrees are the list lengths: only the shorter list is needed to
  // find the common neighbours, and the longer only when one is found.
  const bool tail_shorter = net.out_degree(i) <= net.out_degree(j);
  const NeighbourList& scan = tail_shorter ? lists.out_i() : lists.out_j();
  const uint32_t* other = net.out_row(tail_shorter ? j : i);
  int c = 0;
  for (int h : scan) {
    if (!test_bit(other, h)) continue;
    ++c;
    const int sp_ih = kept ? kept->undirected(i, h) : common(lists.out_i(), net.out_row(i), net.out_row(h), words);
    const int sp_hj = kept ? kept->undirected(h, j) : common(lists.out_j(), net.out_row(j), net.out_row(h), words);
    pair(sp_ih, sp_hj);
  }
  return c;
}

// R g(c) + sum over the c shared partners h of i and j of the changes of
// g(sp(i, h)) and g(sp(h, j)).
double ModelTerms::edgewise_undirected(size_t k, const ModelNetwork& net, int i, int j, int sign,
                                       ToggleLists& lists, const SharedPartnerCounts* kept) const {
  auto g = [&](int sp) { return table(k, sp + 1); };
  double sum = 0.0;
  const int c = scan_edgewise_undirected(net, i, j, lists, kept, [&](int sp_ih, int sp_hj) {
    sum += (g(sp_ih + sign) - g(sp_ih)) + (g(sp_hj + sign) - g(sp_hj));
  });
  return sign * g(c) + sum;
}

// The pairs (h, i), h a neighbour of j, then (h, j), h a neighbour of i:
// visit(0, sp) for the first, visit(1, sp) for the second.
template <typename Visit>
void ModelTerms::scan_dyadwise_undirected(const ModelNetwork& net, int i, int j, ToggleLists& lists,
                                          const SharedPartnerCounts* kept, Visit&& visit) const {
  const size_t words = net.words();
  const NeighbourList& tail = lists.out_i();
  const NeighbourList& head = lists.out_j();
  for (int h : head) {
    if (h == i) continue;
    visit(0, kept ? kept->undirected(h, i) : common(tail, net.out_row(i), net.out_row(h), words));
  }
  for (int h : tail) {
    if (h == j) continue;
    visit(1, kept ? kept->undirected(h, j) : common(head, net.out_row(j), net.out_row(h), words));
  }
}

double ModelTerms::dyadwise_undirected(size_t k, const ModelNetwork& net, int i, int j, int sign,
                                       ToggleLists& lists, const SharedPartnerCounts* kept) const {
  auto g = [&](int sp) { return table(k, sp + 1); };
  double via[2] = {0.0, 0.0};
  scan_dyadwise_undirected(net, i, j, lists, kept, [&](int side, int sp) { via[side] += g(sp + sign) - g(sp); });
  return via[0] + via[1];
}

// The tie i -> j is one leg of the two-paths or shared partners of the pairs
// listed below; each such pair's sp moves by R. Pairs (x, y) weigh only
// when x -> y is a tie for the edgewise term; the dyadwise term counts every
// ordered pair, as statnet's ergm does: OSP and ISP are symmetric, so each
// unordered pair found below counts twice.
// visit(sp) is called with the count of each pair that weighs; the return
// value is sp(i, j) for the edgewise term (else 0).
template <typename Visit>
int ModelTerms::scan_directed(int32_t type, const ModelNetwork& net, int i, int j, ToggleLists& lists,
                              bool edgewise, const SharedPartnerCounts* kept, Visit&& visit) const {
  const size_t words = net.words();
  // sp is counted only for the pairs that weigh.
  auto add_pair = [&](int x, int y, auto sp_of) {
    if (edgewise && !net.has_tie(x, y)) return;
    visit(sp_of());
  };
  int own = 0;  // sp(i, j), which the toggle leaves unchanged
  switch (type) {
    case VELTO_SP_OTP:  // sp(x, y) = |out(x) ∩ in(y)|
      for (int b : lists.out_j())
        if (b != i)
          add_pair(i, b, [&] {
            return kept ? kept->two_paths(i, b) : common(lists.out_i(), net.out_row(i), net.in_row(b), words);
          });
      for (int a : lists.in_i())
        if (a != j)
          add_pair(a, j, [&] {
            return kept ? kept->two_paths(a, j) : common(lists.in_j(), net.in_row(j), net.out_row(a), words);
          });
      if (edgewise)
        own = kept ? kept->two_paths(i, j) : common(lists.out_i(), net.out_row(i), net.in_row(j), words);
      break;
    case VELTO_SP_ITP:  // sp(x, y) = |in(x) ∩ out(y)|
      for (int b : lists.in_i())
        if (b != j)
          add_pair(j, b, [&] {
            return kept ? kept->two_paths(b, j) : common(lists.in_j(), net.in_row(j), net.out_row(b), words);
          });
      for (int a : lists.out_j())
        if (a != i)
          add_pair(a, i, [&] {
            return kept ? kept->two_paths(i, a) : common(lists.out_i(), net.out_row(i), net.in_row(a), words);
          });
      if (edgewise)
        own = kept ? kept->two_paths(j, i) : common(lists.in_i(), net.in_row(i), net.out_row(j), words);
      break;
    case VELTO_SP_OSP:  // sp(x, y) = |out(x) ∩ out(y)|, symmetric
      for (int b : lists.in_j()) {
        if (b == i) continue;
        auto sp_of = [&] {
          return kept ? kept->out_partners(i, b) : common(lists.out_i(), net.out_row(i), net.out_row(b), words);
        };
        if (!edgewise) {
          add_pair(i, b, sp_of);
          continue;
        }
        // Both (i, b) and (b, i) weigh when tied; their sp is the same.
        const bool forward = net.has_tie(i, b), backward = net.has_tie(b, i);
        if (!forward && !backward) continue;
        const int sp = sp_of();
        if (forward) visit(sp);
        if (backward) visit(sp);
      }
      if (edgewise)
        own = kept ? kept->out_partners(i, j) : common(lists.out_i(), net.out_row(i), net.out_row(j), words);
      break;
    default:  // ISP: sp(x, y) = |in(x) ∩ in(y)|, symmetric
      for (int b : lists.out_i()) {
        if (b == j) continue;
        auto sp_of = [&] {
          return kept ? kept->in_partners(j, b) : common(lists.in_j(), net.in_row(j), net.in_row(b), words);
        };
        if (!edgewise) {
          add_pair(j, b, sp_of);
          continue;
        }
        const bool forward = net.has_tie(j, b), backward = net.has_tie(b, j);
        if (!forward && !backward) continue;
        const int sp = sp_of();
        if (forward) visit(sp);
        if (backward) visit(sp);
      }
      if (edgewise)
        own = kept ? kept->in_partners(i, j) : common(lists.in_i(), net.in_row(i), net.in_row(j), words);
      break;
  }
  return own;
}

double ModelTerms::shared_partners_directed(size_t k, const ModelNetwork& net, int i, int j,
                                            int sign, ToggleLists& lists, bool edgewise,
                                            const SharedPartnerCounts* kept) const {
  auto g = [&](int sp) { return table(k, sp + 1); };
  double sum = 0.0;
  const int own = scan_directed(terms_[k].a, net, i, j, lists, edgewise, kept,
                                [&](int sp) { sum += g(sp + sign) - g(sp); });
  if (edgewise) return sign * g(own) + sum;
  const bool symmetric = terms_[k].a == VELTO_SP_OSP || terms_[k].a == VELTO_SP_ISP;
  return symmetric ? 2.0 * sum : sum;
}

// The changes of a run of counting terms (esp, dsp or nsp of one type and
// distinct counts b) in one pass over the pairs: each pair whose count
// moves from sp to sp + R takes one from the term counting sp and gives one
// to the term counting sp + R. The values are whole numbers, so the sums
// equal the per-term sums bit for bit.
void ModelTerms::partner_group_change(size_t k, size_t len, const ModelNetwork& net, int i, int j, int sign,
                                      ToggleLists& lists, const SharedPartnerCounts* kept,
                                      double* delta) const {
  const velto_model_term& t = terms_[k];
  const int* slot = &group_slots_[group_offset_[k]];  // slot[sp + 1]: position in the run, or -1
  std::fill(delta, delta + len, 0.0);
  auto bump = [&](int sp, double by) {
    const int q = slot[sp + 1];
    if (q >= 0) delta[q] += by;
  };
  auto edgewise = [&](double m) {
    int own = 0;
    auto visit = [&](int sp) {
      bump(sp + sign, m);
      bump(sp, -m);
    };
    if (directed_) {
      own = scan_directed(t.a, net, i, j, lists, true, kept, visit);
    } else {
      own = scan_edgewise_undirected(net, i, j, lists, kept, [&](int sp_ih, int sp_hj) {
        visit(sp_ih);
        visit(sp_hj);
      });
    }
    bump(own, sign * m);
  };
  auto dyadwise = [&](double m) {
    if (directed_) {
      const bool symmetric = t.a == VELTO_SP_OSP || t.a == VELTO_SP_ISP;
      const double by = symmetric ? 2.0 * m : m;
      scan_directed(t.a, net, i, j, lists, false, kept, [&](int sp) {
        bump(sp + sign, by);
        bump(sp, -by);
      });
    } else {
      scan_dyadwise_undirected(net, i, j, lists, kept, [&](int, int sp) {
        bump(sp + sign, m);
        bump(sp, -m);
      });
    }
  };
  if (t.kind == VELTO_TERM_ESP) {
    edgewise(1.0);
  } else {
    dyadwise(1.0);
    if (t.kind == VELTO_TERM_NSP) edgewise(-1.0);
  }
}

// Cycles of `length` through the tie i -> j: the simple paths of length - 1
// from j to i (undirected: between j and i) that avoid the tie itself, by
// depth-first enumeration (cost up to the product of the degrees on a path).
double ModelTerms::cycle_change(const ModelNetwork& net, int i, int j, int length) const {
  int path[kMaxCycle];
  path[0] = j;
  const size_t words = net.words();
  // Paths extended from path[0 .. depth - 1] with `left` ties still to take.
  auto count = [&](auto& self, int depth, int left) -> double {
    const int at = path[depth - 1];
    if (left == 1) return net.has_tie(at, i) ? 1.0 : 0.0;
    double found = 0.0;
    const uint32_t* row = net.out_row(at);
    for (size_t w = 0; w < words; ++w)
      for (uint32_t bits = row[w]; bits; bits &= bits - 1) {
        const int h = static_cast<int>(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
        if (h == i || std::find(path, path + depth, h) != path + depth) continue;
        path[depth] = h;
        found += self(self, depth + 1, left - 1);
      }
    return found;
  };
  return count(count, 1, length - 1);
}

// Sum over third nodes k tied (either way) to both i and j of the change of
// the transitive-triad indicator of {i, j, k}.
double ModelTerms::transitive_change(const ModelNetwork& net, int i, int j, ToggleLists& lists) const {
  double delta = 0.0;
  auto visit = [&](int k) {
    if (k == j || !(net.has_tie(j, k) || net.has_tie(k, j))) return;
    bool y[3][3] = {{false, net.has_tie(i, j), net.has_tie(i, k)},
                    {net.has_tie(j, i), false, net.has_tie(j, k)},
                    {net.has_tie(k, i), net.has_tie(k, j), false}};
    const bool before = transitive_triad(y);
    y[0][1] = !y[0][1];
    delta += static_cast<double>(transitive_triad(y)) - static_cast<double>(before);
  };
  for (int k : lists.out_i()) visit(k);
  for (int k : lists.in_i())
    if (!net.has_tie(i, k)) visit(k);
  return delta;
}

}  // namespace velto

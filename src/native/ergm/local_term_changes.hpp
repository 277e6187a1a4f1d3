// Change statistics of the terms that read only the toggled dyad: its nodes'
// attributes, their degrees and the reverse tie. The bit-row (ModelTerms) and
// edge-list (SparseTerms) term tables both take them from here, so the two
// engines give the same doubles for these terms by construction.
#ifndef VELTO_ERGM_LOCAL_TERM_CHANGES_HPP
#define VELTO_ERGM_LOCAL_TERM_CHANGES_HPP

#include <cmath>
#include <cstdint>

#include "velto_model.h"

namespace velto {

// [lo <= d < hi], hi < 0 meaning no upper bound: the degree-range terms.
inline bool in_range(int d, int lo, int hi) { return d >= lo && (hi < 0 || d < hi); }
// The change of [lo <= d < hi] when a degree rises from d to d + 1.
inline int range_step(int d, int lo, int hi) { return in_range(d + 1, lo, hi) - in_range(d, lo, hi); }
// Change statistic of a degree-range term for a tie i -> j, from the degrees
// without it: both ends' degrees (degrange), j's in-degree (idegrange) or
// i's out-degree (odegrange).
inline int degree_range_change(int32_t kind, int out_i, int out_j, int in_j, int lo, int hi) {
  if (kind == VELTO_TERM_DEGRANGE) return range_step(out_i, lo, hi) + range_step(out_j, lo, hi);
  return kind == VELTO_TERM_IDEGRANGE ? range_step(in_j, lo, hi) : range_step(out_i, lo, hi);
}

// The change of term `t` when the tie i -> j is added (sign +1) or removed
// (-1), read on the network before the toggle, for the dyad-local kinds, and
// 0 for every other kind. `net` offers
// has_tie(i, j), out_degree(v) and in_degree(v); `attr(v)` is t's attribute
// of node v and `table(d)` t's value table at degree d (stars, gw weights).
// Cost O(1) plus what has_tie costs.
template <class Net, class Attr, class Table>
__attribute__((always_inline)) inline double local_term_change(const velto_model_term& t, const Net& net,
                                                               bool directed, int i, int j, int sign,
                                                               Attr&& attr, Table&& table) {
  const double s = sign;
  const int removed = sign < 0 ? 1 : 0;  // degrees below leave the toggled tie out
  switch (t.kind) {
    case VELTO_TERM_EDGES:
      return s;
    case VELTO_TERM_MUTUAL:  // every undirected tie is mutual
      return !directed || net.has_tie(j, i) ? s : 0.0;
    case VELTO_TERM_NODECOV:
      return s * (attr(i) + attr(j));
    case VELTO_TERM_NODEICOV:
      return s * attr(j);
    case VELTO_TERM_NODEOCOV:
      return s * attr(i);
    case VELTO_TERM_NODEMATCH:
      return attr(i) == attr(j) && (t.a < 0 || attr(i) == t.a) ? s : 0.0;
    case VELTO_TERM_ABSDIFF:
      return s * std::fabs(attr(i) - attr(j));
    case VELTO_TERM_NODEFACTOR:
      return s * ((attr(i) == t.a) + (attr(j) == t.a));
    case VELTO_TERM_NODEIFACTOR:
      return attr(j) == t.a ? s : 0.0;
    case VELTO_TERM_NODEOFACTOR:
      return attr(i) == t.a ? s : 0.0;
    case VELTO_TERM_NODEMIX: {
      const double ci = attr(i), cj = attr(j);
      const bool hit = (ci == t.a && cj == t.b) || (!directed && ci == t.b && cj == t.a);
      return hit ? s : 0.0;
    }
    case VELTO_TERM_KSTAR:
    case VELTO_TERM_GWDEGREE:
      return s * (table(net.out_degree(i) - removed) + table(net.out_degree(j) - removed));
    case VELTO_TERM_ISTAR:
    case VELTO_TERM_GWIDEGREE:
      return s * table(net.in_degree(j) - removed);
    case VELTO_TERM_OSTAR:
    case VELTO_TERM_GWODEGREE:
      return s * table(net.out_degree(i) - removed);
    case VELTO_TERM_TWOPATH:
      if (!directed) return s * (net.out_degree(i) + net.out_degree(j) - 2 * removed);
      return s * (net.in_degree(i) + net.out_degree(j) - (net.has_tie(j, i) ? 2 : 0));
    case VELTO_TERM_ISOLATES: {
      const int di = net.out_degree(i) - removed + (directed ? net.in_degree(i) : 0);
      const int dj = net.in_degree(j) - removed + (directed ? net.out_degree(j) : 0);
      return -s * ((di == 0) + (dj == 0));
    }
    case VELTO_TERM_DEGREE: {
      const int di = net.out_degree(i) - removed, dj = net.out_degree(j) - removed;
      return s * ((di + 1 == t.a) - (di == t.a) + (dj + 1 == t.a) - (dj == t.a));
    }
    case VELTO_TERM_IDEGREE: {
      const int d = net.in_degree(j) - removed;
      return s * ((d + 1 == t.a) - (d == t.a));
    }
    case VELTO_TERM_ODEGREE: {
      const int d = net.out_degree(i) - removed;
      return s * ((d + 1 == t.a) - (d == t.a));
    }
    case VELTO_TERM_DEGRANGE: case VELTO_TERM_IDEGRANGE: case VELTO_TERM_ODEGRANGE:
      return s * degree_range_change(t.kind, net.out_degree(i) - removed, net.out_degree(j) - removed,
                                     net.in_degree(j) - removed, t.a, t.b);
    case VELTO_TERM_SET_KSTAR: case VELTO_TERM_SET_GWDEGREE:
      return s * ((attr(i) != 0.0 ? table(net.out_degree(i) - removed) : 0.0) +
                  (attr(j) != 0.0 ? table(net.out_degree(j) - removed) : 0.0));
    case VELTO_TERM_SET_DEGREE: {
      const int di = net.out_degree(i) - removed, dj = net.out_degree(j) - removed;
      const int at_i = attr(i) != 0.0 ? (di + 1 == t.a) - (di == t.a) : 0;
      const int at_j = attr(j) != 0.0 ? (dj + 1 == t.a) - (dj == t.a) : 0;
      return s * (at_i + at_j);
    }
    default:
      return 0.0;
  }
}

}  // namespace velto

#endif

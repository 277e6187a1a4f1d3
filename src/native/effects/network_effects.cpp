// Change contributions of the actor-oriented network effects.
#include "effects/network_effects.hpp"

#include "core/vector_clones.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace velto {
namespace {

// Read-only view of the network before the toggle with the row and column
// sums the effects need; all sums run over every actor k = 0..n-1.
struct Ties {
  // Borrowed row-major n * n bytes, with the tie a -> b at a * n + b; any nonzero byte counts as a
  // tie. The sums below do not skip k = a or k = b, so a nonzero diagonal cell would be counted
  // like a tie.
  const uint8_t* x;
  // Held as size_t so that cell offsets are not formed in int, which would overflow from n = 46341
  // on.
  size_t n;

  // Gives exactly 0 or 1 whatever the byte holds, so callers can multiply, add and compare the
  // result as a count.
  int at(int a, int b) const { return x[static_cast<size_t>(a) * n + b] != 0; }

  // sum_k x[a][k] x[b][k]: common out-neighbours of a and b.
  int shared_out(int a, int b) const {
    const uint8_t* ra = x + static_cast<size_t>(a) * n;
    const uint8_t* rb = x + static_cast<size_t>(b) * n;
    int c = 0;
    // The bitwise & joins two 0/1 tests without a branch, so each k costs the same.
    for (size_t k = 0; k < n; ++k) c += (ra[k] != 0) & (rb[k] != 0);
    return c;
  }
  // sum_k x[k][a] x[k][b]: common in-neighbours of a and b.
  int shared_in(int a, int b) const {
    int c = 0;
    // Walks two columns, so each step jumps a whole row of n bytes; the row sums above read
    // contiguous memory instead.
    for (size_t k = 0; k < n; ++k) c += (x[k * n + a] != 0) & (x[k * n + b] != 0);
    return c;
  }
  // sum_k x[a][k] x[k][b]: two-paths a -> k -> b.
  int two_paths(int a, int b) const {
    const uint8_t* ra = x + static_cast<size_t>(a) * n;
    int c = 0;
    // Direction matters: two_paths(i, j) counts paths that a tie i -> j would shortcut,
    // two_paths(j, i) those it would close into a cycle.
    for (size_t k = 0; k < n; ++k) c += (ra[k] != 0) & (x[k * n + b] != 0);
    return c;
  }
};

// s * (#k with x[i][k] = x[j][k] = 1 and tp(k) = x[i][j], plus 1 when some
// two-path i -> h -> j exists): the ties i->k whose transitivity the toggle
// switches on or off, and i->j's own.
double transitive_ties_change(const Ties& t, const int32_t* tp, int i, int j, double s) {
  // The state before the toggle as 0 or 1, used below as the two-path count at which a tie i -> k
  // changes status.
  const int tie = t.at(i, j);
  int c = 0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    // When i -> j is created (tie = 0), i -> k becomes transitive if it had no two-path yet, tp[k]
    // = 0. When i -> j is dropped (tie = 1), i -> k stops being transitive if the path through j
    // was its last, tp[k] = 1. Hence one test serves both directions, provided tp holds ego's
    // counts from before the toggle.
    if (t.at(i, kk) && t.at(j, kk) && tp[k] == tie) ++c;
  }
  // The tie i -> j itself counts once however many two-paths support it. With one matching k and
  // tp[j] = 2, creating the tie gives 1 * (1 + 1) = 2.
  const int b = tp[j] > 0 ? 1 : 0;
  return s * (c + b);
}

// Change of T[count] for one pair whose shared-partner count the toggle moves
// by one: down when the tie i->j exists (count >= 1), up otherwise.
inline double table_step(const double* T, int count, bool tie) {
  // The step is taken between the two counts in increasing order, so the caller's s supplies the
  // direction. For count 2 it is T[2] - T[1] if the tie exists and T[3] - T[2] if not; T must
  // therefore reach one entry past the largest count that can still grow.
  return tie ? T[count] - T[count - 1] : T[count + 1] - T[count];
}

// s * sum over k != i with x[j][k] = 1 of D(tp(k)): ego's pairs (i, k) whose
// forward two-path count the toggle changes; tp(k) is counted here from x.
double forward_dyadwise_change(const Ties& t, int i, int j, double s, const double* T) {
  const bool tie = t.at(i, j);
  double sum = 0.0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    // Ego is skipped because (i, i) is not a pair, although j -> i may well exist. For the
    // remaining k an existing i -> j makes i -> j -> k a two-path, so the count is at least 1 and
    // table_step can look one entry down.
    if (kk == i || !t.at(j, kk)) continue;
    // Each count is an O(n) scan, so one alternative costs n times the out-degree of j;
    // column_one_by_one reads the same counts from a table.
    sum += table_step(T, t.two_paths(i, kk), tie);
  }
  return s * sum;
}

// s * sum over k != i with x[k][j] = 1 of D(q(k)), q(k) = sum_h x[i][h] x[k][h]:
// the pairs (i, k) whose shared out-partner count the toggle changes.
double out_dyadwise_change(const Ties& t, int i, int j, double s, const double* T) {
  const bool tie = t.at(i, j);
  double sum = 0.0;
  for (size_t k = 0; k < t.n; ++k) {
    const int kk = static_cast<int>(k);
    // Here k sends a tie to j. If i -> j exists too, j is a shared out-partner of i and k, which
    // again keeps the count at 1 or more for the downward step.
    if (kk == i || !t.at(kk, j)) continue;
    sum += table_step(T, t.shared_out(i, kk), tie);
  }
  return s * sum;
}

}  // namespace

// Evaluates one alternative from the state before the toggle, taking its counts from x by O(n)
// scans. Several arguments matter to few codes: tp is read by code 5 alone, rec by code 19, w by
// the dyadic codes and T by the geometrically weighted ones. The effect-kind rule is not applied
// here, so a caller with creation or endowment effects has to do that to the result.
double network_effect_change(int32_t code, const uint8_t* x, int32_t n, const int32_t* indeg,
                             const int32_t* outdeg, int32_t rec, const int32_t* tp, double vE,
                             double vA, double w, double p1, double p2, int32_t i, int32_t j,
                             double s, const double* T) {
  const Ties t{x, static_cast<size_t>(n)};
  switch (code) {
    case outdegree: return s;
    case reciprocity: return s * t.at(j, i);
    // The tie i -> j can take two places in a transitive triplet: the direct tie over i -> k -> j,
    // or the first step of i -> j -> k beside i -> k. One of the former and two of the latter give
    // 3 s.
    case transitive_triplets: return s * (t.two_paths(i, j) + t.shared_out(i, j));
    case three_cycles:
    case triangles: return s * t.two_paths(j, i);
    // Subtracting x[i][j] and adding 1 gives the in-degree of j with the tie in place, so creating
    // and dropping it have the same size. In-degree 3 without the tie gives 4, and in-degree 4
    // with it gives 4 - 1 + 1 = 4.
    case indegree_popularity: return s * (indeg[j] - t.at(i, j) + 1);
    case transitive_ties: return transitive_ties_change(t, tp, i, j, s);
    case transitive_reciprocated_triplets: {
      int mutual_out = 0;  // sum_k x[i][k] x[k][i] x[j][k]
      for (int k = 0; k < n; ++k) mutual_out += t.at(i, k) & t.at(k, i) & t.at(j, k);
      // The first term has i -> j as half of a mutual tie over a two-path i -> k -> j; the second
      // has it as the first step towards a k with which ego is already mutual.
      return s * (t.at(j, i) * t.two_paths(i, j) + mutual_out);
    }
    case indegree_popularity_sqrt: return s * std::sqrt(indeg[j] - t.at(i, j) + 1.0);
    case outdegree_popularity: return s * outdeg[j];
    case outdegree_popularity_sqrt: return s * std::sqrt(static_cast<double>(outdeg[j]));
    case covariate_ego: return s * vE;
    case covariate_alter: return s * vA;
    // p1 scales the absolute difference and p2 is the amount subtracted to centre it. With vE = 3,
    // vA = 1, p1 = 0.25 and p2 = 0.4 the result is s * (1 - 0.5 - 0.4) = 0.1 s.
    case covariate_similarity: return s * (1.0 - std::fabs(vE - vA) * p1 - p2);
    case covariate_same: return std::fabs(vE - vA) < 1e-9 ? s : 0.0;
    case indegree_activity: return s * indeg[i];
    case indegree_activity_sqrt: return s * std::sqrt(static_cast<double>(indeg[i]));
    // This is (d + s)^2 - d^2 written out, using s * s = 1. From d = 3, creating a tie gives 7 =
    // 16 - 9 and dropping one gives -5 = 4 - 9.
    case outdegree_activity: return s * (2.0 * outdeg[i] + s);
    case outdegree_activity_sqrt: {
      const double d = outdeg[i];
      // The difference of d * sqrt(d) before and after the move. Dropping a tie needs d >= 1,
      // which holds when the tie exists, so the root has a nonnegative argument.
      return (d + s) * std::sqrt(d + s) - d * std::sqrt(d);
    }
    case outdegree_truncated: {
      const double d = outdeg[i];
      // The degree counts up to p1 and no further. With p1 = 3, going from 2 to 3 ties gives 1,
      // while going from 3 to 4 gives 0.
      return std::fmin(d + s, p1) - std::fmin(d, p1);
    }
    // The change of out-degree times reciprocated degree, where the second factor moves only if j
    // -> i exists. With degree 3, rec = 1 and j -> i present, creating the tie gives 4 * 2 - 3 * 1
    // = 5, which is (3 + 1) * 1 + 1.
    case reciprocated_degree_activity: return s * ((outdeg[i] + s) * t.at(j, i) + rec);
    case covariate_higher:
      // Values within 1e-9 of each other count as a draw and earn half the contribution below, so
      // rounding noise cannot decide who is higher.
      if (vE > vA + 1e-9) return s;
      return std::fabs(vE - vA) <= 1e-9 ? s / 2.0 : 0.0;
    case covariate_ego_x_alter: return s * vE * vA;
    case dyadic_covariate: return s * w;
    case dyadic_covariate_reciprocity: return s * w * t.at(j, i);
    case gw_forward_shared_partners: return s * T[t.two_paths(i, j)];
    case covariate_sum: return s * (vE + vA);
    case gw_out_shared_partners: return s * T[t.shared_out(i, j)];
    case gw_in_shared_partners: return s * T[t.shared_in(i, j)];
    case gw_backward_shared_partners: return s * T[t.two_paths(j, i)];
    case gw_forward_dyadwise_partners: return forward_dyadwise_change(t, i, j, s, T);
    case gw_out_dyadwise_partners: return out_dyadwise_change(t, i, j, s, T);
    // The small slack lets a value that equals the threshold up to rounding pass;
    // single_pass_column uses the same one so that both forms agree.
    case covariate_alter_at_least: return vA >= p1 - 1e-12 ? s : 0.0;
    default: return 0.0;  // interaction (evaluated by the caller) and unknown codes
  }
}

// Names the per-ego tables the column functions read for a code. The set has to follow
// single_pass_column and column_one_by_one: a bit left out here means a column built from a table
// nobody asked for. A 0 stands for codes that manage with signs, degrees, ego's row and
// covariates, and for interaction and unknown codes.
uint32_t ego_tables_of(int32_t code) {
  switch (code) {
    case reciprocity: return table_ego_column;
    case transitive_triplets: return table_forward | table_shared_out;
    case transitive_ties:
    case gw_forward_shared_partners:
    case gw_forward_dyadwise_partners: return table_forward;
    case transitive_reciprocated_triplets:
      return table_forward | table_mutual_out | table_ego_column;
    case three_cycles:
    case triangles:
    case gw_backward_shared_partners: return table_backward;
    case gw_out_shared_partners:
    case gw_out_dyadwise_partners: return table_shared_out;
    case gw_in_shared_partners: return table_shared_in;
    case reciprocated_degree_activity: return table_reciprocated | table_ego_column;
    case dyadic_covariate_reciprocity: return table_ego_column;
    default: return 0;
  }
}

namespace {

// The codes whose column needs more than one pass over ego's tables: each
// live alternative is evaluated on its own, from the tables where they hold
// its counts (codes 6, 29, 30) or by network_effect_change (code 5).
void column_one_by_one(const NetworkEffectData& f, const EgoColumns& v, double* c) {
  const int n = v.n, i = v.ego;
  const double* T = f.table;
  for (int j = 0; j < n; ++j) {
    // Entries of c for ego and for alternatives that are not live stay unwritten, so whoever reads
    // the column has to skip them. single_pass_column, by contrast, stores a value for each j.
    if (j == i || !v.live[j]) continue;
    const double s = v.sign[j];
    const bool tie = v.row[j] != 0;
    switch (f.code) {
      case transitive_reciprocated_triplets:
        // Same sum as the scalar form, with the scans replaced by tables. The column entry is used
        // as a number, so it must be 0 or 1.
        c[j] = s * (v.column[j] * v.forward[j] + v.mutual_out[j]);
        break;
      case gw_forward_dyadwise_partners: {
        // Row j lists the k that j points to. Ego's two-path count to k does not depend on j, so
        // one table serves all alternatives and each costs a single O(n) pass.
        const uint8_t* xj = v.x + static_cast<size_t>(j) * n;
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
          if (k != i && xj[k]) sum += table_step(T, v.forward[k], tie);
        c[j] = s * sum;
        break;
      }
      // The mirror case: it runs down column j for the k that point to j, and takes ego's shared
      // out-partner count with each such k from the table.
      case gw_out_dyadwise_partners: {
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
          if (k != i && v.x[static_cast<size_t>(k) * n + j])
            sum += table_step(T, v.shared_out[k], tie);
        c[j] = s * sum;
        break;
      }
      default:  // transitive_ties
        // Code 5 has no use for a dyadic value, hence the 0.0. Ego's forward table serves as tp.
        c[j] = network_effect_change(f.code, v.x, n, v.indeg, v.outdeg, v.rec, v.forward,
                                     f.values[i], f.values[j], 0.0, f.p1, f.p2, i, j, s, T);
    }
  }
}

}  // namespace

// Loops whose arrays never overlap: lets them vectorise at -O2 without
// alias checks. Each element is computed as the scalar loop would.
#define VELTO_SIMD _Pragma("omp simd")

namespace {

// The column of every effect whose column is one pass over the alternatives:
// store(j, value) receives each alternative's contribution. Returns false,
// storing nothing, for the other codes.
template <typename Store>
__attribute__((always_inline)) inline bool single_pass_column(const NetworkEffectData& f,
                                                              const EgoColumns& v, Store store) {
  // Each j from 0 to n - 1 is stored, ego's own index and alternatives that are not live included,
  // which spares the loops a test; filtering is left to the store or to the caller.
  const int n = v.n, i = v.ego;
  const double* sg = v.sign;
  const uint8_t* xi = v.row;
  // Ego's incoming ties laid out as a row. They enter the products directly, so each must be 0 or
  // 1, as must the entries of xi.
  const uint8_t* xti = v.column;
  const int32_t* indeg = v.indeg;
  const int32_t* outdeg = v.outdeg;
  const int32_t* fw = v.forward;
  const int32_t* os = v.shared_out;
  const int32_t* bw = v.backward;
  const int32_t* is = v.shared_in;
  const double* values = f.values;
  // Read before the switch for each code, so f.values must be a readable array even for an effect
  // that uses no covariate.
  const double vE = values[i];
  const double p1 = f.p1, p2 = f.p2;
  const double* T = f.table;
  switch (f.code) {
    case outdegree:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j]);
      return true;
    case reciprocity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * xti[j]);
      return true;
    case transitive_triplets:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * (fw[j] + os[j]));
      return true;
    case three_cycles:
    case triangles:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * bw[j]);
      return true;
    case indegree_popularity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * (indeg[j] - xi[j] + 1));
      return true;
    case indegree_popularity_sqrt:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * std::sqrt(indeg[j] - xi[j] + 1.0));
      return true;
    case outdegree_popularity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * outdeg[j]);
      return true;
    case outdegree_popularity_sqrt:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * std::sqrt(static_cast<double>(outdeg[j])));
      return true;
    case covariate_ego:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * vE);
      return true;
    case covariate_alter:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * values[j]);
      return true;
    case covariate_similarity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * (1.0 - std::fabs(vE - values[j]) * p1 - p2));
      return true;
    case covariate_same:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, std::fabs(vE - values[j]) < 1e-9 ? sg[j] : 0.0);
      return true;
    case indegree_activity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * indeg[i]);
      return true;
    case indegree_activity_sqrt: {
      // Ego's in-degree is the same for all alternatives, so the root is taken once outside the
      // loop.
      const double root = std::sqrt(static_cast<double>(indeg[i]));
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * root);
      return true;
    }
    case outdegree_activity:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * (2.0 * outdeg[i] + sg[j]));
      return true;
    case outdegree_activity_sqrt: {
      const double d = outdeg[i];
      // With s limited to +1 and -1 there are just two possible results, so the roots are computed
      // once and the loop picks by sign.
      const double up = (d + 1.0) * std::sqrt(d + 1.0) - d * std::sqrt(d);
      // Has a real value for d >= 1, which holds whenever ego has a tie to drop.
      const double down = (d + -1.0) * std::sqrt(d + -1.0) - d * std::sqrt(d);
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] > 0 ? up : down);
      return true;
    }
    case outdegree_truncated: {
      const double d = outdeg[i];
      // Two values again suffice. With d = 3 and p1 = 3, up is 3 - 3 = 0 and down is 2 - 3 = -1.
      const double up = std::fmin(d + 1.0, p1) - std::fmin(d, p1);
      const double down = std::fmin(d + -1.0, p1) - std::fmin(d, p1);
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] > 0 ? up : down);
      return true;
    }
    case reciprocated_degree_activity: {
      const int32_t rec = v.rec;
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * ((outdeg[i] + sg[j]) * xti[j] + rec));
      return true;
    }
    case covariate_higher:
      for (int j = 0; j < n; ++j) {
        const double vA = values[j];
        store(j, vE > vA + 1e-9 ? sg[j] : (std::fabs(vE - vA) <= 1e-9 ? sg[j] / 2.0 : 0.0));
      }
      return true;
    case covariate_ego_x_alter:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * vE * values[j]);
      return true;
    case dyadic_covariate:
      // Without a row the covariate counts as 0. Multiplying the sign by 0.0 gives the same signed
      // zero as the scalar form does for w = 0.
      if (f.dyad_row) {
        const float* w = f.dyad_row;
        VELTO_SIMD
        for (int j = 0; j < n; ++j) store(j, sg[j] * static_cast<double>(w[j]));
      } else {
        VELTO_SIMD
        for (int j = 0; j < n; ++j) store(j, sg[j] * 0.0);
      }
      return true;
    case dyadic_covariate_reciprocity:
      if (f.dyad_row) {
        // Ego's row of the covariate, indexed by alter; its floats are widened to double before
        // they enter the product. The factor xti[j] then keeps the value only where j -> i exists.
        const float* w = f.dyad_row;
        VELTO_SIMD
        for (int j = 0; j < n; ++j) store(j, sg[j] * static_cast<double>(w[j]) * xti[j]);
      } else {
        VELTO_SIMD
        for (int j = 0; j < n; ++j) store(j, sg[j] * 0.0);
      }
      return true;
    case gw_forward_shared_partners:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * T[fw[j]]);
      return true;
    case covariate_sum:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * (vE + values[j]));
      return true;
    case gw_out_shared_partners:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * T[os[j]]);
      return true;
    case gw_in_shared_partners:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * T[is[j]]);
      return true;
    case gw_backward_shared_partners:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, sg[j] * T[bw[j]]);
      return true;
    case covariate_alter_at_least:
      VELTO_SIMD
      for (int j = 0; j < n; ++j) store(j, values[j] >= p1 - 1e-12 ? sg[j] : 0.0);
      return true;
    default:  // the codes evaluated one alternative at a time, interaction, unknown codes
      return false;
  }
}

}  // namespace

// Fills c with the contributions of one effect, before any kind rule. The single pass is tried
// first; a false return means that nothing was stored, so the fallback can start on c directly.
VELTO_EXACT_VECTOR_CLONES
void network_effect_column(const NetworkEffectData& f, const EgoColumns& v, double* c) {
  if (single_pass_column(f, v, [c](int j, double value) { c[j] = value; })) return;
  switch (f.code) {
    case transitive_ties:
    case transitive_reciprocated_triplets:
    case gw_forward_dyadwise_partners:
    case gw_out_dyadwise_partners:
      column_one_by_one(f, v, c);
      return;
    default:  // interaction (evaluated by the caller) and unknown codes
      // Zeros leave a defined column that adds nothing to a utility.
      std::fill(c, c + v.n, 0.0);
  }
}

// Writes the column and adds theta times it to util in the same pass. util is accumulated, so the
// caller must have initialised it, and c and util must not overlap. On false neither array has
// been touched, and the caller still has to evaluate the effect by network_effect_column and add
// it itself.
VELTO_EXACT_VECTOR_CLONES
bool network_effect_column_to_utility(const NetworkEffectData& f, const EgoColumns& v,
                                      const uint8_t* keep, double theta, double* __restrict c,
                                      double* __restrict util) {
  // A null keep means that no alternative is filtered, so the masking work is left out.
  if (!keep)
    return single_pass_column(f, v, [=](int j, double value) {
      c[j] = value;
      util[j] += value * theta;
    });
  // keep[j] ? value : 0.0 as a bit mask, which vectorises where the select does not.
  return single_pass_column(f, v, [=](int j, double value) {
    uint64_t bits;
    // Copying the bytes is the defined way to get at the bits of a double; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    // keep[j] must be 0 or 1: 1 gives a mask of all ones and 0 a mask of zeros, which turns the
    // value into +0.0. A 2 would clear the lowest bit of the value. Unlike a product with 0, the
    // mask also removes a NaN or an infinity.
    bits &= uint64_t{0} - keep[j];
    double kept;
    std::memcpy(&kept, &bits, sizeof kept);
    // The column holds the filtered value, so it stays consistent with what was added to util.
    c[j] = kept;
    util[j] += kept * theta;
  });
}

namespace {

// One alternative's contribution of the codes the fused model shapes hold,
// with the arithmetic of single_pass_column.
template <int32_t Code>
__attribute__((always_inline)) inline double element(const EgoColumns& v,
                                                     const NetworkEffectData& f, int j) {
  const double* sg = v.sign;
  // The branch is chosen at compile time. The final static_assert depends on Code, so it fires
  // when a shape lists a code that has no branch here, not before.
  if constexpr (Code == outdegree) return sg[j];
  else if constexpr (Code == reciprocity) return sg[j] * v.column[j];
  else if constexpr (Code == transitive_triplets) return sg[j] * (v.forward[j] + v.shared_out[j]);
  else if constexpr (Code == three_cycles) return sg[j] * v.backward[j];
  else if constexpr (Code == indegree_popularity) return sg[j] * (v.indeg[j] - v.row[j] + 1);
  else if constexpr (Code == covariate_ego) return sg[j] * f.values[v.ego];
  else if constexpr (Code == covariate_alter) return sg[j] * f.values[j];
  else if constexpr (Code == covariate_similarity)
    return sg[j] * (1.0 - std::fabs(f.values[v.ego] - f.values[j]) * f.p1 - f.p2);
  else static_assert(Code < 0, "not a fused code");
}

template <int32_t... Codes, size_t... E>
__attribute__((always_inline)) inline void fused_columns(const NetworkEffectData* f,
                                                         const EgoColumns& v,
                                                         const double* theta,
                                                         double* __restrict contrib,
                                                         double* __restrict util,
                                                         std::index_sequence<E...>) {
  const int n = v.n;
  const size_t len = static_cast<size_t>(n);
  // A local copy of the weights, which writes to contrib and util cannot change, so they need no
  // reloading inside the loop.
  const double th[] = {theta[E]...};
  VELTO_SIMD
  for (int j = 0; j < n; ++j) {
    // Terms are added from left to right in the order of Codes, as when effects are added one by
    // one to a zeroed utility. Contributions 1, 1, 0, 2 with weights -2, 1.5, 0.3, 0.25 give -2 +
    // 1.5 + 0 + 0.5 = 0. Effect E's column starts at E * n in contrib.
    double u = 0.0;
    ((u += (contrib[E * len + j] = element<Codes>(v, f[E], j)) * th[E]), ...);
    // Overwrites util, whereas network_effect_column_to_utility adds to it; anything stored there
    // earlier is lost.
    util[j] = u;
  }
}

template <int32_t... Codes>
struct Shape {
  static constexpr int32_t codes[] = {Codes...};
  static constexpr int size = sizeof...(Codes);
  __attribute__((always_inline)) static void run(const NetworkEffectData* f, const EgoColumns& v,
                                                 const double* theta, double* contrib,
                                                 double* util) {
    // The index sequence 0 .. size - 1 pairs each code with the entry of f, the weight and the
    // column at the same position.
    fused_columns<Codes...>(f, v, theta, contrib, util, std::make_index_sequence<size>());
  }
};

// The model shapes evaluated in one loop: the 50-actor benchmark model, the
// co-evolution model and the typical model of the benchmarks.
using Shape0 = Shape<outdegree, reciprocity, transitive_triplets, three_cycles>;
using Shape1 = Shape<outdegree, reciprocity, transitive_triplets, three_cycles, covariate_alter,
                     covariate_ego, covariate_similarity>;
using Shape2 = Shape<outdegree, reciprocity, transitive_triplets, three_cycles,
                     indegree_popularity, covariate_similarity>;

template <typename S>
bool is_shape(const int32_t* codes, int count) {
  // Checked first so that the loop cannot run past the end of S::codes. The match is by position:
  // the same effects in another order are rejected, because data, weights and columns are
  // addressed by position.
  if (count != S::size) return false;
  for (int e = 0; e < count; ++e)
    if (codes[e] != S::codes[e]) return false;
  return true;
}

}  // namespace

// Gives the number of the shape that matches the model exactly, or -1 if there is none. One
// creation or endowment effect is enough to refuse, since the fused loop does not apply the kind
// rule.
int32_t fused_shape_of(const int32_t* codes, const int32_t* kinds, int count) {
  for (int e = 0; e < count; ++e)
    if (kinds[e] == creation || kinds[e] == endowment) return -1;
  // The numbers returned here are the ones fused_shape_columns switches on, so a new shape needs
  // an entry in both places.
  if (is_shape<Shape0>(codes, count)) return 0;
  if (is_shape<Shape1>(codes, count)) return 1;
  if (is_shape<Shape2>(codes, count)) return 2;
  return -1;
}

// Expects a shape that fused_shape_of accepted: any number other than 0 and 1, -1 included, runs
// Shape2. All three shapes read ego's column and the forward, shared-out and backward tables, so
// these must be filled first. contrib needs one column of n values per effect, such as 7 * 50 =
// 350 for Shape1 with 50 actors, and each j is written whether live or not.
VELTO_EXACT_VECTOR_CLONES
void fused_shape_columns(int32_t shape, const NetworkEffectData* f, const EgoColumns& v,
                         const double* theta, double* contrib, double* util) {
  switch (shape) {
    case 0: return Shape0::run(f, v, theta, contrib, util);
    case 1: return Shape1::run(f, v, theta, contrib, util);
    default: return Shape2::run(f, v, theta, contrib, util);
  }
}

#undef VELTO_SIMD
}  // namespace velto

// The Gumbel-maximum choice among an ego's alternatives: perturbed value
// util[j] - ln(-ln u_j), the largest wins, ties go to the smaller index.
// The uniforms of one ministep are drawn in a batch and screened with a
// vectorisable logarithm; only the alternatives that can still win are then
// evaluated with the C library's log, so the choice is exactly the one the
// plain rule makes. Internal to the engine.
#ifndef VELTO_SAOM_GUMBEL_CHOICE_HPP
#define VELTO_SAOM_GUMBEL_CHOICE_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/philox.hpp"
#include "core/vector_clones.hpp"
#include "core/visibility.hpp"

namespace velto {

// Output word 0 of Philox4x32-10 for counter (c0, c1, c2, c3): the same
// value as philox4x32_10(...)[0], written on scalars so that a loop over
// counters vectorises.
inline uint32_t philox_word0(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t k0,
                             uint32_t k1) {
  for (int round = 0; round < 10; ++round) {
    const uint64_t p0 = uint64_t{0xD2511F53u} * c0;
    const uint64_t p1 = uint64_t{0xCD9E8D57u} * c2;
    const uint32_t n0 = static_cast<uint32_t>(p1 >> 32) ^ c1 ^ k0;
    const uint32_t n2 = static_cast<uint32_t>(p0 >> 32) ^ c3 ^ k1;
    c1 = static_cast<uint32_t>(p1);
    c3 = static_cast<uint32_t>(p0);
    c0 = n0;
    c2 = n2;
    k0 += 0x9E3779B9u;
    k1 += 0xBB67AE85u;
  }
  return c0;
}

// Uniforms u_j of the counters (c0, c1, c2, j) for j = 0..count-1.
VELTO_INTERNAL void uniform_batch(uint32_t c0, uint32_t c1, uint32_t c2, const PhiloxKey& key,
                                  int count, double* u);

// Words 0..3 of Philox4x32-10 for the counters (c0 + k, c1, 0, 0), k < 16
// (uint32 arithmetic): word q of counter k at words[16 q + k]. The same words
// as philox4x32_10, 8 or 16 counters per instruction where the CPU allows.
constexpr uint32_t kPassWordLanes = 16;
VELTO_INTERNAL void pass_words(uint32_t c0, uint32_t c1, const PhiloxKey& key, uint32_t* words);

// Natural logarithm of a positive normal double for screening, relative
// error below kScreeningLogError: x = 2^e m with m in [sqrt(1/2), sqrt(2))
// found by integer arithmetic on the bits (offsetting by sqrt(1/2) makes the
// exponent field e's), then ln m = t P(t) with t = m - 1 (exact) and P of
// degree 5 interpolating ln(1 + t) / t at the Chebyshev nodes of t's range.
// No division, branch or select, so a loop over it vectorises even with
// plain SSE2.
//
// The bound: |t P(t) / ln(1 + t) - 1| is at most 8.34e-6 on a grid of 2e5
// points over t's range (and 3.8e-6 at t -> 0, where P(0) = 1 + 3.7e-6); the
// error is a smooth curve of degree-6 size whose slope is below 1e-3, so it
// moves by less than 1e-11 between grid points. For e = 0 that is the
// relative error of ln x. For e != 0, |ln m| <= ln sqrt(2) <= |e ln 2| / 2, so
// |ln x| >= |ln m| and the absolute error of ln m is at most the same
// relative share of ln x. The rounding of the few operations adds under
// 1e-15, so 1e-5 holds with room.
constexpr double kScreeningLogError = 1e-5;

inline double screening_log(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t shifted = bits + 0x00095F619980C433ull;  // + (bits of 1) - (bits of sqrt(1/2))
  const uint64_t exponent_bits = (shifted >> 52) | 0x4330000000000000ull;  // 2^52 + biased e
  const uint64_t mantissa_bits = bits - (shifted & 0xFFF0000000000000ull) + 0x3FF0000000000000ull;
  double biased, m;
  std::memcpy(&biased, &exponent_bits, sizeof biased);
  std::memcpy(&m, &mantissa_bits, sizeof m);
  const double e = biased - (4503599627370496.0 + 1023.0);
  const double t = m - 1.0;
  const double p =
      1.0000037423879464 +
      t * (-0.49989480240361917 +
           t * (0.3326590581299047 +
                t * (-0.2543335636139956 + t * (0.21965708495192973 + t * -0.14021623281125015))));
  return e * 0.6931471805599453 + t * p;
}

// ratio[j] = w[j] / -screening_log(u[j]) for j = 0..n-1; returns the largest
// ratio (0 when n = 0). The ratios are neither NaN nor negative, so their
// largest does not depend on the order it is taken in.
VELTO_INTERNAL double screening_ratios(int n, const double* w, const double* u, double* ratio);

// The result of `m = floor; for j: if ((!allowed || allowed[j]) && v[j] > m)
// m = v[j];` (NaN values are passed over). The largest of a set does not
// depend on the order it is taken in, so this runs on vectors where it can.
VELTO_INTERNAL double largest_value(const double* v, const uint8_t* allowed, int n, double floor);

// The first j >= from with ratio[j] >= threshold and allowed[j], or n.
VELTO_INTERNAL int next_candidate(const double* ratio, const uint8_t* allowed, int n,
                                  double threshold, int from);

// The plain rule over every allowed alternative: best starts as `ego` with
// -1e30; j replaces it when util[j] - ln(-ln u[j]) is larger, or equal with
// a smaller index.
inline int gumbel_choice_plain(int n, int ego, const double* util, const uint8_t* allowed,
                               const double* u) {
  int best = ego;
  double best_value = -1e30;
  for (int j = 0; j < n; ++j) {
    if (!allowed[j]) continue;
    const double value = util[j] - std::log(-std::log(u[j]));
    if (value > best_value || (value == best_value && j < best)) {
      best = j;
      best_value = value;
    }
  }
  return best;
}

// The choice of gumbel_choice_plain, found faster. w[j] = exp(util[j] - mu)
// for allowed j (0 otherwise) with mu the largest allowed util; `ratio` is
// scratch of n doubles. Ranking by w[j] / (-ln u[j]) ranks by the perturbed
// value up to rounding; the ratios are screened with a coarse logarithm, and
// every alternative within a margin far above its error and the rounding of
// the best is a candidate: a lone candidate is the choice, several are
// re-evaluated with the plain formula. So the result is the plain rule's
// whenever mu is finite (else the plain rule runs).
inline int gumbel_choice(int n, int ego, const double* util, const uint8_t* allowed,
                         const double* u, const double* w, double mu, double* ratio) {
  // The margin: 1e-9 + 1e-12 |mu| covers the rounding of the plain values
  // and of w (the plain choice's exact ratio is at least the largest exact
  // ratio times 1 minus that). Each screened ratio is its exact ratio
  // times a factor within 1 +- 1.01e-5 (the logarithm's relative error and
  // the division's rounding), so two of them compare within a factor
  // (1 - 1.01e-5) / (1 + 1.01e-5) > 1 - 2.1e-5 of their exact ratios; the
  // further 4 kScreeningLogError keeps the plain choice above the threshold
  // with room.
  const double margin = 1e-9 + 1e-12 * std::fabs(mu) + 4 * kScreeningLogError;
  if (!std::isfinite(mu) || margin > 0.5) return gumbel_choice_plain(n, ego, util, allowed, u);
  const double top = screening_ratios(n, w, u, ratio);
  if (!(top > 0.0)) return gumbel_choice_plain(n, ego, util, allowed, u);
  const double threshold = top * (1.0 - margin);
  // The plain rule's choice is among the candidates; when it is the only
  // one it is the choice, and its logarithms need not be taken (its value
  // is finite and far above -1e30 as |mu| < 5e11 here).
  const int first = next_candidate(ratio, allowed, n, threshold, 0);
  if (first < n && next_candidate(ratio, allowed, n, threshold, first + 1) == n) return first;
  int best = ego;
  double best_value = -1e30;
  for (int j = first; j < n; j = next_candidate(ratio, allowed, n, threshold, j + 1)) {
    const double value = util[j] - std::log(-std::log(u[j]));
    if (value > best_value || (value == best_value && j < best)) {
      best = j;
      best_value = value;
    }
  }
  return best;
}

// sums[e] = sum over j = 0..n-1, in increasing j, of weight[j] * columns[e*n + j]
// for e = 0..count-1: the probability-weighted (unnormalised) expectations of
// the effects' statistics over the alternatives. Four columns are summed side
// by side in registers (with AVX, as the lanes of one vector, reading the
// columns four alternatives at a time and transposing them); each sum keeps
// its own order.
VELTO_INTERNAL void weighted_column_sums_vector(const double* weight, const double* columns, int n,
                                                size_t count, double* sums);

inline void weighted_column_sums(const double* weight, const double* columns, int n,
                                 size_t count, double* sums) {
#if VELTO_X86_DISPATCH
  if (__builtin_cpu_supports("avx")) return weighted_column_sums_vector(weight, columns, n, count, sums);
#endif
  const size_t len = static_cast<size_t>(n);
  size_t e = 0;
  for (; e + 4 <= count; e += 4) {
    const double* c0 = columns + e * len;
    const double *c1 = c0 + len, *c2 = c1 + len, *c3 = c2 + len;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t j = 0; j < len; ++j) {
      s0 += weight[j] * c0[j];
      s1 += weight[j] * c1[j];
      s2 += weight[j] * c2[j];
      s3 += weight[j] * c3[j];
    }
    sums[e] = s0;
    sums[e + 1] = s1;
    sums[e + 2] = s2;
    sums[e + 3] = s3;
  }
  for (; e < count; ++e) {
    const double* c = columns + e * len;
    double sum = 0.0;
    for (size_t j = 0; j < len; ++j) sum += weight[j] * c[j];
    sums[e] = sum;
  }
}

}  // namespace velto

#endif

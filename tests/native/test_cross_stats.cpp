// Cross-network statistics against hand values and their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// The number of networks follows from the stack's length, n * n bytes each. The results start at
// -1, a value no statistic takes on these 0/1 networks, so a slot left unwritten shows up. EXPECT
// is used because ASSERT cannot return from a function that has a result.
std::vector<double> cross(const Net& stack, const Net& other, int n, int code, double param = 0.0) {
  const int n_stack = static_cast<int>(stack.size()) / (n * n);
  std::vector<double> out(n_stack, -1.0);
  EXPECT_EQ(velto_cross_stats(stack.data(), other.data(), n, n_stack, code, param, out.data()),
            VELTO_OK);
  return out;
}

// The definitions, with S computed once as a double matrix.
double naive(int code, const uint8_t* X, const Net& O, int n, double p) {
  auto x = [&](int i, int j) { return X[i * n + j]; };
  auto o = [&](int i, int j) { return O[i * n + j]; };
  std::vector<double> S(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // S_ij counts the nodes k that both i and j point to in O, so S_ii is the out-degree of i.
      int s = 0;
      for (int k = 0; k < n; ++k) s += o(i, k) & o(j, k);
      // The parameter acts as a switch: below 2 the count is used as it is, from 2 on its square
      // root.
      S[i * n + j] = p >= 2.0 ? std::sqrt(static_cast<double>(s)) : s;
    }
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The bytes are 0 or 1, so & gives the product of the ties. Both loops include i == j, and
      // self-ties therefore count.
      switch (code) {
        case 33: sum += x(i, j) & o(i, j); break;
        case 34: sum += x(i, j) & o(j, i); break;
        case 35: sum += x(i, j) & o(i, j) & o(j, i); break;
        case 36: if (x(i, j)) sum += S[i * n + j]; break;
        default:
          // Code 37 lands here: for each tie i -> j in X it counts the k with i -> k in O and k ->
          // j in X.
          if (x(i, j)) for (int k = 0; k < n; ++k) sum += o(i, k) & x(k, j);
      }
    }
  return sum;
}

}  // namespace

TEST(CrossStats, NetworkAgainstItselfAndAgainstNothing) {
  // 0 <-> 1, 1 -> 2.
  const Net o = {0, 1, 0, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(cross(o, o, 3, 33), (std::vector<double>{3}));
  // Only the pair 0 <-> 1 is answered, and it counts once in each direction; 1 -> 2 has no tie
  // back.
  EXPECT_EQ(cross(o, o, 3, 34), (std::vector<double>{2}));
  EXPECT_EQ(cross(o, o, 3, 35), (std::vector<double>{2}));
  for (int code = 33; code <= 37; ++code)
    EXPECT_EQ(cross(o, Net(9, 0), 3, code, 2.0), (std::vector<double>{0})) << code;
}

TEST(CrossStats, SharedOutNeighboursSquareRootFromTwo) {
  // In O, node 0 -> {1, 2, 3}, node 1 -> {2, 3}: S_01 = 2, S_00 = 3.
  const int n = 4;
  Net o(n * n, 0);
  o[0 * n + 1] = o[0 * n + 2] = o[0 * n + 3] = o[1 * n + 2] = o[1 * n + 3] = 1;
  Net x(n * n, 0);
  x[0 * n + 1] = 1;
  // The only tie in X is 0 -> 1, so the result is S_01 alone, and 1.999 still leaves it without a
  // root.
  EXPECT_EQ(cross(x, o, n, 36, 1.999), (std::vector<double>{2}));
  EXPECT_EQ(cross(x, o, n, 36, 2.0), (std::vector<double>{std::sqrt(2.0)}));
  // S_00 = 3 joins S_01 = 2, which gives 5, or the sum of the two roots.
  x[0 * n + 0] = 1;  // a self-tie adds the out-degree in O
  EXPECT_EQ(cross(x, o, n, 36, 0.0), (std::vector<double>{5}));
  EXPECT_EQ(cross(x, o, n, 36, 2.0), (std::vector<double>{std::sqrt(2.0) + std::sqrt(3.0)}));
}

TEST(CrossStats, StackMatchesDefinitions) {
  std::mt19937 rng(3);
  // Size 1 leaves only the diagonal, 64 fills one 64-bit word exactly and 66 runs over into a
  // second.
  for (int n : {1, 9, 64, 66}) {
    const int n_stack = 3;
    std::bernoulli_distribution tie(0.3);
    Net other(n * n), stack(n * n * n_stack);
    for (auto& b : other) b = tie(rng);
    // The diagonal is drawn like the other cells, so both networks may hold self-ties.
    for (auto& b : stack) b = tie(rng);
    for (int code = 33; code <= 37; ++code)
      for (double p : {0.0, 2.0}) {
        const auto out = cross(stack, other, n, code, p);
        // ASSERT_EQ compares doubles exactly. For code 36 with roots, the library's sum therefore
        // has to round to the same value as the row-by-row loop in naive.
        for (int t = 0; t < n_stack; ++t)
          ASSERT_EQ(out[t], naive(code, stack.data() + t * n * n, other, n, p))
              << n << " " << code << " " << p << " " << t;
      }
  }
}

TEST(CrossStats, StatusesLeaveTheOutputUntouched) {
  const Net net(4, 0);
  struct Case { bool stack, other, out; int n, n_stack, code, status; };
  // A null stack together with code 99 must give VELTO_ERR_ARG, so the pointers are judged before
  // the code. Codes 32 and 38 lie just outside the range 33 to 37. For n = 8193 the network has
  // only 4 bytes, so the refusal has to come before the bytes are read.
  const Case cases[] = {
      {false, true, true, 2, 1, 33, VELTO_ERR_ARG},  {true, false, true, 2, 1, 33, VELTO_ERR_ARG},
      {true, true, false, 2, 1, 33, VELTO_ERR_ARG},  {true, true, true, 0, 1, 33, VELTO_ERR_ARG},
      {true, true, true, 8193, 1, 33, VELTO_ERR_ARG}, {true, true, true, 2, 0, 33, VELTO_ERR_ARG},
      {false, true, true, 2, 1, 99, VELTO_ERR_ARG},  {true, true, true, 2, 1, 32, VELTO_ERR_UNSUPPORTED},
      {true, true, true, 2, 1, 38, VELTO_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // A refused call must leave this -1 in place; zeroing the output first would fail the test.
    double out = -1.0;
    EXPECT_EQ(velto_cross_stats(c.stack ? net.data() : nullptr, c.other ? net.data() : nullptr, c.n,
                                c.n_stack, c.code, 0.0, c.out ? &out : nullptr),
              c.status);
    EXPECT_EQ(out, -1.0);
  }
}

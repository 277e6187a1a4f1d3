// Pseudo-likelihood design rows against hand cases and a byte-loop oracle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// The result of one call: X holds three floats per row, row after row, and y one response per row.
// The shape starts at -1 so that an unwritten value shows.
struct Design {
  std::vector<float> X;
  Net y;
  int nrow = -1, ncol = -1;
};

// Sizes the buffers for the n * (n - 1) ordered pairs without the diagonal. The fillers -1 and 9
// can't be valid results, since the columns are counts or 0/1 and the response is 0 or 1, so a
// skipped cell fails a comparison.
Design mple(const Net& adj, int n) {
  Design d;
  d.X.assign(3 * static_cast<size_t>(n) * (n - 1), -1.0f);
  d.y.assign(static_cast<size_t>(n) * (n - 1), 9);
  EXPECT_EQ(velto_ergm_mple_stats(adj.data(), n, d.X.data(), d.y.data(), &d.nrow, &d.ncol),
            VELTO_OK);
  return d;
}

// Each sender i takes n - 1 consecutive rows, and receivers above i move down one because k = i
// has no row. For n = 3 the pair (1, 2) is row 1 * 2 + 1 = 3.
size_t row_of(int n, int i, int k) { return static_cast<size_t>(i) * (n - 1) + (k < i ? k : k - 1); }

Net from_edges(int n, std::initializer_list<std::pair<int, int>> edges, bool symmetric) {
  Net adj(static_cast<size_t>(n) * n, 0);
  for (auto [i, j] : edges) {
    adj[i * n + j] = 1;
    if (symmetric) adj[j * n + i] = 1;
  }
  return adj;
}

// The first column is a constant 1, c1 is the reverse tie k->i, and c2 is the number of triples
// that a tie i->k would complete.
void expect_row(const Design& d, size_t r, float c1, float c2, int response) {
  EXPECT_EQ(d.X[3 * r], 1.0f) << "row " << r;
  EXPECT_EQ(d.X[3 * r + 1], c1) << "row " << r;
  EXPECT_EQ(d.X[3 * r + 2], c2) << "row " << r;
  EXPECT_EQ(d.y[r], response) << "row " << r;
}

}  // namespace

TEST(MpleRows, SingleTieOnTwoNodes) {
  const Design d = mple(from_edges(2, {{0, 1}}, false), 2);
  EXPECT_EQ(d.nrow, 2);
  EXPECT_EQ(d.ncol, 3);
  expect_row(d, 0, 0.0f, 0.0f, 1);  // (0, 1)
  expect_row(d, 1, 1.0f, 0.0f, 0);  // (1, 0)
}

TEST(MpleRows, DirectedTwoPathClosesOnlyTheShortcut) {
  const int n = 3;
  const Design d = mple(from_edges(n, {{0, 1}, {1, 2}}, false), n);
  // The tie 0->2 would close the path 0->1->2, so c2 is 1 although the tie is absent. The pair (1,
  // 2) has its tie but no third node that links to both ends in a counted way.
  expect_row(d, row_of(n, 0, 2), 0.0f, 1.0f, 0);
  expect_row(d, row_of(n, 1, 2), 0.0f, 0.0f, 1);
}

TEST(MpleRows, UndirectedTriangleAndEmptyNetwork) {
  const Design triangle = mple(from_edges(3, {{0, 1}, {1, 2}, {0, 2}}, true), 3);
  // The single third node satisfies each of the three products counted in the last column, which
  // gives 3 in every row.
  for (size_t r = 0; r < 6; ++r) expect_row(triangle, r, 1.0f, 3.0f, 1);
  const int n = 5;
  const Design empty = mple(Net(n * n, 0), n);
  EXPECT_EQ(empty.nrow, n * (n - 1));
  for (size_t r = 0; r < static_cast<size_t>(n * (n - 1)); ++r) expect_row(empty, r, 0.0f, 0.0f, 0);
}

// Every m is summed, self-ties included; sizes straddle the 64-bit words,
// and the densities make both the tie-list walk (sparse) and the bit-row
// intersection (dense) compute the column.
TEST(MpleRows, MatchesByteLoopOracle) {
  std::mt19937 rng(7);
  for (int n : {2, 63, 64, 65, 130}) {
    for (double density : {0.05, 0.5, 0.95}) {
      std::bernoulli_distribution tie(density);
      Net adj(static_cast<size_t>(n) * n);
      // This also fills the diagonal, so m = i and m = k can add to the sum.
      for (auto& b : adj) b = tie(rng);
      const Design d = mple(adj, n);
      auto y = [&](int a, int b) { return adj[a * n + b]; };
      // r advances once per pair with k != i, in the same order as row_of, and so must skip the
      // diagonal exactly as the rows do.
      size_t r = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
          if (k == i) continue;
          int sum = 0;
          for (int m = 0; m < n; ++m)
            sum += (y(i, m) & y(m, k)) + (y(i, m) & y(k, m)) + (y(m, k) & y(m, i));
          ASSERT_EQ(d.X[3 * r + 2], static_cast<float>(sum)) << n << " " << i << " " << k;
          ASSERT_EQ(d.X[3 * r + 1], static_cast<float>(y(k, i)));
          ASSERT_EQ(d.y[r], y(i, k));
          ++r;
        }
    }
  }
}

TEST(MpleRows, StatusesAndOptionalShapeOutputs) {
  Net adj(4, 0);
  std::vector<float> X(6);
  Net y(2);
  EXPECT_EQ(velto_ergm_mple_stats(adj.data(), 2, X.data(), y.data(), nullptr, nullptr), VELTO_OK);
  struct Case { const uint8_t* adj; int n; float* X; uint8_t* y; int status; };
  const Case cases[] = {
      {nullptr, 2, X.data(), y.data(), VELTO_ERR_ARG},
      {adj.data(), 2, nullptr, y.data(), VELTO_ERR_ARG},
      {adj.data(), 2, X.data(), nullptr, VELTO_ERR_ARG},
      {adj.data(), 1, X.data(), y.data(), VELTO_ERR_RANGE},
      {adj.data(), -4, X.data(), y.data(), VELTO_ERR_RANGE},
      {adj.data(), 65536, X.data(), y.data(), VELTO_ERR_RANGE},
  };
  // The buffers fit n = 2 only, so n = 65536 has to be refused before the matrix is read. A
  // refused call must also leave nrow at its old value.
  for (const Case& c : cases) {
    int nrow = -7;
    EXPECT_EQ(velto_ergm_mple_stats(c.adj, c.n, c.X, c.y, &nrow, nullptr), c.status) << c.n;
    EXPECT_EQ(nrow, -7);
  }
}

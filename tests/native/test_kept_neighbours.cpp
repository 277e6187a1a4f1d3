// Neighbour lists kept through toggles must equal the set bits of the bit
// rows they mirror, in ascending order, after any sequence of toggles; a
// chain whose node outgrows its slot must stop using them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ergm/chain_network.hpp"
#include "ergm/change_stats.hpp"
#include "ergm/kept_neighbours.hpp"

namespace {

using velto::KeptNeighbours;
using velto::SummarisedRows;

std::vector<uint8_t> random_symmetric(int n, double mean_degree, unsigned seed) {
  std::mt19937 gen(seed);
  std::bernoulli_distribution tie(mean_degree / (n - 1));
  std::vector<uint8_t> adj(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (tie(gen)) adj[size_t(i) * n + j] = adj[size_t(j) * n + i] = 1;
  return adj;
}

SummarisedRows rows_of(const std::vector<uint8_t>& adj, int n) {
  SummarisedRows rows(n);
  rows.clear();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (adj[size_t(i) * n + j]) rows.set(i, j);
  return rows;
}

std::vector<int> listed(const KeptNeighbours& kept, int node) {
  std::vector<int> out;
  for (int m : kept.list(node)) out.push_back(m);
  return out;
}

std::vector<int> bits_of(const SummarisedRows& rows, int n, int node) {
  std::vector<int> out;
  for (int m = 0; m < n; ++m)
    if ((rows.row(node)[m >> 5] >> (m & 31)) & 1u) out.push_back(m);
  return out;
}

size_t largest_degree(const SummarisedRows& rows, int n) {
  size_t largest = 0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, bits_of(rows, n, i).size());
  return largest;
}

// Whether this processor runs the flip by AVX-512 lanes (kept.flip<true>).
bool lanes_run_here() { return velto::lanes_available(); }

void flip(KeptNeighbours& kept, int i, int j, bool lanes) {
  if (lanes) kept.flip<true>(i, j);
  else kept.flip(i, j);
}

// Random toggles of undirected dyads (a node pair drawn often enough that
// insertions, removals and the ends of the lists all occur), checking every
// list against its row at intervals. Returns whether the lists stayed kept.
// `lanes`: flip by AVX-512 lanes where the slot allows.
bool toggle_and_compare(int n, double mean_degree, int toggles, unsigned seed, int start_node_range,
                        int check_every = 211, bool lanes = false) {
  const std::vector<uint8_t> adj = random_symmetric(n, mean_degree, seed);
  SummarisedRows rows = rows_of(adj, n);
  const size_t width = KeptNeighbours::plan_width(n, adj.data());
  EXPECT_GT(width, 0u);
  KeptNeighbours kept;
  kept.resize(n, width);
  kept.load(rows, n);
  EXPECT_TRUE(kept.active());
  std::mt19937 gen(seed + 1);
  std::uniform_int_distribution<int> node(0, n - 1), few(0, start_node_range - 1);
  std::bernoulli_distribution remove(0.5);
  for (int t = 0; t < toggles; ++t) {
    // Every other toggle touches one of a few nodes (all, when the range is
    // n), half of them removing one of its ties, so that degrees stay put
    // unless the few nodes gather ties.
    const int i = t % 2 ? node(gen) : few(gen);
    int j = node(gen);
    const std::vector<int> ties = bits_of(rows, n, i);
    if (remove(gen) && !ties.empty()) j = ties[size_t(j) % ties.size()];
    if (j == i) j = (j + 1) % n;
    rows.flip(i, j);
    rows.flip(j, i);
    flip(kept, i, j, lanes);
    flip(kept, j, i, lanes);
    if (!kept.active()) {
      // Only a node past its slot's room stops the lists.
      EXPECT_GT(largest_degree(rows, n) + 2, width) << "at toggle " << t;
      return false;
    }
    if (t % check_every == 0 || t == toggles - 1)
      for (int v = 0; v < n; ++v) EXPECT_EQ(listed(kept, v), bits_of(rows, n, v)) << "node " << v << " at toggle " << t;
  }
  return true;
}

TEST(KeptNeighbours, ListsEqualTheRowsAfterLongToggleSequences) {
  // Node counts around word and slot boundaries; n = 65535 puts node ids
  // next to the slots' end marker.
  EXPECT_TRUE(toggle_and_compare(40, 4.0, 20000, 1u, 40));
  EXPECT_TRUE(toggle_and_compare(1000, 5.0, 60000, 2u, 1000, 3001));
  EXPECT_TRUE(toggle_and_compare(3001, 8.0, 30000, 3u, 3001, 9973));
}

TEST(KeptNeighbours, NodesReachingTheEndsOfTheirSlots) {
  // Toggles concentrated on four nodes fill their slots: the lists stay
  // right until one would overflow, then stop being kept.
  EXPECT_FALSE(toggle_and_compare(300, 3.0, 200000, 4u, 4));
}

TEST(KeptNeighbours, FlipsByLanesEqualTheRows) {
  // Slots of 32 words (one register): long sequences, and four nodes
  // filling their slots to the last word before the lists stop.
  if (!lanes_run_here()) GTEST_SKIP() << "no AVX-512 here";
  EXPECT_TRUE(toggle_and_compare(40, 4.0, 20000, 1u, 40, 211, true));
  EXPECT_TRUE(toggle_and_compare(1000, 5.0, 60000, 2u, 1000, 3001, true));
  EXPECT_FALSE(toggle_and_compare(300, 3.0, 200000, 4u, 4, 211, true));
}

// A network of n nodes without ties, for loading empty lists.
struct NoTies {
  const uint32_t* row(int) const { return nullptr; }
  const uint32_t* summary(int) const { return nullptr; }
  size_t summary_words() const { return 0; }
};

TEST(KeptNeighbours, LargestNodeIdsAndSingleLists) {
  const int n = 65535;
  for (const bool lanes : {false, true}) {
    if (lanes && !lanes_run_here()) continue;
    KeptNeighbours kept;
    kept.resize(n, 32);
    kept.load(NoTies{}, n);
    ASSERT_TRUE(kept.active());
    const int ends[] = {0, 1, n - 2, n - 1};
    for (int i : ends)
      for (int j : ends)
        if (i != j) flip(kept, i, j, lanes);
    EXPECT_EQ(listed(kept, n - 1), (std::vector<int>{0, 1, n - 2}));
    EXPECT_EQ(listed(kept, 0), (std::vector<int>{1, n - 2, n - 1}));
    flip(kept, 0, n - 1, lanes);
    flip(kept, 0, 1, lanes);
    EXPECT_EQ(listed(kept, 0), (std::vector<int>{n - 2}));
    EXPECT_TRUE(listed(kept, 5).empty());
  }
}

TEST(KeptNeighbours, WidthPlan) {
  const int n = 300;
  std::vector<uint8_t> adj = random_symmetric(n, 4.0, 5u);
  EXPECT_EQ(KeptNeighbours::plan_width(n, adj.data()), 32u);
  adj[1 * n + 50] = adj[50 * n + 1] = 0;
  adj[1 * n + 50] = 1;  // one-way byte
  EXPECT_EQ(KeptNeighbours::plan_width(n, adj.data()), 0u);
  adj[50 * n + 1] = 1;
  for (int j = 0; j < 40; ++j) adj[2 * n + j] = adj[size_t(j) * n + 2] = 1;  // degree about 40
  EXPECT_EQ(KeptNeighbours::plan_width(n, adj.data()), 128u);
  for (int j = 0; j < 100; ++j) adj[3 * n + j] = adj[size_t(j) * n + 3] = 1;  // degree 100: too wide
  EXPECT_EQ(KeptNeighbours::plan_width(n, adj.data()), 0u);
}

}  // namespace

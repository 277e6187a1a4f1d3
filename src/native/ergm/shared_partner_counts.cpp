// Sizing of the kept shared-partner counts.
#include "ergm/shared_partner_counts.hpp"

#include <new>

namespace velto {
namespace {

// Where kept counts pay, measured on the samplers' benchmarks (one thread,
// interleaved runs): a count read is a random access into a table, a
// recount reads bit rows that stay in cache up to a few thousand nodes. At
// n = 1000 a dense table (2 MB) saved 16-40% of the instructions but lost
// 20-60% in wall time to cache misses, a hash lost more, at mean degree 5
// and 20 alike. So: dense tables only while they fit in the second-level
// cache, where the saved instructions are the whole story; hashes only on
// networks whose bit rows outgrow the cache and whose degrees make a
// recount dear; recounts everywhere else.
constexpr size_t kDenseBytes = size_t{256} << 10;
constexpr int kHashMinNodes = 2048;
constexpr double kHashMeanSquaredDegree = 64.0;

size_t power_of_two_at_least(size_t v) {
  size_t p = 1024;
  while (p < v) p <<= 1;
  return p;
}

size_t pairs_of(int64_t d) { return d < 2 ? 0 : static_cast<size_t>(d * (d - 1) / 2); }

}  // namespace

PairCountTable::PairCountTable(int n, bool symmetric, size_t slots)
    : n_(static_cast<uint32_t>(n)), symmetric_(symmetric), dense_(slots == 0) {
  if (dense_) {
    dense_table_.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
    return;
  }
  slots_.resize(slots);
  mask_ = slots - 1;
  shift_ = 32;
  for (size_t s = slots; s > 1; s >>= 1) --shift_;
  max_used_ = slots / 5 * 4;  // probes stay short below 80% load
}

void PairCountTable::clear() {
  if (dense_) {
    std::fill(dense_table_.begin(), dense_table_.end(), uint16_t{0});
    return;
  }
  std::fill(slots_.begin(), slots_.end(), Slot{kEmpty, 0});
  used_ = 0;
}

namespace {

SharedPartnerPlan plan_counts(int n, bool directed, unsigned kinds, const uint8_t* adjacency) {
  SharedPartnerPlan plan;
  plan.n = n;
  if (kinds == 0 || n < 3) return plan;
  const size_t size = static_cast<size_t>(n);
  size_t tables = 0;
  for (unsigned k = kinds; k; k &= k - 1) ++tables;
  plan.dense = tables * size * size * sizeof(uint16_t) <= kDenseBytes;
  if (!plan.dense && n <= kHashMinNodes) return plan;  // recounts, without reading the network
  std::vector<int64_t> out_degree(size, 0), in_degree(size, 0);
  for (size_t i = 0; i < size; ++i)
    for (size_t j = 0; j < size; ++j) {
      if (!adjacency[i * size + j]) continue;
      // The undirected updates assume mirrored ties without self-ties.
      if (!directed && (i == j || !adjacency[j * size + i])) return plan;
      ++out_degree[i];
      ++in_degree[j];
    }
  size_t bound[4] = {};  // pairs at distance two, counted once per partner
  double squared_degrees = 0.0;
  for (size_t m = 0; m < size; ++m) {
    const double d = static_cast<double>(out_degree[m] + (directed ? in_degree[m] : 0));
    squared_degrees += d * d;
    bound[0] += pairs_of(out_degree[m]);
    bound[1] += static_cast<size_t>(in_degree[m] * out_degree[m]);
    bound[2] += pairs_of(in_degree[m]);
    bound[3] += pairs_of(out_degree[m]);
  }
  const bool hashed = n > kHashMinNodes && squared_degrees / static_cast<double>(size) >= kHashMeanSquaredDegree;
  if (!plan.dense && !hashed) return plan;
  plan.kinds = kinds;
  // Room for chains that drift to more pairs than the start has, and for
  // chains that start empty: at least mean degree 4 to 5's worth of pairs.
  for (size_t k = 0; k < 4; ++k)
    plan.slots[k] = power_of_two_at_least(2 * std::max(bound[k], 8 * size));
  return plan;
}

}  // namespace

SharedPartnerPlan plan_shared_partner_counts(int n, bool directed, unsigned kinds,
                                            const uint8_t* adjacency) {
  try {
    return plan_counts(n, directed, kinds, adjacency);
  } catch (const std::bad_alloc&) {  // without room to plan, the chains recount
    SharedPartnerPlan plan;
    plan.n = n;
    return plan;
  }
}

SharedPartnerCounts::SharedPartnerCounts(const SharedPartnerPlan& plan)
    : plan_(plan), out_(std::max(plan.n, 1)), in_(std::max(plan.n, 1)) {
  for (size_t k = 0; k < 4; ++k) {
    if (!(plan.kinds & (1u << k))) continue;
    index_[k] = tables_.size();
    const bool symmetric = k != 1;
    tables_.emplace_back(plan.n, symmetric, plan.dense ? 0 : plan.slots[k]);
  }
}

}  // namespace velto

// R-facing routines of general ERGM models on edge lists: statistics,
// pseudo-likelihood rows, simulation, and the geodesic distances of their
// goodness of fit. A network arrives as 0-based tails and heads, n and
// directedness; the model as in ergm_model.cpp without dyadic covariates.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <cpp11/declarations.hpp>

#include "conversions.hpp"
#include "interrupts.hpp"
#include "model_input.hpp"
#include "routine_guard.hpp"
#include "velto_sparse.h"

using namespace velto_r;

namespace {

// The model record and the edge list of a call.
class SparseInput {
 public:
  // Members are initialised in the order of their declaration, so checked_tails() has tested n and
  // the count of heads before heads_ is converted and before the model table is built. The body
  // then fills an edge list that borrows from these members.
  SparseInput(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs)
      : tails_(checked_tails(tails, heads, n)),
        heads_(int_values(cpp11::integers(heads))),
        table_(int_scalar(n), directed, term_ints, term_values, attrs) {
    // Node count and directedness come from the finished model record, so the two records handed
    // to the engine agree on both.
    const velto_model& model = table_.model();
    net_.n_nodes = model.n_nodes;
    net_.directed = model.directed;
    net_.n_edges = static_cast<int64_t>(tails_.size());
    // A network without ties is legal: n_edges is 0 and both pointers are null.
    net_.tails = tails_.empty() ? nullptr : tails_.data();
    net_.heads = heads_.empty() ? nullptr : heads_.data();
  }
  // Both pointers lead into this object, so it must outlive every engine call that receives them.
  // The ModelTable member cannot be copied, which also keeps this class from being copied and its
  // edge list from pointing into another object's vectors.
  const velto_model* model() const { return &table_.model(); }
  const velto_edge_list* net() const { return &net_; }
  int k() const { return table_.model().n_terms; }

 private:
  // The tails, once n and the count of heads are checked.
  static std::vector<int32_t> checked_tails(SEXP tails, SEXP heads, SEXP n) {
    const cpp11::integers tail_values(tails);
    if (int_scalar(n) < 1) cpp11::stop("'n' must be at least 1");
    // This runs before the constructor reads the heads, so a mismatch is reported under the
    // argument's R name and not met later as a read past the shorter vector.
    require_length("heads", cpp11::integers(heads).size(), tail_values.size(), "one per tail");
    return int_values(tail_values);
  }

  // The order of these declarations matters: tails_ must stay first because its initialiser
  // carries the checks, and net_ borrows the storage of the two vectors.
  std::vector<int32_t> tails_, heads_;
  ModelTable table_;
  velto_edge_list net_{};
};

// Settings and buffers of one sampling call, kept together so that a second attempt can reuse
// them. Several members only borrow: config.theta, the pointers inside `starts` and `mask` refer
// to storage that the caller of run_sampler() must keep alive.
struct SampleRun {
  velto_model_sampler config{};
  std::vector<double> stats;
  std::vector<int32_t> accepted;
  // Ties at the end of each chain. The counts are also read after a range status, to learn how
  // much room a second attempt needs.
  std::vector<int64_t> n_ties;
  std::vector<int32_t> tails, heads;
  std::vector<velto_edge_list> starts;  // empty: every chain starts at the model's network
  // Reaches the engine only together with `starts`; the call from a single network has no mask
  // argument.
  const velto_sparse_mask* mask = nullptr;
};

// A mask from R: NULL, or a list with `kind` (1 free, 2 fixed, 3 blocks),
// `tails` and `heads` (0-based listed dyads), `codes` (0-based node codes)
// and `cells` (n_codes^2, row-major, 1 = fixed).
class SparseMask {
 public:
  // A NULL value leaves set_ false, so get() gives a null pointer, which the routines take as
  // every dyad being free. Otherwise the parts are copied first and the record is pointed at the
  // copies last, once the vectors no longer grow.
  SparseMask(SEXP value, int n) {
    if (Rf_isNull(value)) return;
    const cpp11::list parts(value);
    mask_.kind = int_scalar(parts["kind"]);
    tails_ = int_values(cpp11::integers(parts["tails"]));
    heads_ = int_values(cpp11::integers(parts["heads"]));
    codes_ = int_values(cpp11::integers(parts["codes"]));
    const cpp11::integers cells(parts["cells"]);
    require_length("mask$heads", static_cast<R_xlen_t>(heads_.size()), static_cast<int64_t>(tails_.size()),
                   "one per tail");
    // Node codes are demanded only for a mask of blocks; the other kinds may pass an empty vector.
    if (mask_.kind == VELTO_SPARSE_MASK_BLOCKS)
      require_length("mask$codes", static_cast<R_xlen_t>(codes_.size()), n, "one per node");
    // Any nonzero cell counts as fixed, so the engine sees only 0 and 1.
    for (int cell : cells) cells_.push_back(cell != 0 ? 1 : 0);
    // Finds the largest whole number whose square fits the count of cells, without floating-point
    // roots. With 9 cells it stops at 3, and 3 * 3 matches; with 8 cells it stops at 2, and 4
    // differs from 8, which is an error. No cells give 0 codes and pass.
    int32_t n_codes = 0;
    while (static_cast<size_t>(n_codes + 1) * static_cast<size_t>(n_codes + 1) <= cells_.size()) ++n_codes;
    if (static_cast<size_t>(n_codes) * static_cast<size_t>(n_codes) != cells_.size())
      cpp11::stop("'mask$cells' must hold n_codes^2 values");
    mask_.n_dyads = static_cast<int64_t>(tails_.size());
    mask_.tails = array_data(tails_);
    mask_.heads = array_data(heads_);
    mask_.n_codes = n_codes;
    mask_.codes = codes_.empty() ? nullptr : codes_.data();
    mask_.fixed_cells = cells_.empty() ? nullptr : cells_.data();
    set_ = true;
  }
  // The record points into this object's vectors, so the object must live as long as the sampler
  // or row routine that uses the pointer.
  const velto_sparse_mask* get() const { return set_ ? &mask_ : nullptr; }

 private:
  std::vector<int32_t> tails_, heads_, codes_;
  std::vector<uint8_t> cells_;
  velto_sparse_mask mask_{};
  bool set_ = false;
};

// The start network of each chain: chain c holds the ties
// tails/heads[offset_c .. offset_c + counts[c] - 1], chain after chain.
std::vector<velto_edge_list> chain_starts(const SparseInput& input, const std::vector<int32_t>& tails,
                                          const std::vector<int32_t>& heads, SEXP counts, int chains) {
  // Counts come as doubles, which hold whole numbers beyond the range of R's integers exactly.
  const cpp11::doubles count_values(counts);
  require_length("start_counts", count_values.size(), chains, "one per chain");
  require_length("start_heads", static_cast<R_xlen_t>(heads.size()), static_cast<int64_t>(tails.size()),
                 "one per tail");
  // Each start begins as a copy of the input's edge list to take over its node count and
  // directedness; its tie count and pointers are replaced below. The pointers borrow from `tails`
  // and `heads`, which the caller must keep unchanged while the starts are in use.
  std::vector<velto_edge_list> starts(static_cast<size_t>(chains), *input.net());
  int64_t offset = 0;
  for (int c = 0; c < chains; ++c) {
    // With 5 ties and counts 2, 0 and 3, the chains begin at offsets 0, 2 and 2, and the offset
    // ends at 5. A count of 0 is allowed and gives that chain an empty start.
    const double count = count_values[c];
    // The negated comparison also catches NaN, which would pass a plain test for count < 0. The
    // upper bound is the number of ties not yet handed out, so no slice runs past the end and the
    // casts below stay in range.
    if (!(count >= 0) || count > static_cast<double>(static_cast<int64_t>(tails.size()) - offset))
      cpp11::stop("'start_counts' must be counts of ties that add up to the length of 'start_tails'");
    starts[static_cast<size_t>(c)].n_edges = static_cast<int64_t>(count);
    starts[static_cast<size_t>(c)].tails = array_data(tails) + offset;
    starts[static_cast<size_t>(c)].heads = array_data(heads) + offset;
    offset += static_cast<int64_t>(count);
  }
  // The loop refuses counts that ask for too much; this refuses counts that leave ties over.
  if (offset != static_cast<int64_t>(tails.size()))
    cpp11::stop("'start_counts' must be counts of ties that add up to the length of 'start_tails'");
  return starts;
}

// One run of the sampler with room for `capacity` final ties per chain.
int run_sampler(const SparseInput& input, SampleRun& r, bool nets, int64_t capacity, int first_chain) {
  // Chain c owns the block of `capacity` entries that begins at c * capacity in r.tails and
  // r.heads. The function returns the engine's status untouched, because the caller must tell a
  // lack of room from other failures.
  const size_t chains = static_cast<size_t>(r.config.n_chains);
  // Reset on each attempt, so the counts read afterwards belong to this attempt alone.
  r.n_ties.assign(chains, 0);
  if (nets) {
    r.tails.assign(chains * static_cast<size_t>(capacity), 0);
    r.heads.assign(chains * static_cast<size_t>(capacity), 0);
  }
  velto_sparse_output out{};
  out.stats = r.stats.data();
  out.accepted = r.accepted.data();
  out.n_ties = r.n_ties.data();
  out.edge_capacity = capacity;
  // Null pointers stand for final networks that were not asked for; their buffers are not
  // allocated either.
  out.final_tails = nets ? r.tails.data() : nullptr;
  out.final_heads = nets ? r.heads.data() : nullptr;
  // Chains with their own starts take the routine that also accepts a mask; without starts, all
  // chains share the input's network.
  if (!r.starts.empty())
    return velto_sparse_sample_starts(input.model(), r.starts.data(), r.mask, &r.config, &out, first_chain,
                                      r_poll_hook());
  return velto_sparse_sample(input.model(), input.net(), &r.config, &out, first_chain, r_poll_hook());
}

// A null C++ pointer for start_tails, the default, means that no starts were given. When it is
// set, start_heads and start_counts are read as well and must be passed with it.
SEXP sparse_sample(const SparseInput& input, SEXP theta, SEXP chains, SEXP seed, SEXP burnin, SEXP interval,
                   SEXP samples, SEXP return_nets, int first_chain, SEXP start_tails = nullptr,
                   SEXP start_heads = nullptr, SEXP start_counts = nullptr,
                   const velto_sparse_mask* mask = nullptr) {
  const cpp11::doubles theta_values(theta);
  require_length("theta", theta_values.size(), input.k(), "one per term");
  // This copy must stay in scope until the last run, since config.theta points into it.
  const std::vector<double> coef(theta_values.begin(), theta_values.end());
  SampleRun r;
  r.config = sampler_lengths(seed, chains, samples, burnin, interval);
  r.config.theta = coef.data();
  r.mask = mask;
  // Tested before the buffers are sized, and it also ensures that a call with start ties has at
  // least one entry in r.starts, which is how run_sampler() picks its routine.
  if (r.config.n_chains < 1 || r.config.n_samples < 1) cpp11::stop("'chains' and 'samples' must be at least 1");
  const bool nets = int_scalar(return_nets) != 0;
  // One value per chain, sample and term: 4 chains, 1000 samples and 3 terms need 12000.
  r.stats.assign(static_cast<size_t>(element_count({r.config.n_chains, r.config.n_samples, input.k()})), 0.0);
  r.accepted.assign(static_cast<size_t>(r.config.n_chains), 0);
  // Declared outside the branch because r.starts points into these vectors during both attempts.
  std::vector<int32_t> own_tails, own_heads;
  int64_t start_ties = input.net()->n_edges;
  if (start_tails) {
    own_tails = int_values(cpp11::integers(start_tails));
    own_heads = int_values(cpp11::integers(start_heads));
    r.starts = chain_starts(input, own_tails, own_heads, start_counts, r.config.n_chains);
    for (const velto_edge_list& start : r.starts) start_ties = std::max(start_ties, start.n_edges);
  }
  // Room for twice the (largest) start's ties; a chain that ends with more
  // is run again with room for it (the same seed gives the same chains).
  int64_t capacity = 2 * start_ties + 1024;
  // A largest start of 100 ties gives 2 * 100 + 1024 = 1224 places per chain; the constant leaves
  // room to grow when the start is empty or small.
  int status = run_sampler(input, r, nets, capacity, first_chain);
  const int64_t most = r.n_ties.empty() ? 0 : *std::max_element(r.n_ties.begin(), r.n_ties.end());
  // All three conditions are needed: a range status with no chain above the capacity has another
  // cause, which more room would not cure, so it goes on to the status check. The second run
  // overwrites the statistics and acceptance counts of the first.
  if (nets && status == VELTO_ERR_RANGE && most > capacity) {
    capacity = most;
    status = run_sampler(input, r, nets, capacity, first_chain);
  }
  // Comes before the copying below, because after a failed run a tie count may exceed the block
  // that holds the ties.
  check_sampler_status(r.starts.empty() ? "velto_sparse_sample" : "velto_sparse_sample_starts", status);
  std::vector<int32_t> tails, heads;
  if (nets)
    for (size_t c = 0; c < r.n_ties.size(); ++c) {
      // Closes the gaps between the blocks. At a capacity of 1224, chain 1 is read from position
      // 1224, but its ties are stored directly after those of chain 0. The n_ties counts are what
      // lets a reader split the joined vectors again.
      const size_t base = c * static_cast<size_t>(capacity), count = static_cast<size_t>(r.n_ties[c]);
      tails.insert(tails.end(), r.tails.begin() + base, r.tails.begin() + base + count);
      heads.insert(heads.end(), r.heads.begin() + base, r.heads.begin() + base + count);
    }
  // The counts are 64-bit, which R's integers cannot hold, so they are returned as doubles.
  std::vector<double> ties(r.n_ties.begin(), r.n_ties.end());
  using namespace cpp11::literals;
  // Without return_nets, `tails` and `heads` come back empty while n_ties is still filled.
  return cpp11::writable::list({"stats"_nm = r_doubles_from(r.stats), "accepted"_nm = r_integers_from(r.accepted),
                                "n_ties"_nm = r_doubles_from(ties), "tails"_nm = r_integers_from(tails),
                                "heads"_nm = r_integers_from(heads)});
}

// The distinct pseudo-likelihood rows of the dyads `mask` leaves free (null:
// all): room for few distinct rows first; more room and a second pass when
// the design has more.
SEXP sparse_unique_rows(const SparseInput& input, const velto_sparse_mask* mask) {
  const size_t k = static_cast<size_t>(input.k());
  int64_t capacity = 4096, unique = 0;
  std::vector<double> X, weight;
  std::vector<uint8_t> y;
  // Starting from the range status lets the loop condition admit the first pass.
  int status = VELTO_ERR_RANGE;
  for (int pass = 0; pass < 2 && status == VELTO_ERR_RANGE; ++pass) {
    if (pass == 1) {
      // A second pass makes sense only if the engine reported more rows than fitted. If 10000
      // distinct rows met the first capacity of 4096, the retry has room for exactly 10000;
      // otherwise the loop ends with the range status still set, and the check below reports it.
      if (unique <= capacity) break;
      capacity = unique;
    }
    X.assign(static_cast<size_t>(element_count({capacity, input.k()})), 0.0);
    y.assign(static_cast<size_t>(capacity), 0);
    weight.assign(static_cast<size_t>(capacity), 0.0);
    status = velto_sparse_unique_rows_masked(input.model(), input.net(), mask, capacity, X.data(), y.data(),
                                             weight.data(), &unique, r_poll_hook());
  }
  // One engine routine serves both cases; only the name given in an error depends on whether a
  // mask was set.
  check_sampler_status(mask ? "velto_sparse_unique_rows_masked" : "velto_sparse_unique_rows", status);
  const size_t u = static_cast<size_t>(unique);
  // Cuts the unused tail of each buffer. This keeps the right values because the rows of X lie one
  // after the other with k values each.
  X.resize(u * k);
  y.resize(u);
  weight.resize(u);
  using namespace cpp11::literals;
  return cpp11::writable::list({"X"_nm = r_doubles_from(X), "y"_nm = r_integers_from(y),
                                "weight"_nm = r_doubles_from(weight)});
}

}  // namespace

extern "C" {

SEXP _velto_velto_sparse_stats_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  // One statistic per term, written by the engine straight into the R vector.
  cpp11::writable::doubles out(static_cast<R_xlen_t>(input.k()));
  check_sampler_status("velto_sparse_stats", velto_sparse_stats(input.model(), input.net(), REAL(out),
                                                                r_poll_hook()));
  return out;
  VELTO_END
}

SEXP _velto_velto_sparse_sample_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                 SEXP term_values, SEXP attrs, SEXP theta, SEXP chains, SEXP seed,
                                 SEXP burnin, SEXP interval, SEXP samples, SEXP return_nets,
                                 SEXP first_chain) {
  // The temporary input lives until the whole return expression is evaluated, so the pointers
  // taken from it hold throughout sparse_sample().
  VELTO_BEGIN
  return sparse_sample(SparseInput(tails, heads, n, directed, term_ints, term_values, attrs), theta, chains,
                       seed, burnin, interval, samples, return_nets, int_scalar(first_chain));
  VELTO_END
}

SEXP _velto_velto_sparse_rows_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints, SEXP term_values,
                               SEXP attrs, SEXP row_tails, SEXP row_heads) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  const std::vector<int32_t> row_t = int_values(cpp11::integers(row_tails));
  const std::vector<int32_t> row_h = int_values(cpp11::integers(row_heads));
  require_length("row_heads", static_cast<R_xlen_t>(row_h.size()), static_cast<int64_t>(row_t.size()), "one per tail");
  const int64_t rows = static_cast<int64_t>(row_t.size());
  // One row of k values for each dyad listed, in the order given. An empty list is accepted: both
  // buffers are then empty and go to the engine as null pointers.
  std::vector<double> X(static_cast<size_t>(element_count({rows, input.k()})));
  std::vector<uint8_t> y(static_cast<size_t>(rows));
  check_sampler_status("velto_sparse_change_rows",
                       velto_sparse_change_rows(input.model(), input.net(), rows, array_data(row_t), array_data(row_h),
                                                X.empty() ? nullptr : X.data(), y.empty() ? nullptr : y.data(),
                                                r_poll_hook()));
  using namespace cpp11::literals;
  return cpp11::writable::list({"X"_nm = r_doubles_from(X), "y"_nm = r_integers_from(y)});
  VELTO_END
}

SEXP _velto_velto_sparse_unique_rows_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                      SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  return sparse_unique_rows(input, nullptr);
  VELTO_END
}

SEXP _velto_velto_sparse_distances_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP sources,
                                    SEXP max_distance) {
  VELTO_BEGIN
  const std::vector<int32_t> tail_values = int_values(cpp11::integers(tails));
  const std::vector<int32_t> head_values = int_values(cpp11::integers(heads));
  const std::vector<int32_t> source_values = int_values(cpp11::integers(sources));
  require_length("heads", static_cast<R_xlen_t>(head_values.size()), static_cast<int64_t>(tail_values.size()),
                 "one per tail");
  const int top = int_scalar(max_distance);
  // Keeps the output size below positive; a zero or negative value would otherwise reach the cast
  // to an unsigned size.
  if (top < 1) cpp11::stop("'max_distance' must be at least 1");
  // Distances need no model terms, and ModelTable refuses an empty term table, so the edge list is
  // filled by hand here and not through SparseInput.
  velto_edge_list net{};
  net.n_nodes = int_scalar(n);
  net.directed = int_scalar(directed) != 0;
  net.n_edges = static_cast<int64_t>(tail_values.size());
  net.tails = array_data(tail_values);
  net.heads = array_data(head_values);
  // One place more than the largest distance: a max_distance of 5 returns 6 values.
  std::vector<double> out(static_cast<size_t>(top) + 1);
  check_sampler_status("velto_sparse_distances",
                       velto_sparse_distances(&net, static_cast<int32_t>(source_values.size()),
                                              array_data(source_values), top, out.data(), r_poll_hook()));
  return r_doubles_from(out);
  VELTO_END
}

// As velto_sparse_sample_, chain c starting from its own ties (0-based
// start_tails/start_heads, start_counts[c] of them, chain after chain), on
// the dyads `mask` leaves free (see SparseMask; NULL: all).
SEXP _velto_velto_sparse_sample_starts_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                        SEXP term_values, SEXP attrs, SEXP theta, SEXP chains, SEXP seed,
                                        SEXP burnin, SEXP interval, SEXP samples, SEXP return_nets,
                                        SEXP first_chain, SEXP start_tails, SEXP start_heads,
                                        SEXP start_counts, SEXP mask) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  // Built after the input, whose node count sets how many codes a mask of blocks must have. Both
  // objects are named locals, so the engine's pointers into them last until the call returns.
  const SparseMask dyads(mask, input.net()->n_nodes);
  return sparse_sample(input, theta, chains, seed, burnin, interval, samples, return_nets, int_scalar(first_chain), start_tails,
                       start_heads, start_counts, dyads.get());
  VELTO_END
}

SEXP _velto_velto_sparse_check_(SEXP n, SEXP directed, SEXP term_ints, SEXP term_values, SEXP attrs) {
  VELTO_BEGIN
  const SparseInput input(cpp11::writable::integers(), cpp11::writable::integers(), n, directed, term_ints,
                          term_values, attrs);
  // The engine's code is returned to R as a value and not raised as an error, so the caller can
  // act on it. A malformed term table still raises an error while the input, here without ties, is
  // being built.
  return cpp11::as_sexp(velto_sparse_check(input.model(), input.net()));
  VELTO_END
}

SEXP _velto_velto_sparse_unique_rows_masked_(SEXP tails, SEXP heads, SEXP n, SEXP directed, SEXP term_ints,
                                             SEXP term_values, SEXP attrs, SEXP mask) {
  VELTO_BEGIN
  const SparseInput input(tails, heads, n, directed, term_ints, term_values, attrs);
  // With a NULL mask this gives the same rows as the unmasked routine, since get() then passes on
  // a null pointer.
  const SparseMask dyads(mask, input.net()->n_nodes);
  return sparse_unique_rows(input, dyads.get());
  VELTO_END
}

}  // extern "C"

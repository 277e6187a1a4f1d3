/* ERGM statistics and the tie/no-tie sampler on edge lists: memory that grows
 * with the nodes and ties, O(n + E), never with the n^2 dyads, for networks
 * of up to 2^31 - 1 nodes. The models are those of velto_model.h with the
 * terms listed below; on the same network they give the same statistics, and
 * with the same seed the same chains, bit for bit, as velto_model_stats and
 * velto_model_sample. Plain C. */
#ifndef VELTO_SPARSE_H
#define VELTO_SPARSE_H

#include <stdint.h>

#include "velto_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A network as a list of ties tails[e] -> heads[e] (0-based nodes below
 * n_nodes); an undirected tie may be given either way round. Self-ties and
 * repeated ties are ignored. */
typedef struct velto_edge_list {
  int32_t n_nodes;
  int32_t directed;
  int64_t n_edges;
  const int32_t* tails;
  const int32_t* heads;
} velto_edge_list;

/* Whether the edge-list functions take `model` (its n_nodes is ignored: the
 * edge list's count applies): VELTO_OK, VELTO_ERR_UNSUPPORTED for a term they
 * do not have (edgecov, cycle; directed: transitive and the shared-partner
 * terms gwesp, gwdsp, gwnsp, esp, dsp, nsp) or one not defined on this kind
 * of network, VELTO_ERR_RANGE for indices, levels or decays out of range.
 * Every other term is supported. */
velto_status velto_sparse_check(const velto_model* model, const velto_edge_list* net);

/* Statistics of the edge list: out[K]. Cost O(n + sum over ties of the
 * degrees of their ends) for the triangle and shared-partner terms (the
 * squares of the degrees for gwdsp), O(n + E log E) for the others. The poll
 * hook (null: none) is told the ties done out of E. Statuses as
 * velto_sparse_check, VELTO_ERR_ARG for null pointers or a node out of range,
 * VELTO_ERR_MODEL_MEMORY, VELTO_CANCELLED. */
velto_status velto_sparse_stats(const velto_model* model, const velto_edge_list* net, double* out,
                                const velto_poll_hook* hook);

/* Pseudo-likelihood rows of `rows` given dyads tails[r] -> heads[r] (i != j;
 * undirected either way round): X[r*K + k], the change statistics of adding
 * the tie given the rest of the network (as velto_model_change_rows gives
 * them for the same dyad), and y[r], the tie. Cost O(n + E log E) plus
 * O(degrees) per row. Statuses as velto_sparse_stats. */
velto_status velto_sparse_change_rows(const velto_model* model, const velto_edge_list* net, int64_t rows,
                                      const int32_t* tails, const int32_t* heads, double* X, uint8_t* y,
                                      const velto_poll_hook* hook);

/* The pseudo-likelihood rows of every dyad (as velto_sparse_change_rows
 * gives them, dyads in the row-major order of velto_model_unique_rows)
 * collapsed into the distinct (row, y) pairs in order of first appearance:
 * X[u*K + k], y[u] and their counts weight[u], u < *n_unique, the same as
 * velto_model_unique_rows on the same network. Memory O(n + E + distinct
 * rows), never O(n^2); cost O(n^2) dyads at O(degrees) each. When more than
 * `capacity` rows are distinct the call returns VELTO_ERR_RANGE with
 * *n_unique written (call again with room for them). Statuses as
 * velto_sparse_stats. */
velto_status velto_sparse_unique_rows(const velto_model* model, const velto_edge_list* net, int64_t capacity,
                                      double* X, uint8_t* y, double* weight, int64_t* n_unique,
                                      const velto_poll_hook* hook);

/* Outputs of velto_sparse_sample: stats[(c * n_samples + s) * K + k];
 * optional accepted[c]; n_ties[c] (required); optional final networks, the
 * ties of chain c sorted (undirected: tail > head) in
 * final_tails/final_heads[c * edge_capacity + e], e < n_ties[c]. */
typedef struct velto_sparse_output {
  double* stats;
  int32_t* accepted;
  int64_t* n_ties;
  int64_t edge_capacity;
  int32_t* final_tails;
  int32_t* final_heads;
} velto_sparse_output;

/* The tie/no-tie sampler of velto_model_sample on an edge list (the sampler's
 * `adjacency` and `mask` must be null: masks are not supported). Chains
 * 0 .. n_chains - 1 draw the streams of chains first_chain, first_chain + 1,
 * ... While the dyads are at most 2^32 the proposals decode the dyad of a
 * dyad move as velto_model_sample does, so every output is identical; beyond,
 * the dyad's index takes 64 bits from words 1 and 2 of the step's block.
 * Memory per chain O(n + E); cost per proposal O(degrees) for the triangle
 * and shared-partner terms, O(log degree) for the others. When a chain ends
 * with more than edge_capacity ties and final networks are asked for, the
 * call returns VELTO_ERR_RANGE with n_ties written (call again with room for
 * them: the chains are the same). */
velto_status velto_sparse_sample(const velto_model* model, const velto_edge_list* net,
                                 const velto_model_sampler* sampler, const velto_sparse_output* out,
                                 int32_t first_chain, const velto_poll_hook* hook);

/* Geodesic distances from n_sources source nodes (0-based; a node may be
 * listed more than once), following ties out of the source for a directed
 * network: out[d - 1], d = 1 .. max_distance, the ordered pairs (source,
 * other node) at distance d, and out[max_distance] the pairs farther away or
 * unreachable. With every node as a source these are the counts of
 * velto_gof_distribution. Cost O(n + E) per source, memory O(n + E).
 * Statuses: VELTO_ERR_ARG for null pointers or a node out of range,
 * VELTO_ERR_RANGE for n_nodes < 1, n_sources < 0 or max_distance < 1,
 * VELTO_ERR_MODEL_MEMORY, VELTO_CANCELLED. */
velto_status velto_sparse_distances(const velto_edge_list* net, int32_t n_sources, const int32_t* sources,
                                    int32_t max_distance, double* out, const velto_poll_hook* hook);

/* The dyads a masked edge-list chain may change, without an n x n mask:
 * NONE, all dyads; FREE, only the n_dyads listed tails[d] -> heads[d]
 * (undirected either way round; repeats ignored); FIXED, every dyad but the
 * listed ones; BLOCKS, the dyads i -> j whose cell fixed_cells[codes[i] *
 * n_codes + codes[j]] is 0, for node codes codes[v] in [0, n_codes) (blocks
 * of a categorical attribute; the between-mode dyads of a two-mode network
 * whose first n1 nodes are mode 1: codes 0 and 1, cells 0-0 and 1-1 fixed).
 * Undirected BLOCKS cells must be symmetric. */
typedef enum velto_sparse_mask_kind {
  VELTO_SPARSE_MASK_NONE = 0,
  VELTO_SPARSE_MASK_FREE = 1,
  VELTO_SPARSE_MASK_FIXED = 2,
  VELTO_SPARSE_MASK_BLOCKS = 3
} velto_sparse_mask_kind;

typedef struct velto_sparse_mask {
  int32_t kind;
  int64_t n_dyads;
  const int32_t* tails;
  const int32_t* heads;
  int32_t n_codes;
  const int32_t* codes;
  const uint8_t* fixed_cells;
} velto_sparse_mask;

/* velto_sparse_sample on the dyads `mask` leaves free (null: all): the
 * moves, and so every output, of velto_model_sample with the n x n mask of
 * the same free dyads. Tie moves pick among the free ties; the fixed ties
 * stay and are part of the final networks. Extra memory O(listed dyads),
 * or O(n + n_codes^2) for blocks; a dyad move costs O(log listed) or
 * O(n_codes log^2 n) for blocks. Statuses as velto_sparse_sample, and
 * VELTO_ERR_RANGE / VELTO_ERR_ARG for a mask that does not fit the network
 * (unknown kind or counts; null arrays, nodes or codes out of range,
 * self-dyads). */
velto_status velto_sparse_sample_masked(const velto_model* model, const velto_edge_list* net,
                                        const velto_sparse_mask* mask, const velto_model_sampler* sampler,
                                        const velto_sparse_output* out, int32_t first_chain,
                                        const velto_poll_hook* hook);

/* velto_sparse_sample_masked with a start network per chain: chain c (c <
 * sampler->n_chains) starts from starts[c] (every start with the same node
 * count and directedness) and draws the stream of chain first_chain + c, so
 * that it equals a one-chain call at starts[c] with first_chain + c. The
 * chains run in parallel; outputs as velto_sparse_sample (n_ties is written
 * for every chain, also when the call returns VELTO_ERR_RANGE for want of
 * edge_capacity). Statuses as velto_sparse_sample_masked, VELTO_ERR_ARG for
 * a null `starts` or starts that differ in node count or directedness; the
 * lowest chain's failure wins. */
velto_status velto_sparse_sample_starts(const velto_model* model, const velto_edge_list* starts,
                                        const velto_sparse_mask* mask, const velto_model_sampler* sampler,
                                        const velto_sparse_output* out, int32_t first_chain,
                                        const velto_poll_hook* hook);

/* velto_sparse_unique_rows over the dyads `mask` leaves free (null: all):
 * the distinct rows of the free dyads in the row-major order of the dyads,
 * the same as velto_model_unique_rows' rows of the free dyads of the n x n
 * mask, collapsed in order of first appearance. Memory O(n + E + listed
 * dyads + distinct rows); cost O(n^2) dyad tests plus O(degrees) per free
 * dyad. Statuses as velto_sparse_unique_rows, and those of
 * velto_sparse_sample_masked for a mask that does not fit the network. */
velto_status velto_sparse_unique_rows_masked(const velto_model* model, const velto_edge_list* net,
                                             const velto_sparse_mask* mask, int64_t capacity, double* X,
                                             uint8_t* y, double* weight, int64_t* n_unique,
                                             const velto_poll_hook* hook);

#ifdef __cplusplus
}
#endif

#endif

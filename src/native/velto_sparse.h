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

#ifdef __cplusplus
}
#endif

#endif

/* ERGM models of any number of terms: statistics, pseudo-likelihood rows and
 * the tie/no-tie sampler for a general model description (a term list with
 * parameters, several node attributes and dyadic covariates). Plain C. */
#ifndef VELTO_MODEL_H
#define VELTO_MODEL_H

#include <stdint.h>

#include "velto_native.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status of the functions below when memory for their buffers is lacking
 * (in any thread); nothing is written then. */
enum { VELTO_ERR_MODEL_MEMORY = 6 };

/* Term kinds. Each term adds one statistic; a term with several statistics
 * in R (nodefactor, degree(0:3), ...) is one entry per statistic. "add" is
 * the change of adding the tie i -> j (the undirected tie {i, j}). */
typedef enum velto_model_term_kind {
  VELTO_TERM_EDGES = 0,        /* add 1 */
  VELTO_TERM_MUTUAL = 1,       /* add y_ji (undirected: 1) */
  VELTO_TERM_NODECOV = 2,      /* add x_i + x_j (attribute `attr`) */
  VELTO_TERM_NODEICOV = 3,     /* directed: add x_j */
  VELTO_TERM_NODEOCOV = 4,     /* directed: add x_i */
  VELTO_TERM_NODEMATCH = 5,    /* add [c_i == c_j], and c_i == a when a >= 0 */
  VELTO_TERM_ABSDIFF = 6,      /* add |x_i - x_j| */
  VELTO_TERM_NODEFACTOR = 7,   /* add [c_i == a] + [c_j == a] */
  VELTO_TERM_NODEIFACTOR = 8,  /* directed: add [c_j == a] */
  VELTO_TERM_NODEOFACTOR = 9,  /* directed: add [c_i == a] */
  VELTO_TERM_NODEMIX = 10,     /* add [c_i == a and c_j == b] (undirected: either order) */
  VELTO_TERM_EDGECOV = 11,     /* add w_ij of dyadic covariate `attr` (undirected: w[min][max]) */
  VELTO_TERM_TRIANGLE = 12,    /* triangles; directed: ttriple + ctriple */
  VELTO_TERM_KSTAR = 13,       /* undirected: sum_v C(deg v, a) */
  VELTO_TERM_ISTAR = 14,       /* directed: sum_v C(indeg v, a) */
  VELTO_TERM_OSTAR = 15,       /* directed: sum_v C(outdeg v, a) */
  VELTO_TERM_TWOPATH = 16,     /* two-paths i -> k -> j, i != j (undirected: 2-stars) */
  VELTO_TERM_TTRIPLE = 17,     /* directed: triples i->j, j->k, i->k */
  VELTO_TERM_CTRIPLE = 18,     /* directed: cycles i->j->k->i, each once */
  VELTO_TERM_TRANSITIVE = 19,  /* directed: triads of types 030T, 120D, 120U, 300 */
  VELTO_TERM_ISOLATES = 20,    /* nodes without any tie */
  VELTO_TERM_DEGREE = 21,      /* undirected: nodes of degree a */
  VELTO_TERM_IDEGREE = 22,     /* directed: nodes of in-degree a */
  VELTO_TERM_ODEGREE = 23,     /* directed: nodes of out-degree a */
  VELTO_TERM_GWDEGREE = 24,    /* undirected: e^v sum_v (1 - (1 - e^-v)^deg) */
  VELTO_TERM_GWIDEGREE = 25,   /* directed, in-degrees */
  VELTO_TERM_GWODEGREE = 26,   /* directed, out-degrees */
  VELTO_TERM_GWESP = 27,       /* e^v sum over ties of (1 - (1 - e^-v)^sp), type a */
  VELTO_TERM_GWDSP = 28,       /* e^v sum over pairs of (1 - (1 - e^-v)^sp), type a */
  VELTO_TERM_ESP = 29,         /* ties with exactly b shared partners of type a */
  VELTO_TERM_DSP = 30,         /* pairs with exactly b shared partners of type a */
  VELTO_TERM_NSP = 31,         /* untied pairs with exactly b shared partners (DSP - ESP) */
  VELTO_TERM_GWNSP = 32,       /* GWDSP - GWESP: the untied pairs' weights, type a */
  VELTO_TERM_CYCLE = 33,       /* cycles of length a (directed: a >= 2, undirected: a >= 3) */
  VELTO_TERM_DEGRANGE = 34,    /* undirected: nodes with a <= degree < b (b < 0: no bound) */
  VELTO_TERM_IDEGRANGE = 35,   /* directed, in-degrees */
  VELTO_TERM_ODEGRANGE = 36,   /* directed, out-degrees */
  /* Undirected terms over the nodes v whose attribute `attr` is non-zero
   * (one mode of a two-mode network): */
  VELTO_TERM_SET_KSTAR = 37,     /* sum over those v of C(deg v, a) */
  VELTO_TERM_SET_DEGREE = 38,    /* those v of degree a */
  VELTO_TERM_SET_GWDEGREE = 39,  /* e^v sum over those v of (1 - (1 - e^-v)^deg) */
  /* Undirected: pairs of neighbours of a common node with equal codes of
   * attribute `attr` (and code a when a >= 0); two-paths i - k - j, i < j. */
  VELTO_TERM_NEIGHBOUR_MATCH = 40
} velto_model_term_kind;

/* Shared-partner types of directed GWESP/GWDSP; sp(i, j) counts the k with
 * OTP: i->k->j, ITP: j->k->i, OSP: i->k and j->k, ISP: k->i and k->j.
 * Undirected networks ignore the type. Directed GWDSP counts ordered pairs
 * for every type (an OSP or ISP pair twice, sp being symmetric). */
enum { VELTO_SP_OTP = 0, VELTO_SP_ITP = 1, VELTO_SP_OSP = 2, VELTO_SP_ISP = 3 };

typedef struct velto_model_term {
  int32_t kind;  /* velto_model_term_kind */
  int32_t attr;  /* node attribute or dyadic covariate index, else ignored */
  int32_t a;     /* k, d, level, tail level or shared-partner type */
  int32_t b;     /* head level of nodemix, shared-partner count, degree bound */
  double value;  /* decay of the geometrically weighted terms (0 <= v <= 700) */
} velto_model_term;

/* A model on n nodes. Node attributes: n_attrs vectors of n doubles, one
 * after the other (categories as whole numbers). Dyadic covariates:
 * n_dyad_covs row-major n*n matrices, one after the other. */
typedef struct velto_model {
  int32_t n_nodes;   /* 1 .. 65535 */
  int32_t directed;
  int32_t n_terms;   /* >= 1 */
  const velto_model_term* terms;
  int32_t n_attrs;
  const double* attrs;
  int32_t n_dyad_covs;
  const double* dyad_covs;
} velto_model;

/* Statistics of the n*n byte network `adj` (non-zero = tie; an undirected
 * network is read from the pairs i < j): out[K]. VELTO_ERR_UNSUPPORTED for a
 * term that is not defined on this kind of network or an unknown kind,
 * VELTO_ERR_RANGE for indices, levels or decays out of range. */
velto_status velto_model_stats(const velto_model* model, const uint8_t* adj, double* out);

/* Pseudo-likelihood rows: for every dyad (i, j), i != j (undirected: i < j),
 * in row-major order, the change statistics of adding the tie given the rest
 * of the network: X[r*K + k], and y[r] = the tie. rows = n(n-1) (directed)
 * or n(n-1)/2. */
velto_status velto_model_change_rows(const velto_model* model, const uint8_t* adj, int64_t rows,
                                     double* X, uint8_t* y);

/* The same rows collapsed: the distinct (row, y) pairs in order of first
 * appearance, X[u*K + k], y[u] and their counts weight[u]; *n_unique is set.
 * Buffers hold up to `rows` entries. */
velto_status velto_model_unique_rows(const velto_model* model, const uint8_t* adj, int64_t rows,
                                     double* X, uint8_t* y, double* weight, int64_t* n_unique);

/* The three functions above with a poll hook (null: no polling), called on
 * the calling thread about every 40 ms with the rows i done out of n: a poll
 * that returns non-zero ends the call within a few milliseconds with
 * VELTO_CANCELLED (outputs to be discarded); one that always returns 0
 * changes nothing. */
velto_status velto_model_stats_polled(const velto_model* model, const uint8_t* adj, double* out,
                                      const velto_poll_hook* hook);
velto_status velto_model_change_rows_polled(const velto_model* model, const uint8_t* adj,
                                            int64_t rows, double* X, uint8_t* y,
                                            const velto_poll_hook* hook);
velto_status velto_model_unique_rows_polled(const velto_model* model, const uint8_t* adj,
                                            int64_t rows, double* X, uint8_t* y, double* weight,
                                            int64_t* n_unique, const velto_poll_hook* hook);

/* Tie/no-tie sampler of a model, with the proposals, random streams and
 * acceptance of velto_ergm_tnt_sample_cpu: each chain starts from
 * `adjacency`, makes burnin + interval * (n_samples - 1) proposals and
 * records the statistics after burnin, burnin + interval, ... proposals.
 * `mask` (optional, n*n bytes) restricts the dyads that may change.
 * Outputs: stats[(c * n_samples + s) * K + k]; optional accepted[c],
 * n_ties[c] and final_nets (n*n bytes per chain). */
typedef struct velto_model_sampler {
  const uint8_t* adjacency;
  const uint8_t* mask;
  const double* theta;  /* K parameters */
  uint64_t seed;
  int32_t n_chains;
  int32_t n_samples;
  int64_t burnin;
  int64_t interval;
} velto_model_sampler;

typedef struct velto_model_output {
  double* stats;
  int32_t* accepted;
  int32_t* n_ties;
  uint8_t* final_nets;
} velto_model_output;

velto_status velto_model_sample(const velto_model* model, const velto_model_sampler* sampler,
                                const velto_model_output* out);

/* The sampler with a poll hook (null: no polling), as the *_polled samplers
 * of velto_native.h: a poll that returns non-zero stops every chain within a
 * few milliseconds and the call returns VELTO_CANCELLED (outputs to be
 * discarded); a poll that always returns 0 changes nothing. The poll is
 * told first the rows of the start network's statistics done out of n,
 * then the chains done out of n_chains. */
velto_status velto_model_sample_polled(const velto_model* model, const velto_model_sampler* sampler,
                                       const velto_model_output* out, const velto_poll_hook* hook);

/* velto_model_sample_polled for chains first_chain .. first_chain + n_chains
 * - 1 of a larger call (see the blocks of velto_native.h): chain c of the
 * block draws the stream of chain first_chain + c and writes its outputs at
 * position c, so the block equals those chains of the whole call. Status 2
 * also for first_chain < 0 or a last chain beyond INT32_MAX. */
velto_status velto_model_sample_block(const velto_model* model, const velto_model_sampler* sampler,
                                      const velto_model_output* out, int32_t first_chain,
                                      const velto_poll_hook* hook);

/* velto_model_sample_block with a start network per chain: chain c starts
 * from the n*n bytes at starts + c*n*n (config->adjacency is not read), as
 * velto_ergm_tnt_sample_starts_cpu does for the fixed-code sampler. */
velto_status velto_model_sample_starts(const velto_model* model, const velto_model_sampler* sampler,
                                       const uint8_t* starts, const velto_model_output* out,
                                       int32_t first_chain, const velto_poll_hook* hook);

/* Samplers on constrained sample spaces: each proposal keeps the
 * constraint, so the chain stays among the networks that share the start
 * network's tie count or degrees. BOUNDED toggles a uniform dyad unless an
 * added tie takes a degree past max_out or max_in (negative: no bound;
 * undirected: max_out bounds every degree); TIE_SWAP removes a uniform tie
 * and adds a uniform non-tie; DEGREES swaps the ends of two ties (directed:
 * or reverses a three-cycle); IN_DEGREES / OUT_DEGREES (directed) move a
 * tie's tail / head. */
typedef enum velto_model_move_kind {
  VELTO_MOVES_BOUNDED = 0,
  VELTO_MOVES_TIE_SWAP = 1,
  VELTO_MOVES_DEGREES = 2,
  VELTO_MOVES_IN_DEGREES = 3,
  VELTO_MOVES_OUT_DEGREES = 4
} velto_model_move_kind;

typedef struct velto_model_moves {
  int32_t kind;     /* velto_model_move_kind */
  int32_t max_out;  /* BOUNDED only */
  int32_t max_in;
} velto_model_moves;

/* velto_model_sample_block with the proposals of `moves` (a proposal is
 * counted whether or not it could be made). Every proposal is symmetric, so
 * the stationary law is the model restricted to the constrained space
 * reachable from the start. Status 2 for an unknown kind, 5 for in- or
 * out-degree moves on an undirected network. */
velto_status velto_model_sample_moves(const velto_model* model, const velto_model_sampler* sampler,
                                      const velto_model_moves* moves, const velto_model_output* out,
                                      int32_t first_chain, const velto_poll_hook* hook);

/* velto_model_sample_moves with a start network per chain, as
 * velto_model_sample_starts. */
velto_status velto_model_sample_moves_starts(const velto_model* model, const velto_model_sampler* sampler,
                                             const velto_model_moves* moves, const uint8_t* starts,
                                             const velto_model_output* out, int32_t first_chain,
                                             const velto_poll_hook* hook);

/* Simulated annealing towards target statistics: from `adjacency`, up to
 * `proposals` proposals (a third remove a uniform tie, a third toggle a
 * uniform free dyad, a third move a tie to a free non-tie; `mask` as in the
 * sampler), each accepted when it does not increase
 * D = sum_k weights[k] (s_k - targets[k])^2, else with probability
 * exp(-increase / T), T falling geometrically from `temperature` to
 * temperature / 1000. Stops once D = 0. Outputs: the statistics stats[K]
 * and the network (n*n bytes) of the smallest D met, the proposals made and
 * accepted. Status 2 for a negative proposal count,
 * a temperature that is not positive, non-finite targets or negative
 * weights. */
typedef struct velto_model_san_config {
  const uint8_t* adjacency;
  const uint8_t* mask;
  const double* targets;  /* K */
  const double* weights;  /* K */
  uint64_t seed;
  int64_t proposals;
  double temperature;
} velto_model_san_config;

typedef struct velto_model_san_output {
  double* stats;
  uint8_t* final_net;
  int64_t proposals;
  int64_t accepted;
} velto_model_san_output;

velto_status velto_model_san(const velto_model* model, const velto_model_san_config* config,
                             velto_model_san_output* out, const velto_poll_hook* hook);

#ifdef __cplusplus
}
#endif

#endif

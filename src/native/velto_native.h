/* velto_native.h: the plain C interface of the velto engine.
 *
 * Every computing function returns a velto_status and writes its results
 * through caller-supplied pointers; none allocates memory for the caller,
 * keeps state between calls or calls back into its host. Networks are byte
 * adjacency matrices (n*n bytes, row-major, byte i*n + j is the tie i->j) or
 * bit-row matrices (n rows of (n + 31) >> 5 uint32 words, bit j & 31 of word
 * i*W + (j >> 5) is the tie i->j). */
#ifndef VELTO_NATIVE_H
#define VELTO_NATIVE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes and identity ------------------------------------------ */

typedef int velto_status;

enum {
  VELTO_OK = 0,              /* success; every output was written */
  VELTO_ERR_ARG = 1,         /* a required pointer is null (or, in the statistics
                                functions without range checks, a bad size) */
  VELTO_ERR_RANGE = 2,       /* a size, count or record version out of range */
  VELTO_ERR_UNSUPPORTED = 5  /* an unsupported term, distribution or statistic */
};

/* Interface version carried by the `version` field of every input record. */
#define VELTO_ABI_VERSION 1

/* Returns VELTO_ABI_VERSION. */
int velto_abi_version(void);

/* Static, zero-terminated build description; never modify or free it. */
const char* velto_version_string(void);

/* Static empty text: no function records an error text, the status is the
 * only failure report. */
const char* velto_last_error(void);

/* ---- ERGM term statistics ----------------------------------------------- */

/* Term codes; 7 and 8 exist only in the sampler's change statistics. */
typedef enum velto_ergm_term {
  tie_count = 0,                   /* f * sum y_ij */
  mutual_pairs = 1,                /* 0.5 * sum y_ij y_ji */
  node_cov_sum = 2,                /* f * sum_{y_ij} (x_i + x_j) */
  node_cov_match = 3,              /* f * #{y_ij : |x_i - x_j| < 1e-9} */
  node_cov_distance = 4,           /* f * sum_{y_ij} |x_i - x_j| */
  gw_edgewise_shared_partners = 5, /* e^a sum_{u<v, y_uv} 1 - (1 - e^-a)^sp */
  gw_dyadwise_shared_partners = 6  /* e^a sum_{u<v} 1 - (1 - e^-a)^sp */
} velto_ergm_term;

/* Statistics of n_terms (1..8) terms of one network.
 * adj: n*n bytes; term_codes: n_terms codes; term_params: n_terms decays (may
 * be null when no term is of code 5 or 6); node_cov: n floats or null (all 0);
 * out: n_terms doubles. Statuses: 1 adj, codes or out null; 2 n_terms outside
 * 1..8 or n < 1; 5 a code outside 0..6 or a geometrically weighted term on a
 * directed network (outputs of earlier terms are already written).
 * Cost: O(n^2) per dyadic term, O(n^3) per shared-partner term. */
velto_status velto_ergm_stats(const uint8_t* adj, int n, int n_terms, int directed,
                              const int32_t* term_codes, const float* term_params,
                              const float* node_cov, double* out);

/* ---- ERGM TNT sampler ---------------------------------------------------- */

/* ---- ALAAM --------------------------------------------------------------- */

/* Exposure of each actor to adopters. adj: n*n bytes; y: n outcome bytes;
 * writes con_out[i] = sum_j adj[i*n+j]*y[j] (ties to adopters) and
 * con_in[i] = sum_j adj[j*n+i]*y[j] (ties from adopters), n doubles each.
 * Bytes count with their value and the diagonal is included.
 * Statuses: 1 any pointer null; 2 n outside 1..65535 (nothing written).
 * Cost: O(n^2) time, O(n) working memory. */
velto_status velto_alaam_stats(const uint8_t* adj, const uint8_t* y, int n, double* con_out,
                               double* con_in);

/* Gibbs sampling of the ALAAM outcome vector on a fixed network, n_chains
 * independent chains from y0, each updating actors 0..n-1 in turn for
 * n_sweeps sweeps. Actor i takes outcome 1 with probability
 * 1 / (1 + exp(-(B_i*contagion + density + eta_i))), where B_i counts the
 * adopters i sends ties to (plus those sending ties to i when directed != 0)
 * and eta_i = sum_k beta[k]*x_cov[i*p+k]. Update s*n + i of chain c draws
 * word 0 of the Philox block (low w, c, high w, 0), w = s*n + i, keyed by
 * seed; results do not depend on the number of threads.
 * adj: n*n bytes and y0: n bytes, read as 0 (zero) or 1 (non-zero);
 * x_cov: n*p floats and beta: p floats, both unread when p = 0.
 * Writes y_ends: n_chains*n outcomes (chain c at c*n), 0 or 1; stats (may be
 * null): per chain the number of adopters and f times the number of ties
 * i->j between adopters (f = 1 directed, 0.5 undirected).
 * Statuses (first failing check, nothing written): 1 y0, y_ends or adj null;
 * 2 n outside 1..65535, n_chains < 1 or n_sweeps < 0; 1 p < 0, or p > 0
 * with x_cov or beta null. A thread that cannot allocate its O(n) buffers
 * makes the call throw std::bad_alloc after all chains have stopped.
 * Cost: O(n^2) to index the network once, then per chain O(n*p) plus per
 * update O(1) and per changed outcome O(degree) on sparse networks, or
 * O(n / 32) per update on dense ones; one OpenMP region, chains shared out
 * dynamically one at a time. */
velto_status velto_alaam_gibbs_cpu(const uint8_t* adj, int n, int directed, const uint8_t* y0,
                                   const float* x_cov, int p, double density, double contagion,
                                   const float* beta, int n_chains, uint64_t seed, int n_sweeps,
                                   uint8_t* y_ends, double* stats);

/* ---- Actor-oriented models: period model and effects --------------------- */

/* ---- Actor-oriented models: period simulation ----------------------------- */

/* ---- Actor-oriented models: multi-network simulation ---------------------- */

/* ---- Descriptive network statistics --------------------------------------- */

/* ---- Pseudo-likelihood and goodness of fit -------------------------------- */

/* ---- Behaviour, typed and cross-network statistics ------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* VELTO_NATIVE_H */

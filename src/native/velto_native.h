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

/* Term codes read only by the sampler's change statistics (after the codes of
 * velto_ergm_term); they compare the network with a fixed reference network. */
enum {
  ref_tie_overlap = 7, /* ties that are also ties of the reference network */
  ref_tie_reverse = 8  /* ties whose reverse is a tie of the reference network */
};

/* Input of velto_ergm_tnt_sample_cpu. Pointers are read-only; optional
 * arrays may be null. */
typedef struct velto_ergm_tnt_config {
  int32_t version;           /* VELTO_ABI_VERSION */
  int32_t n_nodes;           /* n, 1..65535 */
  int32_t words_per_row;     /* (n + 31) >> 5; not read */
  int32_t n_terms;           /* K, 1..8 */
  int32_t n_chains;          /* C >= 1 */
  int32_t directed;          /* 0 undirected, otherwise directed */
  int32_t reserved;          /* 0; not read */
  const uint8_t* adjacency;  /* required: initial network, n*n bytes */
  const float* theta;        /* required: K model parameters */
  const int32_t* term_codes; /* required: K term codes (0..8) */
  const float* term_params;  /* required: K decays (used by codes 5 and 6) */
  const float* node_cov;     /* optional: n covariate values (else all 0) */
  const double* init_stats;  /* optional: K statistics of the initial network */
  uint64_t seed;             /* key of the random streams */
  int32_t burnin;            /* B >= 0 proposals before the first sample */
  int32_t interval;          /* M >= 1 proposals between samples */
  int32_t n_samples;         /* S >= 1 samples per chain */
  const uint8_t* ref_net;    /* optional: reference network for codes 7, 8 */
  const uint8_t* mask;       /* optional: non-zero i*n+j = dyad may change */
} velto_ergm_tnt_config;

/* Outputs of velto_ergm_tnt_sample_cpu; a null array is not produced. */
typedef struct velto_ergm_tnt_output {
  int32_t version;     /* set by the caller; not read */
  double* stats;       /* C*S*K: chain c, sample s, term k at (c*S + s)*K + k */
  int32_t* accepted;   /* C accepted-proposal counts */
  int32_t* n_ties;     /* C final tie counts on proposable dyads */
  uint8_t* final_nets; /* C*n*n bytes: chain c's final network at c*n*n */
} velto_ergm_tnt_output;

/* Runs C independent tie/no-tie Metropolis-Hastings chains from the same
 * initial network, each making B + M*(S - 1) proposals and recording the
 * term statistics at proposal B and every M proposals after it. Random
 * numbers depend only on the seed, the chain and the step, so outputs are
 * the same for any thread count. Reads config and its arrays; writes only
 * through the arrays of out. Statuses: 1 config, out or a required array
 * null; 2 a wrong version or a count out of range; 2 or 5 from the initial
 * statistics when init_stats is null (codes 7 and 8 need init_stats).
 * Nothing is written on failure. A single node without a mask, like a mask
 * without a free dyad, leaves every chain at its initial state. Memory per
 * worker thread: n*n/8 bytes of network and up to 8*N bytes of tie list and
 * index (N dyads; pages are touched only as ties arrive). When memory cannot
 * be obtained, C++ callers receive std::bad_alloc after the chains stop.
 * Cost: O(n^2) to start a chain, then per proposal O(1) for codes 0-4, 7
 * and 8 and O(d_i + d_j + d_i*d_j) for codes 5 and 6 (d = out-degrees). */
velto_status velto_ergm_tnt_sample_cpu(const velto_ergm_tnt_config* config,
                                       const velto_ergm_tnt_output* out);

/* ---- ALAAM --------------------------------------------------------------- */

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

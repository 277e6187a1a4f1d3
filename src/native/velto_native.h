/* velto_native.h: the plain C interface of the velto engine.
 *
 * Every computing function returns a velto_status and writes its results
 * through caller-supplied pointers; none allocates memory for the caller,
 * keeps state between calls or calls back into its host (apart from the
 * poll hook that the *_polled samplers take). Networks are byte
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
  VELTO_ERR_UNSUPPORTED = 5, /* an unsupported term, distribution or statistic */
  VELTO_CANCELLED = 6        /* only from the *_polled samplers: the host's poll
                                asked to stop; the outputs are incomplete */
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

/* Gibbs chains of the ALAAM as velto_alaam_gibbs_cpu, each from its own start
 * and recording its statistics along the way: chain c starts from
 * y0[c*n .. c*n+n-1], runs burnin + samples*interval sweeps with the random
 * numbers of velto_alaam_gibbs_cpu (update s*n + i of chain c draws word 0
 * of the Philox block (low w, c, high w, 0), w = s*n + i, keyed by seed), and
 * after sweeps burnin + k*interval (k = 1..samples) writes 2 + p statistics
 * at stats[(c*samples + k-1)*(2+p)]: the number of adopters, f times the
 * ordered ties between adopters (f = 1 directed, 0.5 undirected) and, for
 * each covariate k, the sum of x_cov[i*p+k] over the adopters (in increasing
 * i, in double). y_ends receives each chain's final outcomes (chain c at
 * c*n). With samples = 1, burnin = 0 and equal starts the outcomes equal
 * those of velto_alaam_gibbs_cpu with interval sweeps.
 * Statuses (first failing check, nothing written): 1 y0, y_ends, stats or
 * adj null; 2 n outside 1..65535, n_chains < 1, burnin < 0, interval < 1,
 * samples < 1 or more than INT32_MAX sweeps in all; 1 p < 0, or p > 0 with
 * x_cov or beta null. Memory failures as in velto_alaam_gibbs_cpu.
 * Cost: as velto_alaam_gibbs_cpu for the same number of sweeps, plus
 * O(n*p) per recorded sample. */
velto_status velto_alaam_gibbs_sample_cpu(const uint8_t* adj, int n, int directed,
                                          const uint8_t* y0, const float* x_cov, int p,
                                          double density, double contagion, const float* beta,
                                          int n_chains, uint64_t seed, int burnin, int interval,
                                          int samples, uint8_t* y_ends, double* stats);

/* ---- Actor-oriented models: period model and effects --------------------- */

/* Effect kinds (effect_kind); any other value behaves as evaluation. The kind
 * rule applies to every network effect except interaction (code 32). */
typedef enum velto_saom_effect_kind {
  evaluation = 0, /* the contribution counts for every alternative */
  creation = 1,   /* 0 when the alternative dissolves an existing tie */
  endowment = 2   /* 0 when the alternative creates a tie */
} velto_saom_effect_kind;

/* Rate effect types (rate_effect_type): the value v of actor i for rate effect
 * m; any value other than 0 and 1 behaves as rate_indegree. */
typedef enum velto_saom_rate_effect_type {
  rate_covariate = 0, /* rate_cov[m*n + i] */
  rate_outdegree = 1, /* current out-degree of i */
  rate_indegree = 2   /* current in-degree of i */
} velto_saom_rate_effect_type;

/* Input record of one actor-oriented period simulation: model, data and
 * settings. Every pointer is read-only; optional pointers may be null (the
 * default is stated beside each). Bit-row matrices have n rows of
 * words_per_row words. Where a value exists in double and in single
 * precision, the double array wins, then the single array, then zeros.
 * Sizes: n actors, K effects, J runs, L behaviour effects, M rate effects. */
typedef struct velto_saom_period_model {
  int32_t version;       /* VELTO_ABI_VERSION */
  int32_t n_actors;      /* n, 1..8192 */
  int32_t words_per_row; /* (n + 31) >> 5 */
  int32_t n_effects;     /* K >= 1 */
  int32_t n_runs;        /* J >= 1 */
  int32_t reserved;      /* 0; not read */
  const uint32_t* net_rows;   /* required; reference network (start when start_rows is null) */
  const uint32_t* net_cols;   /* its transpose; not read by the simulation */
  const uint32_t* start_rows; /* optional start network of every run */
  const void* reserved_p1;    /* not read */
  const float* rates;         /* optional; J network rates, the first is used; default 1 */
  const float* theta;         /* required; J rows of K parameters, row 0 is used */
  const int32_t* effect_code; /* required; K network effect codes 0..32 */
  const int32_t* effect_kind; /* required; K velto_saom_effect_kind values */
  const float* effect_table_f;  /* optional; single-precision effect_table */
  const float* effect_param_f;  /* optional; single-precision effect_param */
  const float* effect_param2_f; /* optional; single-precision effect_param2 */
  const float* effect_cov_f;    /* optional; single-precision effect_cov */
  const uint8_t* stat_skip;     /* optional; K*n bytes for the final statistics */
  const int32_t* effect_dyad_index; /* required; K values, negative = none, 0 = the store */
  const void* reserved_p2;          /* not read */
  const int32_t* inter_first;  /* K; code 32 only: first component effect */
  const int32_t* inter_second; /* K; code 32 only: second component effect */
  const int32_t* inter_third;  /* K; code 32 only: third component, negative = two-way */
  const int32_t* effect_on_behavior; /* required; K flags: actor values are z - center */
  const uint32_t* distance_rows;     /* optional mask of dyads counted in distances */
  const uint32_t* stat_mask_rows;    /* optional mask ANDed into the final network */
  const void* reserved_p3;           /* not read */
  const uint32_t* stat_forced_rows;  /* optional mask ORed into the final network */
  const void* reserved_p4;           /* not read */
  const uint32_t* permitted_rows;    /* optional mask of the ties ego may toggle */
  const int32_t* stat_int_a; /* optional; n values for the final statistics */
  const int32_t* stat_int_b; /* optional; n values for the final statistics */
  int32_t max_outdegree;     /* limit for creating ties; <= 0 means none */
  int32_t reserved2;         /* 0; not read */
  int32_t conditional;       /* non-zero: stop at target_distance; 0: at time 1 */
  int32_t target_distance;
  int32_t undirected;        /* non-zero: toggling i->j also toggles j->i */
  uint64_t seed;             /* key of the random streams */
  int32_t has_end_reset;     /* non-zero: end_reset_bits is read */
  int32_t n_active;          /* A, read when active_actors is present */
  const int32_t* active_actors;    /* optional; n entries, the first A can move */
  const uint32_t* end_reset_bits;  /* one bit row: actors whose ties are restored */
  int32_t n_behavior_effects;      /* L >= 0; 0 = no behaviour variable */
  const float* behavior_rates;     /* optional; J rates, the first is used; default 0 */
  const float* behavior_theta;     /* optional; J rows of L parameters; default 0 */
  const int32_t* behavior_code;    /* L behaviour effect codes 0..4 */
  const int32_t* behavior_start;   /* optional; n start and reference values; default 0 */
  const float* stat_actor_values_f;        /* optional; single-precision stat_actor_values */
  const int32_t* behavior_distance_actors; /* optional; n flags; default all 1 */
  int32_t behavior_min;
  int32_t behavior_max;
  float behavior_center;   /* subtracted from behaviour values in contributions */
  float behavior_range;    /* divides absolute differences in similarities */
  float behavior_sim_mean; /* mean similarity (behaviour code 4) */
  int32_t n_rate_effects;  /* M >= 0; M > 0 switches on actor-dependent rates */
  const int32_t* rate_effect_type; /* M velto_saom_rate_effect_type values */
  const float* rate_theta;         /* M rate parameters */
  const float* rate_cov;           /* M rows of n covariate values */
  const double* effect_cov;        /* optional; K rows of n actor values */
  const double* effect_table;      /* optional; K rows of n + 1 table entries */
  const double* stat_actor_values; /* optional; n values for the final statistics */
  const double* effect_param;      /* optional; K first parameters p1 */
  const double* effect_param2;     /* optional; K second parameters p2 */
} velto_saom_period_model;

/* ---- Actor-oriented models: period simulation ----------------------------- */

/* Outputs of one period simulation. Every array is optional (null = not
 * produced) and run r writes only its own slots: K statistics, K + 1 scores,
 * one value of each per-run scalar, L + 1 behaviour scores, n behaviour
 * values, M rate-effect scores, n actor distances, n*n network bytes. */
typedef struct velto_saom_period_output {
  int32_t version;            /* set by the caller; not read */
  double* stats;              /* J*K: statistics of each final network */
  double* end_time;           /* J: period time at which each run stopped */
  float* scores;              /* J*(K+1): network rate score, then K effect scores */
  int32_t* distance;          /* J: distance counter kept during the run */
  int32_t* distance_final;    /* J: distance recounted at the end of the run */
  int32_t* steps;             /* J: ministeps made */
  int32_t* behavior_distance; /* J; written only when L > 0 */
  float* behavior_scores;     /* J*(L+1): behaviour rate score, then L scores; L > 0 */
  int32_t* behavior_end;      /* J*n final behaviour values; L > 0 */
  float* rate_effect_scores;  /* J*M; written only when M > 0 */
  int32_t* actor_distance;    /* J*n per-actor distances; written only when M > 0 */
  int32_t want_final_nets;    /* non-zero: final_nets is written */
  uint8_t* final_nets;        /* J*n*n: final network of run r at r*n*n */
} velto_saom_period_output;

/* Simulates n_runs independent runs of one observation period of the
 * actor-oriented model described by `model` (network ministeps and, when
 * n_behavior_effects > 0, behaviour ministeps), unconditional (until time 1)
 * or conditional (until the distance from the reference network reaches
 * target_distance), each run stopping after at most 4,000,000 ministeps.
 * Runs are split over the OpenMP threads in contiguous blocks and draw their
 * random numbers from streams keyed by seed and run index, so the outputs do
 * not depend on the thread count. Reads `model` (never written); writes the
 * present arrays of `out` (see velto_saom_period_output).
 * Statuses: 1 model or out null, or a required array null (net_rows, theta,
 * effect_code, effect_kind, effect_dyad_index, effect_on_behavior; the
 * interaction indices when a code is 32; behavior_code when L > 0; the rate
 * arrays when M > 0); 2 version not 1, n outside 1..8192, words_per_row not
 * (n + 31) >> 5, n_effects or n_runs < 1, an active list with n_active
 * outside 1..n or an actor outside 0..n-1, an interaction component outside
 * 0..K-1 or not below its own effect, a dyadic index above 0, a dyadwise
 * shared-partner effect (codes 29, 30) with a self-tie in the start network
 * (its change would read past the table row). Nothing is written to `out`
 * on a non-zero status. A negative n_behavior_effects or n_rate_effects
 * throws std::length_error, a failed allocation (also inside the parallel
 * region, reported once the region has ended) std::bad_alloc.
 * Cost per network ministep: O(n*K) plus O(outdeg*n) per shared-partner
 * table an effect needs; O(n^2) extra for transitive ties and O(n^3) for the
 * dyadwise shared-partner effects; per run O(n^2) plus the final statistics.
 * Memory: up to six n*n byte matrices shared, two n*n byte matrices and an
 * n*K table per thread. */
velto_status velto_saom_simulate_period_cpu(const velto_saom_period_model* model,
                                            velto_saom_period_output* out);

/* Further behaviours of a period simulation (behaviour 0 is the model
 * record's): B - 1 more integer behaviour variables of the same n actors,
 * each with its own rate, bounds, coding and effects. The L behaviour
 * effects of the record are split among the B behaviours by
 * effect_behavior; a network effect with effect_on_behavior v (1..B) reads
 * behaviour v - 1, centred. A ministep is a network ministep with
 * probability rho / (rho + sum of the behaviour rates), else a ministep of
 * behaviour b with its rate's share. The record's behaviour outputs hold
 * behaviour 0 (behavior_scores keep every one of the L effect scores after
 * behaviour 0's rate score); the arrays below, written per run, those of
 * behaviours 1..B-1. Every pointer is read-only except the outputs. */
typedef struct velto_saom_behavior_set {
  int32_t version;                /* VELTO_ABI_VERSION */
  int32_t n_more;                 /* B - 1, 1..3 */
  const int32_t* effect_behavior; /* required; L behaviours 0..B-1 of the behaviour effects */
  const int32_t* cov_behavior;    /* optional; L values: -1 reads behavior_cov (code 7), b
                                     reads behaviour b's current centred value (b other than
                                     the effect's own); default all -1 */
  const int32_t* start;           /* required; (B-1)*n start values */
  const int32_t* distance_actors; /* optional; (B-1)*n flags; default all 1 */
  const double* rates;            /* required; B-1 rates, finite, at least 0 */
  const int32_t* min;             /* required; B-1 lower bounds */
  const int32_t* max;             /* required; B-1 upper bounds */
  const double* center;           /* required; B-1 centres */
  const double* range;            /* required; B-1 ranges (positive) */
  const double* sim_mean;         /* required; B-1 mean similarities */
  int32_t* distance;              /* optional output; J*(B-1), run r behaviour b at r*(B-1) + b - 1 */
  float* rate_scores;             /* optional output; J*(B-1) rate scores, laid out as distance */
  int32_t* end;                   /* optional output; J*(B-1)*n final values, run r behaviour b
                                     at (r*(B-1) + b - 1)*n */
} velto_saom_behavior_set;

/* Optional inputs of the period simulation beyond its model record. */
typedef struct velto_saom_period_extension {
  int32_t version;             /* VELTO_ABI_VERSION */
  const double* behavior_cov;  /* optional; L rows of n actor values, row l read by
                                  behaviour code 7 of effect l; default all 0 */
  int32_t n_dyadic;            /* D >= 0 dyadic covariates in dyad_cov */
  const double* dyad_cov;      /* optional (null when D = 0); D row-major n*n matrices:
                                  w of effect e is dyad_cov[(d*n + i)*n + j], d =
                                  effect_dyad_index[e] in 0..D-1; default all 0 */
  /* Composition change (actors who join or leave within the period). With
   * has_composition non-zero, the model's active list holds the actors
   * present at the start (the first n_active entries; null: every actor),
   * ties can be created only towards present actors, and event k (times
   * non-decreasing, in period time) makes event_actor[k] join (event_join[k]
   * non-zero) or leave, a leaver's ties being dissolved. Waiting times
   * continue exactly across an event, and rate scores use the integrated
   * number of present actors. Not with rate effects (status 2). */
  int32_t has_composition;
  int32_t n_events;
  const double* event_time;
  const int32_t* event_actor;
  const int32_t* event_join;
  /* Largest number of ministeps of a run when positive and below 4,000,000
   * (0: 4,000,000); a run stopped there has `steps` equal to it. Fits bound
   * their conditional runs with it: a run that cannot reach its distance
   * ends early instead of taking the full 4,000,000 ministeps. Negative:
   * status 2. */
  int32_t max_ministeps;
  /* Rate effects together with a behaviour (M > 0 and L > 0): with
   * rate_target present (M flags), rate effect m acts on the network rate
   * (flag 0) or on the behaviour rate (flag 1). Actor a then changes its
   * ties at rate rho*lambda[a] and its behaviour at rho_b*lambda_b[a], each
   * lambda the exponential of its own rate effects; a ministep is a
   * behaviour ministep with probability rho_b*sum(lambda_b) over the total,
   * and ego is drawn in proportion to its rate of that variable. The rate
   * score of rate effect m sums the values of the egos of its variable's
   * ministeps minus the time integral of its rate times the sum over the
   * actors of lambda*v. Null: every rate effect acts on the network rate and
   * every ministep is a network ministep. Status 2 for a flag other than 0
   * and 1, or a flag 1 without behaviour. */
  const int32_t* rate_target;
  /* Null: one behaviour at most. Else the further behaviours (see
   * velto_saom_behavior_set); they need L > 0 and are not available with
   * rate effects (status 2). Status 1 for a required array null; status 2
   * for a set version not VELTO_ABI_VERSION, n_more outside 1..3, an effect
   * or covariate behaviour outside its range (or a covariate naming the
   * effect's own behaviour), an effect_on_behavior above B, a rate that is
   * negative or not finite, a min above its max or a range not positive. */
  const velto_saom_behavior_set* more_behaviors;
} velto_saom_period_extension;

/* velto_saom_simulate_period_cpu with the behaviour effect codes 5..8 of
 * velto_saom_effect_catalogue as well (codes 0..4 and every other input as
 * there): 5 in-degree s*indeg(i), 6 out-degree s*outdeg(i), 7 covariate
 * s*behavior_cov[l*n + i], 8 total alter s*S; and with D dyadic covariates,
 * the dyadic network effects read them: code 22 s*w[i][j] and code 38 (tie
 * on the dyadic covariate, reciprocated) s*w[i][j]*x[j][i], whose final
 * statistics are the sums of w[i][j]*y[i][j] and of w[i][j]*y[i][j]*y[j][i]
 * over the final network y (over i < j for an undirected network). Values
 * are held in single precision. With rate effects the sums of the actors'
 * rates are running sums, updated at each toggle and recounted every 32
 * ministeps (the classic entry point recounts them at every ministep), so
 * outputs may differ from it in the last bits. A null `ext` gives exactly
 * velto_saom_simulate_period_cpu; with `ext`, status 1 also for D > 0 with
 * dyad_cov null, and status 2 for an ext version not VELTO_ABI_VERSION, D < 0
 * or an effect_dyad_index at or above max(D, 1). */
velto_status velto_saom_simulate_period_ext_cpu(const velto_saom_period_model* model,
                                                const velto_saom_period_extension* ext,
                                                velto_saom_period_output* out);

/* ---- Actor-oriented models: effect catalogue ------------------------------ */

/* Families and parameter kinds of the catalogued effects. */
typedef enum velto_saom_effect_family {
  effect_family_network = 0,   /* network effect codes 0..32 */
  effect_family_cross = 1,     /* cross-network effect codes 33..37 */
  effect_family_behavior = 2   /* behaviour effect codes */
} velto_saom_effect_family;

typedef enum velto_saom_parameter_kind {
  parameter_none = 0,       /* no numeric parameter */
  parameter_threshold = 1,  /* p1 is a user-given threshold */
  parameter_decay = 2,      /* the table is geometrically weighted with a user-given decay */
  parameter_one = 3,        /* p1 = 1 selects the degree-only statistic */
  parameter_root = 4        /* p1 = 2 selects the square root */
} velto_saom_parameter_kind;

/* One catalogued effect: its conventional short name (several names may
 * share a code), a one-line description, code, family, parameter kind and
 * what it reads besides the network: 0 nothing, 1 an actor covariate (for
 * cross-network effects: another network), 2 a dyadic covariate (for WWX:
 * through two-paths of the covariate, w[i][j] = sum over h of w[i][h] w[h][j]).
 * The strings are static. */
typedef struct velto_saom_effect_info {
  const char* name;
  const char* description;
  int32_t code;
  int32_t family;     /* velto_saom_effect_family */
  int32_t parameter;  /* velto_saom_parameter_kind */
  int32_t covariate;  /* 0 none, 1 actor covariate (or other network), 2 dyadic covariate */
} velto_saom_effect_info;

/* The number of catalogued effects. */
int velto_saom_effect_count(void);

/* Writes entry `index` (0..count-1) of the catalogue to *info. Statuses: 1
 * info null; 2 index outside 0..count-1 (nothing written). */
velto_status velto_saom_effect_catalogue(int index, velto_saom_effect_info* info);

/* ---- Actor-oriented models: multi-network simulation ---------------------- */

/* Input record of the multi-network simulation: I networks (2..4) on the same
 * n actors that change together in J independent runs. Every pointer is
 * read-only; optional pointers may be null. Bit-row matrices of the I
 * networks are stored back to back, network k from word k*n*words_per_row.
 * Sizes: n actors, H effects, J runs, I networks, A active actors. */
typedef struct velto_saom_multi_model {
  int32_t version;       /* VELTO_ABI_VERSION */
  int32_t n_actors;      /* n, 1..8192 */
  int32_t words_per_row; /* (n + 31) >> 5 */
  int32_t n_effects;     /* H, 1..24 */
  int32_t n_runs;        /* J >= 1 */
  int32_t n_networks;    /* I, 2..4 */
  int32_t reserved;      /* 0; not read */
  const uint32_t* net_rows;        /* required; the I initial networks */
  const uint32_t* net_cols;        /* their transposes; not read */
  const float* rates;              /* required; J*I rates, run r network k at r*I + k */
  const float* theta;              /* required; J*H parameters, run r effect e at r*H + e */
  const int32_t* effect_code;      /* required; H codes: 0..31 network effects, 33..37
                                      cross-network effects, others contribute 0 */
  const int32_t* effect_kind;      /* required; H velto_saom_effect_kind values */
  const int32_t* effect_net;       /* required; H networks (0..I-1) the effects belong to */
  const int32_t* effect_other_net; /* required; H networks (0..I-1) read by codes 33..37 */
  const float* effect_table;       /* optional; H rows of n + 1 table entries; default 0 */
  const float* effect_param;       /* optional; H first parameters p1; default 0 */
  const float* effect_param2;      /* optional; H second parameters p2; default 0 */
  const float* effect_cov;         /* optional; H rows of n actor values; default 0 */
  const float* dyad_cov;           /* optional; one n*n dyadic covariate, row-major */
  const int32_t* effect_dyad_index;/* required; H values: negative = none, 0 = dyad_cov */
  const uint32_t* permitted_rows;  /* optional; I masks of the ties ego may toggle;
                                      default every pair i != j */
  const int32_t* undirected;       /* required; I flags: toggling i->j also toggles j->i */
  uint64_t seed;                   /* key of the random streams */
  const int32_t* active_actors;    /* optional; n entries, the first A receive ministeps;
                                      default 0..n-1 */
  int32_t n_active;                /* A, 1..n, read when active_actors is present */
} velto_saom_multi_model;

/* Outputs of the multi-network simulation; every array is optional (null =
 * not produced) and run r writes only its own slots. */
typedef struct velto_saom_multi_output {
  int32_t version;      /* set by the caller; not read */
  float* rate_scores;   /* J*I: ministeps of network k / rate(r, k) - A, at r*I + k */
  float* scores;        /* J*H: observed minus expected change statistics, at r*H + e */
  double* end_time;     /* J: the period time when each run stopped */
  int32_t* steps;       /* J: the ministeps of each run */
  uint8_t* final_nets;  /* J*I*n*n: network k of run r at r*I*n*n + k*n*n + i*n + j */
} velto_saom_multi_output;

/* Simulates J runs of one period of I co-evolving networks. Each run draws
 * exponential waiting times at rate A * (sum of the I rates) until the time
 * passes 1 (or 4,000,000 ministeps); each ministep picks a network in
 * proportion to its rate and an active ego, who toggles one permitted tie of
 * that network or keeps it by the Gumbel-maximum choice over the effects of
 * that network. Results depend only on the record and the seed, never on the
 * thread count. Reads `model`, writes the present arrays of `out`.
 * Statuses: 1 model, out or a required array null (the arrays are checked
 * after the sizes); 2 version not 1, n outside 1..8192,
 * words_per_row not (n + 31) >> 5, H outside 1..24, I outside 2..4, J < 1,
 * an effect_net outside 0..I-1, an effect_other_net outside 0..I-1 for codes
 * 33..37, an effect_dyad_index above 0 or 0 without dyad_cov, or (with
 * active_actors) A outside 1..n or a listed actor outside 0..n-1. Nothing is
 * written on a non-zero status. A failed allocation raises std::bad_alloc on
 * the calling thread (also one inside the parallel region, after it ends).
 * Cost per ministep: O(n * H_k) for the H_k effects of the chosen network
 * (codes 5, 29 and 30 add O(n) per alternative; shared-partner and
 * cross-network counts come from O(n * degree) tables of ego), plus n
 * random draws. Memory: I*n*n bytes shared plus I*n*n bytes and O(n * H)
 * doubles per thread; the permitted masks are read from the record. */
velto_status velto_saom_simulate_multi_cpu(const velto_saom_multi_model* model,
                                           velto_saom_multi_output* out);


/* ---- Descriptive network statistics --------------------------------------- */

/* Network-wide statistics of the actor-oriented network effects, one per
 * statistic code (the network effect codes 0..31; any other code gives 0).
 * Reads adj (n*n bytes), effect_code (K); optional (null = absent):
 * effect_param and effect_param2 (K, default 0), effect_cov (K*n),
 * stat_skip (K*n bytes, non-zero = actor left out), effect_on_behavior (K,
 * non-zero = use stat_actor_values), stat_actor_values (n), stat_int_a and
 * stat_int_b (n extra out- and in-degree terms), effect_table (K*(n + 1),
 * required when a code is 24 or 26..30). undirected halves code 0 only.
 * Writes out[0..K-1]. Status 1: adj, effect_code or out null, effect_table
 * null while a code reads it, n outside 1..8192 or K < 1. Cost: O(n^2) per
 * statistic plus, only when a code needs it, one count of each shared-partner
 * table (two-paths, shared out-, shared in-partners, backward two-paths) per
 * call: at most n^2 * (n + 63) / 64 word operations, far fewer for sparse
 * networks, counted row by row in O(n) memory. */
velto_status velto_network_stats(const uint8_t* adj, int n_actors, int n_effects,
                                 const int32_t* effect_code, const double* effect_param,
                                 const double* effect_param2, const double* effect_cov,
                                 const uint8_t* stat_skip, const int32_t* effect_on_behavior,
                                 const double* stat_actor_values, const int32_t* stat_int_a,
                                 const int32_t* stat_int_b, const double* effect_table,
                                 int undirected, double* out);

/* ---- Pseudo-likelihood and goodness of fit -------------------------------- */

/* Pseudo-likelihood design of every ordered pair (i, k), i != k, rows ordered
 * by i then k: X row (1, y_ki, sum over all m of y_im y_mk + y_im y_km +
 * y_mk y_mi) as floats, response y_ik.
 * adj: n*n bytes; X: room for 3*n*(n-1) floats, row-major; y: room for
 * n*(n-1) bytes; out_nrow, out_ncol: receive n*(n-1) and 3 (each may be null).
 * Statuses: 1 adj, X or y null; 2 n outside 2..65535.
 * Cost: O(n^2) plus the smaller of the sum over nodes of squared degrees
 * (tie lists) and 3 n^2 ceil(n/64) word operations (bit rows); memory
 * O(n + ties), or 2 n ceil(n/64) words for the bit rows. */
velto_status velto_ergm_mple_stats(const uint8_t* adj, int n, float* X, uint8_t* y,
                                   int* out_nrow, int* out_ncol);

/* Distribution kinds of velto_gof_distribution. */
typedef enum velto_gof_kind {
  gof_indegree = 0,  /* nodes with in-degree <= t (self-ties count) */
  gof_outdegree = 1, /* nodes with out-degree <= t (self-ties count) */
  gof_geodesic = 2   /* ordered pairs a != b with distance a->b <= t */
} velto_gof_kind;

/* Cumulative distribution of each of n_nets networks at n_thresholds
 * thresholds (any order). A negative threshold counts nothing; thresholds
 * above n - 1 count like n - 1 for distances (no geodesic is longer).
 * nets: n_nets stacked n*n byte matrices; thresholds: n_thresholds ints;
 * out: n_nets blocks of n_thresholds doubles (kinds 0, 1) or of
 * n_thresholds + 1 (kind 2: the last value is n(n-1) minus the pairs within
 * the largest threshold, unreachable pairs included).
 * Statuses: 1 a pointer null or n, n_nets or n_thresholds < 1; 5 kind outside
 * 0..2 (nothing written).
 * Cost per network: O(n^2) for degrees; for distances O(n^2) plus one
 * breadth-first search per 64 sources, O(n + ties) per level, at most
 * min(largest threshold, n - 1) levels; O(n + ties) memory. */
velto_status velto_gof_distribution(const uint8_t* nets, int n, int n_nets, int kind,
                                    const int32_t* thresholds, int n_thresholds, double* out);

/* Triad census of each of n_nets directed networks (nets: n_nets stacked n*n
 * byte matrices, the diagonal not read): out receives n_nets blocks of 16
 * doubles, the numbers of unordered node triples of the classes 003, 012,
 * 102, 021D, 021U, 021C, 111D, 111U, 030T, 030C, 201, 120D, 120U, 120C,
 * 210, 300 (Holland and Leinhardt), summing to n(n-1)(n-2)/6.
 * Statuses: 1 nets or out null, n < 1 or n_nets < 1 (nothing written).
 * Cost: O(n^3) per network; no memory beyond the output. */
velto_status velto_triad_census(const uint8_t* nets, int n, int n_nets, double* out);

/* ---- Behaviour, typed and cross-network statistics ------------------------ */

/* Behaviour statistics of n_vectors behaviour vectors on one network. With
 * z_i = value_i - center for present actors (0 otherwise), code 0 sum z_i;
 * 1 sum z_i^2; 2 sum over d_i > 0 of z_i (sum_j x_ij z_j) / d_i; 3 sum over
 * present i with p_i > 0 of A_i / p_i; 4 sum over present i of A_i, where
 * A_i = sum over present alters of (1 - |z_i - z_j| / range) - p_i sim_mean,
 * d_i the out-degree and p_i the number of present alters; other codes 0.
 * behavior: n_vectors*n ints (vector v at v*n); stat_codes: n_stats ints;
 * adjacency: n*n bytes; present: n ints (non-zero = present) or null (all
 * present); out: n_vectors*n_stats doubles, statistic s of vector v at
 * v*n_stats + s.
 * Statuses: 1 behavior, stat_codes, adjacency or out null, n outside
 * 1..8192, n_vectors or n_stats < 1 (nothing written).
 * Cost: O(n^2) once, then O(n + ties) per vector and statistic. */
velto_status velto_behavior_stats(const int32_t* behavior, int n, int n_vectors, int n_stats,
                                  const int32_t* stat_codes, const uint8_t* adjacency,
                                  const int32_t* present, double center, double range,
                                  double sim_mean, double* out);

/* velto_behavior_stats with the behaviour codes 5..8 as well: 5 sum z_i
 * indeg_i, 6 sum z_i d_i, 7 sum z_i c_si with c_s = row s of stat_cov (all 0
 * when null), 8 sum z_i (sum_j x_ij z_j); in- and out-degrees count every
 * tie. stat_cov: n_stats rows of n doubles, or null. Statuses as there. */
velto_status velto_behavior_stats_cov(const int32_t* behavior, int n, int n_vectors, int n_stats,
                                      const int32_t* stat_codes, const uint8_t* adjacency,
                                      const int32_t* present, double center, double range,
                                      double sim_mean, const double* stat_cov, double* out);

/* Weighted tie formation (mode 1) or minus the weighted tie dissolution (any
 * other mode) from prev to each of n_stack networks. A dyad counts as tied
 * now when (stack AND mask) OR forced, with the masks of the mode; exclude
 * leaves it out. Formation adds w_d over dyads tied now and not in prev;
 * dissolution over dyads tied in prev and not now.
 * stack: n_stack stacked n*n byte matrices; weights: n*n doubles; prev: n*n
 * bytes; each mask: n*n bytes or null (mask all 1, forced and exclude all
 * 0); out: n_stack doubles.
 * Statuses: 1 stack, weights, prev or out null, n or n_stack < 1 (nothing
 * written). Cost: O(n^2) per network. */
velto_status velto_typed_stats(const uint8_t* stack, int n, int n_stack, int mode,
                               const double* weights, const uint8_t* prev,
                               const uint8_t* form_mask, const uint8_t* form_forced,
                               const uint8_t* diss_mask, const uint8_t* diss_forced,
                               const uint8_t* form_exclude, const uint8_t* diss_exclude,
                               double* out);

/* One cross-network statistic of each of n_stack networks X against the
 * network O: code 33 sum X_ij O_ij; 34 sum X_ij O_ji; 35 sum X_ij O_ij O_ji;
 * 36 sum over X_ij of S_ij = sum_k O_ik O_jk (sqrt(S_ij) when param >= 2);
 * 37 sum over X_ij of sum_k O_ik X_kj. Sums run over i, then j.
 * stack: n_stack stacked n*n byte matrices; other: n*n bytes; out: n_stack
 * doubles.
 * Statuses: 1 stack, other or out null, n outside 1..8192 or n_stack < 1;
 * 5 code outside 33..37 (nothing written).
 * Cost per network: O(n^2) for codes 33 to 35; O(n^2 + ties ceil(n/64)) for
 * 36 and 37, with O(n ceil(n/64)) words of memory. */
velto_status velto_cross_stats(const uint8_t* stack, const uint8_t* other, int n, int n_stack,
                               int code, double param, double* out);

/* velto_behavior_stats_cov on a network given by its n_ties ordered ties
 * tails[e] -> heads[e] (0-based; self-ties and repeats ignored), with the
 * same values, for up to 2^30 actors. Statuses: 1 a null array, n_vectors
 * or n_stats < 1; 2 n outside 1..2^30, n_ties < 0 or an actor outside
 * 0..n-1. Cost: O(n + ties log(max degree)) once, then O(n + ties) per
 * vector and statistic, O(n + ties) memory. */
velto_status velto_behavior_stats_edges(const int32_t* tails, const int32_t* heads,
                                        int64_t n_ties, const int32_t* behavior, int n,
                                        int n_vectors, int n_stats, const int32_t* stat_codes,
                                        const int32_t* present, double center, double range,
                                        double sim_mean, const double* stat_cov, double* out);

/* velto_cross_stats on networks given by their ordered ties (0-based;
 * self-ties and repeats ignored), with the same values: network t of the
 * stack is the stack_counts[t] ties that follow those of networks 0..t-1 in
 * stack_tails and stack_heads; O is other_count ties. Statuses: 1 a null
 * array; 2 n outside 1..2^30, n_stack < 1, a negative count or an actor
 * outside 0..n-1; 5 code outside 33..37. Cost per network: O(n + ties log
 * n) for codes 33 to 35, O(n + sum over its ties of the two lists merged)
 * for 36 and 37; O(n + ties) memory. */
velto_status velto_cross_stats_edges(const int32_t* stack_tails, const int32_t* stack_heads,
                                     const int64_t* stack_counts, int n_stack,
                                     const int32_t* other_tails, const int32_t* other_heads,
                                     int64_t other_count, int n, int code, double param,
                                     double* out);

/* ---- Samplers that can be stopped --------------------------------------- */

/* A host's poll: called on the thread that called the sampler, and only
 * there, about every 40 ms while the chains or runs proceed, with the number
 * of chains or runs finished and their total. A non-zero return stops every
 * chain or run within a few milliseconds; the sampler then returns
 * VELTO_CANCELLED and its outputs must be discarded. The poll must return
 * normally (no exception, no long jump). */
typedef struct velto_poll_hook {
  int (*poll)(void* context, int64_t done, int64_t total);
  void* context;
} velto_poll_hook;

/* The samplers above with a poll hook (null: no polling). With a hook whose
 * poll always returns 0 they write exactly what the plain functions write and
 * return the same statuses. */
velto_status velto_ergm_tnt_sample_cpu_polled(const velto_ergm_tnt_config* config,
                                              const velto_ergm_tnt_output* out,
                                              const velto_poll_hook* hook);
velto_status velto_alaam_gibbs_cpu_polled(const uint8_t* adj, int n, int directed,
                                          const uint8_t* y0, const float* x_cov, int p,
                                          double density, double contagion, const float* beta,
                                          int n_chains, uint64_t seed, int n_sweeps,
                                          uint8_t* y_ends, double* stats,
                                          const velto_poll_hook* hook);
velto_status velto_alaam_gibbs_sample_cpu_polled(const uint8_t* adj, int n, int directed,
                                                 const uint8_t* y0, const float* x_cov, int p,
                                                 double density, double contagion,
                                                 const float* beta, int n_chains, uint64_t seed,
                                                 int burnin, int interval, int samples,
                                                 uint8_t* y_ends, double* stats,
                                                 const velto_poll_hook* hook);
velto_status velto_saom_simulate_period_cpu_polled(const velto_saom_period_model* model,
                                                   velto_saom_period_output* out,
                                                   const velto_poll_hook* hook);
velto_status velto_saom_simulate_period_ext_cpu_polled(const velto_saom_period_model* model,
                                                       const velto_saom_period_extension* ext,
                                                       velto_saom_period_output* out,
                                                       const velto_poll_hook* hook);
velto_status velto_saom_simulate_multi_cpu_polled(const velto_saom_multi_model* model,
                                                  velto_saom_multi_output* out,
                                                  const velto_poll_hook* hook);

/* ---- Blocks of chains and runs ------------------------------------------ */

/* The samplers above for a contiguous block of the chains or runs of a larger
 * call, so that the block can run in another process or on another machine.
 * Chain or run k of the block (k = 0 .. count - 1, count being the record's
 * or argument's chain or run count) draws the random stream of chain or run
 * first + k of the whole call, while its inputs (the per-run rows of rates
 * and parameters) and outputs sit at position k, laid out exactly as in the
 * sampler without a block. A block's outputs therefore equal, bit for bit,
 * the slots first .. first + count - 1 of the whole call with the same seed;
 * a first index of 0 is the sampler itself. Each takes the poll hook of the
 * *_polled samplers (null: no polling), and the period block the optional
 * extension of velto_saom_simulate_period_ext_cpu (null: none). Statuses,
 * costs and memory are those of the sampler, plus status 2 when first < 0 or
 * first + count - 1 exceeds INT32_MAX (checked with the counts, before
 * anything is written). */
velto_status velto_ergm_tnt_sample_block_cpu(const velto_ergm_tnt_config* config,
                                             const velto_ergm_tnt_output* out,
                                             int32_t first_chain, const velto_poll_hook* hook);
velto_status velto_alaam_gibbs_block_cpu(const uint8_t* adj, int n, int directed,
                                         const uint8_t* y0, const float* x_cov, int p,
                                         double density, double contagion, const float* beta,
                                         int n_chains, uint64_t seed, int n_sweeps,
                                         uint8_t* y_ends, double* stats, int32_t first_chain,
                                         const velto_poll_hook* hook);
velto_status velto_alaam_gibbs_sample_block_cpu(const uint8_t* adj, int n, int directed,
                                                const uint8_t* y0, const float* x_cov, int p,
                                                double density, double contagion,
                                                const float* beta, int n_chains, uint64_t seed,
                                                int burnin, int interval, int samples,
                                                uint8_t* y_ends, double* stats,
                                                int32_t first_chain, const velto_poll_hook* hook);

/* The ALAAM routines on a network given by its ties instead of n*n bytes,
 * for networks of up to 2^30 actors in O(n + ties) memory: n_ties ties
 * tails[e] -> heads[e] (0-based; undirected ties in either direction, or
 * both; self-ties and repeats ignored). tails and heads must be non-null,
 * also when n_ties = 0. The results equal those of the byte-matrix routines
 * on the same network, draw for draw.
 *
 * Exposure: con_out[i] counts the adopters i has ties to, con_in[i] those
 * with ties to i (equal when undirected). Statuses: 1 a null pointer; 2 n
 * outside 1..2^30, n_ties < 0 or an actor outside 0..n-1. Cost: O(n +
 * ties log(max degree)) time and O(n + ties) memory. */
velto_status velto_alaam_exposure_edges(const int32_t* tails, const int32_t* heads,
                                        int64_t n_ties, int n, int directed, const uint8_t* y,
                                        double* con_out, double* con_in);

/* velto_alaam_gibbs_block_cpu on a tie list, with the same draws. Statuses:
 * those of velto_alaam_gibbs_block_cpu, with 1 also for null tails or heads
 * and 2 also for n_ties < 0 or an actor outside 0..n-1, and n up to 2^30.
 * Cost: O(n + ties log(max degree)) to index the network, then as the byte
 * routine (bit rows are chosen only where they are smaller than the
 * lists). */
velto_status velto_alaam_gibbs_edges_cpu(const int32_t* tails, const int32_t* heads,
                                         int64_t n_ties, int n, int directed, const uint8_t* y0,
                                         const float* x_cov, int p, double density,
                                         double contagion, const float* beta, int n_chains,
                                         uint64_t seed, int n_sweeps, uint8_t* y_ends,
                                         double* stats, int32_t first_chain,
                                         const velto_poll_hook* hook);

/* velto_alaam_gibbs_sample_block_cpu on a tie list, with the same draws and
 * the statuses of velto_alaam_gibbs_edges_cpu. */
velto_status velto_alaam_gibbs_sample_edges_cpu(const int32_t* tails, const int32_t* heads,
                                                int64_t n_ties, int n, int directed,
                                                const uint8_t* y0, const float* x_cov, int p,
                                                double density, double contagion,
                                                const float* beta, int n_chains, uint64_t seed,
                                                int burnin, int interval, int samples,
                                                uint8_t* y_ends, double* stats,
                                                int32_t first_chain, const velto_poll_hook* hook);

velto_status velto_saom_simulate_period_block_cpu(const velto_saom_period_model* model,
                                                  const velto_saom_period_extension* ext,
                                                  velto_saom_period_output* out,
                                                  int32_t first_run, const velto_poll_hook* hook);
velto_status velto_saom_simulate_multi_block_cpu(const velto_saom_multi_model* model,
                                                 velto_saom_multi_output* out,
                                                 int32_t first_run, const velto_poll_hook* hook);

/* velto_ergm_tnt_sample_block_cpu with a start network per chain: chain c
 * (c = 0 .. n_chains - 1) starts from the n*n bytes at starts + c*n*n
 * instead of config->adjacency (not read) and draws the stream of chain
 * first_chain + c, so it equals chain first_chain + c of the block sampler
 * started there. config->init_stats must be null (each chain counts its own
 * start's statistics). Chains run in parallel on the threads; outputs are
 * the same for any thread count. Statuses are the block sampler's, plus 1
 * when starts is null; on failure or cancellation the outputs are to be
 * discarded. */
velto_status velto_ergm_tnt_sample_starts_cpu(const velto_ergm_tnt_config* config,
                                              const uint8_t* starts,
                                              const velto_ergm_tnt_output* out,
                                              int32_t first_chain, const velto_poll_hook* hook);

/* velto_network_stats with a poll hook, polled between effects and between
 * rows of the shared-partner counts (done and total count both). */
velto_status velto_network_stats_polled(const uint8_t* adj, int n_actors, int n_effects,
                                        const int32_t* effect_code, const double* effect_param,
                                        const double* effect_param2, const double* effect_cov,
                                        const uint8_t* stat_skip, const int32_t* effect_on_behavior,
                                        const double* stat_actor_values, const int32_t* stat_int_a,
                                        const int32_t* stat_int_b, const double* effect_table,
                                        int undirected, double* out, const velto_poll_hook* hook);

/* What the method of moments compares for J runs of the multi-network
 * simulation: distance[r*I + k], the ties of network k that differ between
 * `start` (I*n*n bytes, network k from k*n*n) and run r's final networks
 * (`finals`, laid out as velto_saom_multi_output.final_nets), and
 * stats[r*H + e], the statistic of effect e on its network at the end of run
 * r: velto_network_stats for codes other than 33..37 (with effect_param,
 * effect_param2, one row of n values of effect_cov and one of n + 1 of
 * effect_table, each optional and 0 when null), velto_cross_stats of the
 * effect's other network in `start` for codes 33..37. Each run writes only
 * its slots, so the results do not depend on the thread count; `hook` may be
 * null. Statuses: 1 a required pointer null; 2 n outside 1..8192, I outside
 * 1..4, H < 0, J < 1, an effect_net outside 0..I-1 or an effect_other_net
 * outside 0..I-1 for codes 33..37; 5 a statistic refused its input;
 * VELTO_CANCELLED when the host stopped it (outputs must then be discarded).
 * Cost: J * I * n^2 plus J times the statistics' own cost, spread over the
 * threads; memory O(H * n) doubles. */
velto_status velto_saom_multi_run_stats(int32_t n_actors, int32_t n_networks, int32_t n_effects,
                                        int32_t n_runs, const uint8_t* start,
                                        const uint8_t* finals, const int32_t* effect_code,
                                        const int32_t* effect_net, const int32_t* effect_other_net,
                                        const double* effect_param, const double* effect_param2,
                                        const double* effect_cov, const double* effect_table,
                                        const int32_t* undirected, double* distance,
                                        double* stats, const velto_poll_hook* hook);

/* ---- Actor-oriented models: creation and endowment statistics ---------- */

/* The statistics by which the method of moments fits creation and endowment
 * effects (Snijders, van de Bunt and Steglich 2010): with c_ij the
 * contribution of tie i->j to ego i's statistic of the effect in the start
 * network x0 (the change contribution of creating i->j in x0, or minus that
 * of dissolving it when x0 has the tie), a creation effect's statistic sums
 * c_ij over the ties of an end network that x0 lacks (ties created), an
 * endowment effect's over the ties of x0 still present at the end (ties
 * kept). start: n*n bytes (diagonal ignored); ends: n_nets stacked n*n byte
 * matrices; effect arrays as in velto_saom_period_model (effect_cov K rows
 * of n actor values, effect_table K rows of n + 1; null: zeros); out:
 * n_nets*K doubles, network g's at g*K, 0 for effects of other kinds and
 * for interactions (code 32).
 * Statuses (nothing written): 1 start, ends, effect_code, effect_kind or out
 * null; 2 n outside 1..8192, n_nets or n_effects < 1. A failed allocation
 * throws std::bad_alloc.
 * Cost: O(n^2) per creation or endowment effect and network, once O(n^2)
 * per such effect (O(n^3) for codes 5, 29, 30) for the contributions, which
 * take n*n doubles each. */
velto_status velto_saom_kind_stats(const uint8_t* start, const uint8_t* ends, int n, int n_nets,
                                   int n_effects, const int32_t* effect_code,
                                   const int32_t* effect_kind, const double* effect_param,
                                   const double* effect_param2, const double* effect_cov,
                                   const double* effect_table, double* out);

/* velto_saom_simulate_period_block_cpu that also writes, when moment_stats is
 * not null, the J*K statistics the method of moments compares with the
 * observed ones: for the creation and endowment effects of codes 0..31 the
 * statistic of velto_saom_kind_stats between the start network (start_rows,
 * else net_rows) and the run's final network (after the end reset, before
 * the statistics masks), for every other effect the statistic of `stats`
 * (computed even when out->stats is null; with distance_rows, only the tie
 * variables it flags count, as in velto_saom_kind_stats_masked). The other
 * outputs, statuses and
 * random streams are those of velto_saom_simulate_period_block_cpu, with
 * two differences that estimation needs: the score of rate effect m adds
 * ego's value before the ministep's change (the state in which ego was
 * chosen, as in the likelihood's score), and an interaction (code 32) has
 * as statistic the sum over the ties i -> j of the final network (masked and
 * forced as `stats` reads it) of the product of its components'
 * contributions (ego-level and dyadic components, whose contribution does
 * not depend on the tie itself). Extra cost: the contributions of
 * velto_saom_kind_stats once per call, O(n^2) per run and creation or
 * endowment effect; with interactions one evaluation of every actor's
 * alternatives per run. */
velto_status velto_saom_simulate_period_moments_cpu(const velto_saom_period_model* model,
                                                    const velto_saom_period_extension* ext,
                                                    velto_saom_period_output* out,
                                                    int32_t first_run,
                                                    const velto_poll_hook* hook,
                                                    double* moment_stats);

/* velto_saom_kind_stats counting only the tie variables flagged in `counted`
 * (n*n bytes, non-zero = counted; null = every pair, as there): the sums of
 * the start network's tie contributions run over the ties created (creation)
 * or kept (endowment) on those tie variables alone. A fit with missing tie
 * variables, structural ties or composition change flags the variables
 * observed at both ends of the period, not structural, between actors
 * present at both ends; the moments routine masks its runs' statistics by
 * the record's distance_rows in the same way. Statuses as there. */
velto_status velto_saom_kind_stats_masked(const uint8_t* start, const uint8_t* ends, int n,
                                          int n_nets, int n_effects, const int32_t* effect_code,
                                          const int32_t* effect_kind, const double* effect_param,
                                          const double* effect_param2, const double* effect_cov,
                                          const double* effect_table, const uint8_t* counted,
                                          double* out);
/* ---- ALAAM with a chosen set of effects --------------------------------- */

/* Effects of velto_alaam_model (y = outcome, A = ties, no self-ties):
 * 0 density        sum_i y_i
 * 1 ego covariate  sum_i y_i x_i
 * 2 alter cov.     sum_i y_i sum_j A_ij x_j
 * 3 activity       sum_i y_i deg_i (out-degree when directed)
 * 4 contagion      pairs i<j (ordered pairs when directed) with A_ij y_i y_j
 * 5 indirect       two-paths i-j-k, i != k, with y_i y_k = 1 (middle free);
 *                  unordered ends when undirected, i->j->k when directed
 * 6 closed         undirected: triangles of three adopters; directed:
 *                  transitive triads i->j, j->k, i->k of three adopters
 * 7 sender         sum_i y_i outdeg_i (directed)
 * 8 receiver       sum_i y_i indeg_i (directed)
 * 9 reciprocal     pairs i<j with A_ij A_ji y_i y_j (directed)
 * 10 ego x alter    sum_i y_i x_i sum_j A_ij x_j (out-neighbours when
 *                  directed): the ego covariate times the alter sum */
enum {
  VELTO_ALAAM_DENSITY = 0,
  VELTO_ALAAM_EGO_X = 1,
  VELTO_ALAAM_ALTER_X = 2,
  VELTO_ALAAM_ACTIVITY = 3,
  VELTO_ALAAM_CONTAGION = 4,
  VELTO_ALAAM_INDIRECT = 5,
  VELTO_ALAAM_CLOSED = 6,
  VELTO_ALAAM_SENDER = 7,
  VELTO_ALAAM_RECEIVER = 8,
  VELTO_ALAAM_RECIPROCAL = 9,
  VELTO_ALAAM_EGO_ALTER_X = 10,
  VELTO_ALAAM_EFFECT_COUNT = 11
};

/* An ALAAM: the network (n*n bytes, non-zero = tie, the diagonal ignored;
 * when undirected i and j are tied if either byte is non-zero), K effect
 * codes and, for the covariate effects, their actor values: effect k reads
 * covariates[k*n .. k*n+n-1] (covariates may be null when no effect is a
 * covariate effect). When adj is null the network is given by its n_ties
 * ties tails[e] -> heads[e] instead (0-based actors; undirected ties in
 * either direction; self-ties and repeats ignored; both arrays non-null,
 * also when n_ties = 0), on up to 2^30 actors, without any n*n structure:
 * status 1 for a null array, 2 for n outside 1..2^30, n_ties < 0 or an
 * actor outside 0..n-1. */
typedef struct velto_alaam_model {
  const uint8_t* adj;
  int32_t n;
  int32_t directed;
  int32_t n_effects;
  const int32_t* effects;
  const double* covariates;
  const int32_t* tails;
  const int32_t* heads;
  int64_t n_ties;
} velto_alaam_model;

/* Statistics of the outcome y (n bytes, non-zero = 1) into stats (K values)
 * and, when change is not null, the change statistics
 * change[i*K + k] = stat_k(y with y_i = 1) - stat_k(y with y_i = 0).
 * Statuses: 1 model, its arrays, y or stats null (covariates only when
 * needed); 2 n outside 1..65535 (1..2^30 for a tie list) or K < 1; 5 an unknown effect code or a
 * directed-only effect on an undirected model. Cost: O(n^2) to read the
 * network, O(n*K + ties) and O(sum over adopters of squared degree) for
 * closed contagion. */
velto_status velto_alaam_model_stats(const velto_alaam_model* model, const uint8_t* y,
                                     double* stats, double* change);

/* Gibbs chains of the ALAAM `model` at parameters theta (K doubles): chain c
 * starts from y0[c*n ..], updates in turn every actor i with free[i] != 0
 * (every actor when free is null) from its logistic full conditional
 * (logit = sum_k theta_k change_k(i)), for burnin + samples*interval sweeps,
 * and after sweeps burnin + s*interval (s = 1..samples) writes its K
 * statistics at stats[(c*samples + s-1)*K]; y_ends gets its final outcomes
 * at c*n. Update s*n + i draws word 0 of the Philox block (low w, first_chain
 * + c, high w, 0), w = s*n + i, keyed by seed: results do not depend on the
 * number of threads. Statuses: those of velto_alaam_model_stats, plus 1 y0,
 * y_ends, stats or theta null; 2 n_chains < 1, burnin < 0, interval < 1,
 * samples < 1 or more than INT32_MAX sweeps; 6 cancelled through the hook.
 * Cost: O(n^2 + ties) once, then per update O(K + degree) (closed
 * contagion: O(sum of the degrees of the adopting neighbours)) and per
 * changed outcome O(degree); one OpenMP region, chains shared out
 * dynamically one at a time. */
velto_status velto_alaam_model_sample_cpu(const velto_alaam_model* model, const double* theta,
                                          const uint8_t* y0, const uint8_t* free, int n_chains,
                                          uint64_t seed, int burnin, int interval, int samples,
                                          uint8_t* y_ends, double* stats, int32_t first_chain,
                                          const velto_poll_hook* hook);

/* Settings of the approximate exchange algorithm (K parameters). */
typedef struct velto_alaam_exchange {
  const double* prior_mean;     /* K: independent normal priors */
  const double* prior_sd;       /* K, positive */
  const double* proposal_chol;  /* K*K row-major lower Cholesky factor of the
                                   random-walk proposal covariance */
  const double* theta0;         /* n_chains*K starting parameters */
  const uint8_t* missing;       /* n bytes, non-zero = outcome unobserved and
                                   imputed within the chain; null: none */
  int32_t n_chains;
  int32_t iterations;           /* recorded iterations per chain */
  int32_t aux_sweeps;           /* Gibbs sweeps of each auxiliary outcome */
} velto_alaam_exchange;

/* Bayesian ALAAM by the approximate exchange algorithm: chain c repeats
 * `iterations` times (1) when outcomes are missing, one Gibbs sweep over
 * the missing actors at the current theta (Philox words (low w, c, high w,
 * 2), w = t*n + i); (2) a proposal theta' = theta + L z, z standard normal
 * by Box-Muller from the blocks (low t, c, high t, 3 + 256 b); (3) an
 * auxiliary outcome at theta' by aux_sweeps Gibbs sweeps from the chain's
 * current outcome (words (low w, c, high w, 1), w = (t*aux_sweeps + s)*n +
 * i); (4) acceptance with probability min(1, exp((theta' - theta)'(s(y) -
 * s(y'))) times the prior ratio) (uniform from block (low t, c, high t, 4)).
 * Writes draws[(c*iterations + t)*K + k], the accepted count per chain
 * (n_chains doubles) and each chain's final outcome with its imputations
 * (y_ends, n_chains*n). y: n_chains*n bytes, chain c's outcome at c*n
 * (its missing entries are the chain's first imputation). Results do not depend on the number of threads. Statuses:
 * those of velto_alaam_model_stats, plus 1 a null array; 2 n_chains,
 * iterations or aux_sweeps < 1; 6 cancelled. Cost: per iteration the
 * sampler's cost of aux_sweeps + 1 sweeps. */
velto_status velto_alaam_exchange_cpu(const velto_alaam_model* model, const uint8_t* y,
                                      const velto_alaam_exchange* settings, uint64_t seed,
                                      double* draws, double* accepted, uint8_t* y_ends,
                                      const velto_poll_hook* hook);

#ifdef __cplusplus
}
#endif

#endif /* VELTO_NATIVE_H */

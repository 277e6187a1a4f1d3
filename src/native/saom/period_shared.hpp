// Read-only data of one period-simulation call, prepared by the driver and
// shared by every run of the kernel. Internal to the engine.
#ifndef VELTO_SAOM_PERIOD_SHARED_HPP
#define VELTO_SAOM_PERIOD_SHARED_HPP

#include <cstdint>
#include <vector>

#include "core/philox.hpp"
#include "core/visibility.hpp"
#include "core/worker_region.hpp"
#include "velto_native.h"


namespace velto {

class StartTieContributions;

struct PeriodShared {
  int n = 0, K = 0, J = 0, L = 0, M = 0, A = 0;
  int first_run = 0;  // stream index of the call's run 0

  // n*n byte matrices. A null mask stands for the default "every pair i != j".
  const uint8_t* xref = nullptr;
  const uint8_t* xstart = nullptr;
  const uint8_t* distance_mask = nullptr;
  const uint8_t* permitted = nullptr;
  const uint8_t* stat_mask = nullptr;
  const uint8_t* stat_forced = nullptr;  // null: nothing forced

  double rho = 1.0, rho_b = 0.0;
  std::vector<double> theta, beta, alpha;

  // Network effects (K each; tables K*(n+1), actor values K*n).
  const int32_t* code = nullptr;
  const int32_t* kind = nullptr;
  const int32_t* on_behavior = nullptr;
  const int32_t* inter_first = nullptr;
  const int32_t* inter_second = nullptr;
  const int32_t* inter_third = nullptr;
  std::vector<double> p1, p2, tables, actor_values, stat_actor_values;

  // Dyadic covariates: D n*n matrices (single precision, as the effects read
  // them); effect e reads matrix dyad_index[e] when that is 0..D-1.
  int D = 0;
  const int32_t* dyad_index = nullptr;
  std::vector<float> dyad_cov;

  // Rate effects (M each; covariates M*n).
  const int32_t* rate_type = nullptr;
  std::vector<double> rate_cov;
  // With a behaviour: which rate effects act on the behaviour rate (M flags)
  // and whether behaviour ministeps happen under actor-dependent rates.
  std::vector<uint8_t> rate_on_behavior;
  bool rate_behavior = false;
  // Whether the sums of the actors' rates are kept as running sums between
  // exact recounts (see PeriodRun::rate_sums_for_pass); false: recounted in
  // list order at every ministep.
  bool running_rate_sums = false;

  // Behaviour.
  std::vector<int32_t> behavior_code;  // L codes; those the entry point does not know read -1
  std::vector<double> behavior_cov;    // L*n covariate values (code 7)
  std::vector<int32_t> zstart, behavior_counted;
  int32_t zmin = 0, zmax = 0;
  double center = 0.0, range = 0.0, sim_mean = 0.0;

  // Further behaviours (behaviour b >= 1 is more[b - 1]; empty: at most
  // one behaviour), which behaviour each behaviour effect belongs to and
  // which behaviour its covariate reads (-1: behavior_cov), and the sum of
  // their rates. With them, the final statistics read each network effect's
  // actor values from stat_effect_values (K*n: for an effect on behaviour b,
  // b's start values centred) with the behaviour flags of no_behavior.
  struct MoreBehavior {
    std::vector<int32_t> zstart, counted;
    int32_t zmin = 0, zmax = 0;
    double center = 0.0, range = 1.0, sim_mean = 0.0, rho = 0.0;
  };
  std::vector<MoreBehavior> more;
  std::vector<int32_t> effect_behavior, cov_behavior;
  std::vector<double> stat_effect_values;
  std::vector<int32_t> no_behavior;
  double rho_more = 0.0;
  const velto_saom_behavior_set* more_out = nullptr;  // their output arrays

  std::vector<int32_t> active;     // the first A entries can be chosen
  std::vector<uint8_t> end_reset;  // n flags
  bool has_end_reset = false;

  // Composition change: whether actors join or leave, and the events in
  // time order (actor, join or leave).
  bool composition = false;
  std::vector<double> event_time;
  std::vector<int32_t> event_actor;
  std::vector<uint8_t> event_join;

  bool undirected = false, conditional = false;
  // The outputs estimation reads (set by the moments entry point): the rate
  // score at ego's state before its change, as the likelihood's score is,
  // and the statistics of interaction effects. The other entry points keep
  // the score after the change and leave interactions at 0.
  bool estimation = false;
  int32_t max_outdegree = 0, target_distance = 0;
  int32_t max_ministeps = 0;  // positive: a run ends after this many ministeps
  PhiloxKey key{};

  uint32_t ego_tables = 0;  // the ego_table flags the network effects read

  // Pieces of the input record handed to the final statistics.
  const velto_saom_period_model* model = nullptr;

  // Null unless the method-of-moments statistics are asked for: J*K of them,
  // and the start network's tie contributions of the creation and endowment
  // effects (null when there are none).
  double* moment_stats = nullptr;
  const StartTieContributions* start_ties = nullptr;
};

// Simulates the runs [first, first + count) and writes their slots of `out`,
// checking `region` for a stop before each run. Throws std::bad_alloc when
// its buffers cannot be allocated.
VELTO_INTERNAL void simulate_period_runs(const PeriodShared& shared, int first, int count,
                                         velto_saom_period_output& out, WorkerRegion& region);

}  // namespace velto

#endif

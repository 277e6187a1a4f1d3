// Tie contributions of a start network and the creation and endowment
// statistics of end networks.
#include "saom/tie_contributions.hpp"

#include <algorithm>
#include <cstddef>

#include "saom/ministep_state.hpp"
#include "velto_native.h"

namespace velto {

// Evaluates every fitted effect once on the start network, then reduces each end network to sums
// over the stored results. The constructor works ego by ego and keeps the signed contributions
// next to a 0/1 copy of the start network. statistics only reads these, so one object serves a
// whole batch of end networks. It writes just the fitted effects' entries, which is why the C
// entry point clears the output first. The unmasked entry point is the masked one with a null
// mask.
StartTieContributions::StartTieContributions(const uint8_t* x0, int n, int K,
                                             const NetworkEffectData* effects,
                                             const int32_t* kinds)
    : n_(n) {
  uint32_t tables = 0;
  for (int e = 0; e < K; ++e) {
    if (!fitted_by_tie_changes(effects[e].code, kinds[e])) continue;
    fitted_.push_back(e);
    kinds_.push_back(kinds[e]);
    // The union over the fitted effects, so that one fill per ego serves them all.
    tables |= ego_tables_of(effects[e].code);
  }
  // start_ and values_ then stay empty; statistics loops over fitted_ and so reads neither.
  if (fitted_.empty()) return;
  const size_t nn = static_cast<size_t>(n) * n;
  start_.resize(nn);
  // Any non-zero byte becomes 1, since these values are added up as degrees and compared with 0 or
  // 1 in statistics.
  for (size_t k = 0; k < nn; ++k) start_[k] = x0[k] != 0;
  for (int i = 0; i < n; ++i) start_[static_cast<size_t>(i) * n + i] = 0;
  std::vector<uint8_t> xt(nn);
  std::vector<int32_t> indeg(n), outdeg(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const uint8_t v = start_[static_cast<size_t>(i) * n + j];
      // Row i of the transpose is column i of start_, which lets ego's in-ties be passed below as
      // one contiguous row.
      xt[static_cast<size_t>(j) * n + i] = v;
      outdeg[i] += v;
      indeg[j] += v;
    }
  values_.assign(fitted_.size() * nn, 0.0);
  EgoTables ego_tables(n);
  std::vector<double> sign(n), column(n);
  const std::vector<uint8_t> live(n, 1);
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = start_.data() + static_cast<size_t>(i) * n;
    tie_signs(row, n, sign.data());
    ego_tables.fill(tables, start_.data(), xt.data(), n, i);
    EgoColumns view;
    view.n = n;
    view.ego = i;
    view.sign = sign.data();
    view.x = start_.data();
    view.row = row;
    view.column = xt.data() + static_cast<size_t>(i) * n;
    view.indeg = indeg.data();
    view.outdeg = outdeg.data();
    view.live = live.data();
    ego_tables.attach(view);
    for (size_t f = 0; f < fitted_.size(); ++f) {
      network_effect_column(effects[fitted_[f]], view, column.data());
      // Effect f owns block f of n*n values and ego i row i within it: with n = 4, f = 1 and i = 2
      // the row begins at 16 + 8 = 24. A diagonal byte set in an end network passes the creation
      // test, because start_ is 0 there, but adds only the 0 stored here.
      double* c = values_.data() + f * nn + static_cast<size_t>(i) * n;
      // The change of creating the tie, or minus that of dissolving it.
      for (int j = 0; j < n; ++j) c[j] = j == i ? 0.0 : sign[j] * column[j];
    }
  }
}

void StartTieContributions::statistics(const uint8_t* x1, double* out,
                                       const uint8_t* counted) const {
  const size_t nn = static_cast<size_t>(n_) * n_;
  for (size_t f = 0; f < fitted_.size(); ++f) {
    // A tie in x1 counts as created if its start byte is 0 and as kept if it is 1; ties that x1
    // lacks enter neither sum.
    const uint8_t was = kinds_[f] == endowment ? 1 : 0;
    const double* c = values_.data() + f * nn;
    double sum = 0.0;
    if (counted) {
      for (size_t k = 0; k < nn; ++k)
        if (x1[k] != 0 && start_[k] == was && counted[k] != 0) sum += c[k];
    } else {
      for (size_t k = 0; k < nn; ++k)
        if (x1[k] != 0 && start_[k] == was) sum += c[k];
    }
    // fitted_ holds positions in the caller's effect list: if effects 0 and 2 of three are fitted,
    // the second sum goes to out[2].
    out[fitted_[f]] = sum;
  }
}

}  // namespace velto

extern "C" velto_status velto_saom_kind_stats(const uint8_t* start, const uint8_t* ends, int n,
                                              int n_nets, int n_effects,
                                              const int32_t* effect_code,
                                              const int32_t* effect_kind,
                                              const double* effect_param,
                                              const double* effect_param2,
                                              const double* effect_cov,
                                              const double* effect_table, double* out) {
  return velto_saom_kind_stats_masked(start, ends, n, n_nets, n_effects, effect_code, effect_kind,
                                      effect_param, effect_param2, effect_cov, effect_table,
                                      nullptr, out);
}

extern "C" velto_status velto_saom_kind_stats_masked(
    const uint8_t* start, const uint8_t* ends, int n, int n_nets, int n_effects,
    const int32_t* effect_code, const int32_t* effect_kind, const double* effect_param,
    const double* effect_param2, const double* effect_cov, const double* effect_table,
    const uint8_t* counted, double* out) {
  if (!start || !ends || !effect_code || !effect_kind || !out) return VELTO_ERR_ARG;
  if (n < 1 || n > 8192 || n_nets < 1 || n_effects < 1) return VELTO_ERR_RANGE;
  const size_t un = static_cast<size_t>(n), K = static_cast<size_t>(n_effects);
  // Absent arrays read as zeros (n + 1 of them serve as a table row).
  const std::vector<double> zeros(un + 1, 0.0);
  std::vector<velto::NetworkEffectData> effects(K);
  for (size_t e = 0; e < K; ++e) {
    velto::NetworkEffectData& f = effects[e];
    f.code = effect_code[e];
    f.values = effect_cov ? effect_cov + e * un : zeros.data();
    f.p1 = effect_param ? effect_param[e] : 0.0;
    f.p2 = effect_param2 ? effect_param2[e] : 0.0;
    f.table = effect_table ? effect_table + e * (un + 1) : zeros.data();
  }
  const velto::StartTieContributions contributions(start, n, n_effects, effects.data(),
                                                   effect_kind);
  // Effects that are not fitted keep this 0. Network g owns the K entries from out + g * K.
  std::fill(out, out + K * static_cast<size_t>(n_nets), 0.0);
  for (int g = 0; g < n_nets; ++g)
    contributions.statistics(ends + static_cast<size_t>(g) * un * un, out + g * K, counted);
  return VELTO_OK;
}

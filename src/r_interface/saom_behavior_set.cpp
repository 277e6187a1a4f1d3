// Conversion of the further behaviours of a period simulation.
#include "saom_behavior_set.hpp"

#include <stdexcept>

#include "conversions.hpp"
#include "saom_conversions.hpp"

namespace velto_r {

// Reads the parts by name and copies them, so the result no longer depends on the R list. The
// number of behaviours comes from the length of `rates`, which is why that part is read first: the
// other lengths are checked against it.
MoreBehaviors more_behaviors_of(SEXP value, int n, int L) {
  const cpp11::list parts(value);
  auto ints = [&](const char* name, int64_t count) {
    return int_copy(name, cpp11::integers(parts[name]), count, "behaviours");
  };
  auto doubles = [&](const char* name, int64_t count) {
    return double_copy(name, cpp11::doubles(parts[name]), count, "behaviours");
  };
  MoreBehaviors more;
  const cpp11::doubles rates(parts["rates"]);
  more.n_more = static_cast<int>(rates.size());
  if (more.n_more < 1 || more.n_more > 3)
    throw std::invalid_argument("'behaviors' must describe 1 to 3 further behaviours");
  const int64_t B1 = more.n_more;
  // These two have one entry per behaviour effect, whereas `start` and `counted` have one per
  // behaviour and actor: 2 behaviours and 50 actors need 100 values.
  more.effect_behavior = ints("effect_behavior", L);
  more.cov_behavior = ints("cov_behavior", L);
  more.start = ints("start", element_count({B1, n}));
  more.counted = ints("counted", element_count({B1, n}));
  more.min = ints("min", B1);
  more.max = ints("max", B1);
  more.rates = doubles("rates", B1);
  more.center = doubles("center", B1);
  more.range = doubles("range", B1);
  more.sim_mean = doubles("sim_mean", B1);
  return more;
}

// Sizes the outputs in `out` and returns a record that points into both arguments. Neither may be
// destroyed or resized while the record is in use. With 10 runs, 2 behaviours and 50 actors,
// `distance` gets 20 entries and `end` 1000.
velto_saom_behavior_set behavior_set_record(const MoreBehaviors& more, int runs, int n,
                                            MoreBehaviorOutputs& out) {
  const int64_t B1 = more.n_more;
  out.distance.assign(static_cast<size_t>(element_count({runs, B1})), 0);
  out.rate_scores.assign(static_cast<size_t>(element_count({runs, B1})), 0.0f);
  out.end.assign(static_cast<size_t>(element_count({runs, B1, n})), 0);
  velto_saom_behavior_set set{};
  set.version = VELTO_ABI_VERSION;
  set.n_more = more.n_more;
  set.effect_behavior = more.effect_behavior.data();
  set.cov_behavior = more.cov_behavior.data();
  set.start = more.start.data();
  set.distance_actors = more.counted.data();
  set.rates = more.rates.data();
  set.min = more.min.data();
  set.max = more.max.data();
  set.center = more.center.data();
  set.range = more.range.data();
  set.sim_mean = more.sim_mean.data();
  set.distance = out.distance.data();
  set.rate_scores = out.rate_scores.data();
  set.end = out.end.data();
  return set;
}

}  // namespace velto_r

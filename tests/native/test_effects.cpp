// The effect home: column and scalar forms agree bit for bit, the later
// behaviour effects change their statistics exactly, and the catalogue maps
// every name to a code the engine evaluates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "effects/behavior_effects.hpp"
#include "effects/cross_effects.hpp"
#include "effects/network_effects.hpp"
#include "saom/ministep_state.hpp"
#include "velto_native.h"

namespace {

using namespace velto;
using Bytes = std::vector<uint8_t>;

// The diagonal test comes first and short-circuits, so no self-tie is made and no random number is
// spent on the diagonal. Adding a draw there would shift all later networks made from the same
// generator.
Bytes random_network(std::mt19937& rng, int n, double density) {
  Bytes x(static_cast<size_t>(n) * n, 0);
  std::bernoulli_distribution tie(density);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) x[a * n + b] = a != b && tie(rng);
  return x;
}

// Row b of the result is column b of x, which lets a column be read as one contiguous run.
Bytes transpose(const Bytes& x, int n) {
  Bytes t(x.size());
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) t[b * n + a] = x[a * n + b];
  return t;
}

// Stricter than ==: 0.0 and -0.0 count as different, while two NaNs with the same bits count as
// equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every network code's column, from ego tables counted with and without a
// transpose, equals network_effect_change at every live alternative.
TEST(Effects, ColumnFormEqualsScalarFormForEveryNetworkCode) {
  std::mt19937 rng(31);
  const int n = 13;
  for (double density : {0.15, 0.4}) {
    const Bytes x = random_network(rng, n, density);
    const Bytes xt = transpose(x, n);
    // In-degrees are column sums and out-degrees row sums of the same matrix; they have to match
    // x, since both forms read them.
    std::vector<int32_t> indeg(n, 0), outdeg(n, 0);
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        indeg[b] += x[a * n + b];
        outdeg[a] += x[a * n + b];
      }
    // The table has n + 1 entries, one for each count from 0 to n.
    std::vector<double> values(n), table(n + 1);
    std::vector<float> dyad(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; ++k) values[k] = (k % 5) * 0.5 - 1.0;
    // The sine gives different values at these indices, so a lookup off by one would change the
    // result.
    for (int k = 0; k <= n; ++k) table[k] = std::sin(k + 1.0);
    // The values are quarters from 0 to 1.5, which float holds exactly, so widening to double adds
    // no error.
    for (size_t k = 0; k < dyad.size(); ++k) dyad[k] = static_cast<float>(k % 7) / 4.0f;
    for (int ego = 0; ego < n; ++ego) {
      std::vector<double> sign(n);
      Bytes live(n, 1);
      // The index wraps at the end, so ego 11 of 13 blocks node 1. The offset of 3 means ego never
      // blocks itself.
      live[(ego + 3) % n] = 0;  // one alternative not allowed
      // A move toggles the tie: dropping an existing one counts as -1, creating a missing one as
      // +1.
      for (int j = 0; j < n; ++j) sign[j] = x[ego * n + j] ? -1.0 : 1.0;
      // With a null transpose the tables have to be counted from x alone. The view's own column
      // pointer still uses xt in both passes, so only the counting of the tables varies.
      for (const uint8_t* transposed : {xt.data(), static_cast<const uint8_t*>(nullptr)}) {
        EgoTables tables(n);
        tables.fill(~0u, x.data(), transposed, n, ego);
        EgoColumns view;
        view.n = n;
        view.ego = ego;
        view.sign = sign.data();
        view.x = x.data();
        view.row = x.data() + ego * n;
        // Row ego of the transpose is column ego of x, the ties that ego receives.
        view.column = xt.data() + ego * n;
        view.indeg = indeg.data();
        view.outdeg = outdeg.data();
        view.live = live.data();
        // The tables must be filled and attached before the view is used. The column form works
        // from this view, and the scalar call below takes rec and forward from it.
        tables.attach(view);
        for (int32_t code = 0; code <= 39; ++code) {
          NetworkEffectData f;
          f.code = code;
          f.values = values.data();
          f.p1 = 1.5;
          f.p2 = 0.25;
          f.table = table.data();
          f.dyad_row = dyad.data() + ego * n;
          // NaN marks the slots. An alternative that the column form fails to write then differs
          // from an ordinary scalar result.
          std::vector<double> column(n, NAN);
          network_effect_column(f, view, column.data());
          for (int j = 0; j < n; ++j) {
            // Ego and blocked alternatives are not compared, so a caller cannot count on what the
            // column holds there.
            if (j == ego || !live[j]) continue;
            const double w = dyad[ego * n + j];
            // The interaction code is expected to give 0 in the column form and is kept away from
            // the scalar function.
            const double scalar = code == interaction ? 0.0
                : network_effect_change(code, x.data(), n, indeg.data(), outdeg.data(), view.rec,
                                        view.forward, values[ego], values[j], w, f.p1, f.p2, ego,
                                        j, sign[j], table.data());
            EXPECT_TRUE(same_bits(column[j], scalar))
                << "code " << code << " ego " << ego << " j " << j << ": " << column[j]
                << " vs " << scalar;
          }
        }
      }
    }
  }
}

// Here the pointers go straight to cross_effect_column. The two count tables are prepared once for
// each ego and reused over the codes and parameters.
TEST(Effects, CrossColumnFormEqualsScalarForm) {
  std::mt19937 rng(37);
  const int n = 11;
  const Bytes C = random_network(rng, n, 0.3), O = random_network(rng, n, 0.35);
  for (int ego = 0; ego < n; ++ego) {
    std::vector<double> sign(n);
    for (int j = 0; j < n; ++j) sign[j] = C[ego * n + j] ? -1.0 : 1.0;
    std::vector<int32_t> list(n), shared(n), mixed(n);
    // The first `listed` entries of list are the nodes ego points to in O. There can be at most n
    // - 1 of them, so n slots are enough.
    const int32_t listed = out_neighbours(O.data(), n, ego, list.data());
    sum_listed_columns(O.data(), n, list.data(), listed, shared.data());
    sum_listed_rows(C.data(), n, list.data(), listed, mixed.data());
    // The loop runs one code past the last cross effect, so the two forms have to agree on an
    // unknown code too.
    for (int32_t code = cross_same_tie; code <= cross_mixed_two_paths + 1; ++code)
      for (double p1 : {0.0, 2.0}) {
        std::vector<double> col(n);
        // Only cross_shared_out reads the shared counts; the other codes are handed the mixed
        // ones.
        const int32_t* counts = code == cross_shared_out ? shared.data() : mixed.data();
        cross_effect_column(code, O.data(), n, ego, sign.data(), counts, p1, col.data());
        for (int j = 0; j < n; ++j) {
          if (j == ego) continue;
          EXPECT_TRUE(same_bits(col[j], cross_effect_change(code, O.data(), C.data(), n, ego, j,
                                                            sign[j], p1)))
              << "code " << code << " ego " << ego << " j " << j;
        }
      }
  }
}

// Ego's own part of each later behaviour statistic; the change contribution
// is its exact difference when ego moves by s.
TEST(Effects, LaterBehaviourContributionsAreExactChangesOfEgosPart) {
  // With this center the values are halves from -1.5 to 1.5, and the other factors are multiples
  // of a quarter. Products and differences are then exact in double, which is why EXPECT_EQ can be
  // used.
  const double center = 1.5;
  for (int indeg : {0, 3})
    for (int nA : {0, 1, 4})
      for (double cov : {-0.75, 0.0, 1.25})
        for (double S : {-2.5, 0.0, 3.0})
          for (int z = 0; z <= 3; ++z)
            for (double s : {1.0, -1.0}) {
              BehaviorEgo ego;
              ego.zc = z - center;
              ego.nA = nA;
              ego.S = S;
              ego.indeg = indeg;
              ego.cov = cov;
              // Ego's part is linear in zc. With z = 2, indeg = 3 and s = 1 the in-degree part
              // goes from 0.5 * 3 to 1.5 * 3, a change of 3, which is s * indeg.
              auto part = [&](int32_t code, double zc) {
                switch (code) {
                  case behavior_indegree: return zc * indeg;
                  case behavior_outdegree: return zc * nA;
                  case behavior_covariate: return zc * cov;
                  default: return zc * S;  // total alter
                }
              };
              for (int32_t code : {behavior_indegree, behavior_outdegree, behavior_covariate,
                                   behavior_total_alter}) {
                EXPECT_EQ(behavior_change(code, ego, s), part(code, ego.zc + s) - part(code, ego.zc))
                    << code;
                // The classic ten-argument form does not know them.
                EXPECT_EQ(behavior_effect_change(code, s, ego.zc, nA, S, 0, 0, 0, 1.0, 0.0), 0.0);
              }
            }
}

// Statistics 5..8 against sums written out, with absent actors; the classic
// entry point gives 0 for them.
TEST(Effects, LaterBehaviourStatisticsMatchDirectSums) {
  std::mt19937 rng(41);
  const int n = 9, V = 3;
  const Bytes x = random_network(rng, n, 0.3);
  // Code 0 comes last as a control: both entry points know it, so it shows that the classic call
  // worked while it gives 0 for the other four.
  std::vector<int32_t> values(V * n), present(n, 1), codes = {5, 6, 7, 8, 0};
  std::uniform_int_distribution<int> level(0, 4);
  for (int32_t& v : values) v = level(rng);
  present[2] = 0;
  // Covariates are laid out by position in the list of codes, n values to a row. Only row 2 is
  // filled, which belongs to code 7, so reading the row by code number or by another position
  // would give a wrong sum.
  std::vector<double> cov(codes.size() * n, 0.0);
  for (int i = 0; i < n; ++i) cov[2 * n + i] = (i % 4) * 0.5 - 0.75;
  const double center = 2.0;
  // Starting from -1 shows that the classic call writes its zeros and does not merely skip the
  // codes.
  std::vector<double> got(V * codes.size(), -1.0), classic(V * codes.size(), -1.0);
  ASSERT_EQ(velto_behavior_stats_cov(values.data(), n, V, 5, codes.data(), x.data(),
                                     present.data(), center, 4.0, 0.3, cov.data(), got.data()),
            VELTO_OK);
  ASSERT_EQ(velto_behavior_stats(values.data(), n, V, 5, codes.data(), x.data(), present.data(),
                                 center, 4.0, 0.3, classic.data()),
            VELTO_OK);
  for (int v = 0; v < V; ++v) {
    std::vector<double> z(n);
    // An absent actor gets 0, which removes it both as ego and as an alter. Its ties still count
    // in the degrees of the others.
    for (int i = 0; i < n; ++i) z[i] = present[i] ? values[v * n + i] - center : 0.0;
    double in = 0, out = 0, from = 0, alter = 0, linear = 0;
    for (int i = 0; i < n; ++i) {
      int d_in = 0, d_out = 0;
      double alters = 0;
      for (int j = 0; j < n; ++j) {
        d_in += x[j * n + i];
        d_out += x[i * n + j];
        if (x[i * n + j]) alters += z[j];
      }
      in += z[i] * d_in;
      out += z[i] * d_out;
      from += z[i] * cov[2 * n + i];
      alter += z[i] * alters;
      linear += z[i];
    }
    const double* row = got.data() + v * 5;
    // The order of additions may differ from the loops above, so a few units in the last place are
    // allowed. Code 0 is held to exact equality between the two entry points.
    EXPECT_DOUBLE_EQ(row[0], in);
    EXPECT_DOUBLE_EQ(row[1], out);
    EXPECT_DOUBLE_EQ(row[2], from);
    EXPECT_DOUBLE_EQ(row[3], alter);
    EXPECT_EQ(row[4], classic[v * 5 + 4]);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(classic[v * 5 + s], 0.0);
  }
  // Without covariates effFrom reads zeros; the argument checks are those of the classic call.
  ASSERT_EQ(velto_behavior_stats_cov(values.data(), n, 1, 5, codes.data(), x.data(), nullptr,
                                     center, 4.0, 0.3, nullptr, got.data()),
            VELTO_OK);
  EXPECT_EQ(got[2], 0.0);
  // n = 0 is refused as an argument error, even with the optional arrays left null.
  EXPECT_EQ(velto_behavior_stats_cov(values.data(), 0, 1, 5, codes.data(), x.data(), nullptr,
                                     center, 4.0, 0.3, nullptr, got.data()),
            VELTO_ERR_ARG);
}

TEST(Effects, CatalogueNamesAreUniqueAndCodesBelongToTheirFamily) {
  const int count = velto_saom_effect_count();
  ASSERT_GT(count, 40);
  std::set<std::string> names;
  std::set<int32_t> behaviour_codes;
  for (int k = 0; k < count; ++k) {
    velto_saom_effect_info info{};
    // ASSERT stops the test here because the checks that follow read through the pointers in info.
    ASSERT_EQ(velto_saom_effect_catalogue(k, &info), VELTO_OK);
    ASSERT_NE(info.name, nullptr);
    ASSERT_NE(info.description, nullptr);
    // insert reports false for a name that is already there, which catches duplicates across
    // families too.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    switch (info.family) {
      case effect_family_network:
        // The plain network codes end just before interaction, so interaction itself may not be
        // listed. The dyadic reciprocity code lies outside that range and is admitted by name.
        EXPECT_TRUE((info.code >= 0 && info.code < interaction) ||
                    info.code == dyadic_covariate_reciprocity)
            << info.name;
        // Exactly the dyadic codes read a dyadic covariate.
        EXPECT_EQ(info.covariate == 2, info.code == dyadic_covariate ||
                                           info.code == dyadic_covariate_reciprocity)
            << info.name;
        break;
      case effect_family_cross:
        EXPECT_TRUE(is_cross_effect(info.code)) << info.name;
        EXPECT_NE(info.covariate, 0) << info.name;
        break;
      case effect_family_behavior:
        EXPECT_TRUE(info.code >= 0 && info.code <= kLastBehaviorCode) << info.name;
        behaviour_codes.insert(info.code);
        break;
      default: ADD_FAILURE() << info.name << " has family " << info.family;
    }
    EXPECT_TRUE(info.parameter >= parameter_none && info.parameter <= parameter_root);
  }
  // The codes were checked to lie between 0 and kLastBehaviorCode, so this many different ones
  // means that none is left without a name.
  EXPECT_EQ(static_cast<int>(behaviour_codes.size()), kLastBehaviorCode + 1);
  velto_saom_effect_info info{};
  // Valid indices run from 0 to count - 1, so count is the first one past the end. With a valid
  // index, a null record is an argument error instead.
  EXPECT_EQ(velto_saom_effect_catalogue(count, &info), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_saom_effect_catalogue(-1, &info), VELTO_ERR_RANGE);
  EXPECT_EQ(velto_saom_effect_catalogue(0, nullptr), VELTO_ERR_ARG);
}

}  // namespace

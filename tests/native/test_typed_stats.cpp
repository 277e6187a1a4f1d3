// Typed (formation and dissolution) statistics.
#include <gtest/gtest.h>

#include <vector>

#include "velto_native.h"

namespace {

using Net = std::vector<uint8_t>;

// Optional masks for one call, borrowed and not owned, so the Net objects must live until typed()
// returns. A null member means that the mask is not given.
struct Masks {
  const Net* form_mask = nullptr;
  const Net* form_forced = nullptr;
  const Net* diss_mask = nullptr;
  const Net* diss_forced = nullptr;
  const Net* form_exclude = nullptr;
  const Net* diss_exclude = nullptr;
};

// Keeps null as null, so an unset mask reaches the C call as a null pointer.
const uint8_t* data(const Net* m) { return m ? m->data() : nullptr; }

std::vector<double> typed(const Net& stack, int n, int mode, const std::vector<double>& w,
                          const Net& prev, Masks m = {}) {
  // The stack holds whole n x n networks one after another, so 8 bytes with n = 2 are two
  // networks. One statistic is returned for each.
  const int n_stack = static_cast<int>(stack.size()) / (n * n);
  // Filled with -7.0, a value none of the tests expects, so an entry the call failed to write
  // shows up.
  std::vector<double> out(n_stack, -7.0);
  EXPECT_EQ(velto_typed_stats(stack.data(), n, n_stack, mode, w.data(), prev.data(),
                              data(m.form_mask), data(m.form_forced), data(m.diss_mask),
                              data(m.diss_forced), data(m.form_exclude), data(m.diss_exclude),
                              out.data()),
            VELTO_OK);
  return out;
}

// n = 2, dyads (0,0), (0,1), (1,0), (1,1).
const std::vector<double> kWeights = {0.5, 2.5, -1.0, 4.0};

}  // namespace

TEST(TypedStats, FormationAndDissolutionByMode) {
  const Net prev = {0, 1, 0, 0};
  // Network 0 equals prev; network 1 drops (0,1) and forms (1,0) and (0,0).
  const Net stack = {0, 1, 0, 0, 1, 0, 1, 0};
  // Formation adds the weights of ties present now but absent from prev: (0,0) and (1,0) give 0.5
  // - 1.0.
  EXPECT_EQ(typed(stack, 2, 1, kWeights, prev), (std::vector<double>{0.0, 0.5 - 1.0}));
  // Mode 1 means formation and the other values tried here act as dissolution, which subtracts the
  // weight of each lost tie: (0,1) gives -2.5.
  for (int dissolution : {0, 2, -5})
    EXPECT_EQ(typed(stack, 2, dissolution, kWeights, prev), (std::vector<double>{0.0, -2.5}));
}

TEST(TypedStats, MasksOfTheMode) {
  const Net prev = {0, 1, 0, 0};
  const Net stack = {1, 0, 1, 0};
  const Net zero = {0, 0, 0, 0};
  const Net one_01 = {0, 1, 0, 0}, one_10 = {0, 0, 1, 0}, one_00 = {1, 0, 0, 0};
  Masks forced_kept; forced_kept.diss_forced = &one_01;     // never dissolved
  Masks unformable; unformable.form_mask = &zero;           // nothing counts as tied
  Masks forced_formed; forced_formed.form_forced = &one_10; // stays tied
  Masks excluded; excluded.form_exclude = &one_00; excluded.diss_exclude = &one_01;
  Masks wrong_mode; wrong_mode.form_forced = &one_01; wrong_mode.diss_mask = &zero;
  // Keeping (0,1) leaves nothing dissolved. -0.0 and 0.0 compare equal, so the sign does not
  // matter.
  EXPECT_EQ(typed(stack, 2, 0, kWeights, prev, forced_kept), (std::vector<double>{-0.0}));
  EXPECT_EQ(typed(stack, 2, 1, kWeights, prev, unformable), (std::vector<double>{0.0}));
  // The network is empty, yet the forced tie (1,0) counts as formed and contributes its weight,
  // -1.0.
  EXPECT_EQ(typed(zero, 2, 1, kWeights, prev, forced_formed), (std::vector<double>{-1.0}));
  // Excluding (0,0) removes its 0.5 and leaves only (1,0).
  EXPECT_EQ(typed(stack, 2, 1, kWeights, prev, excluded), (std::vector<double>{-1.0}));
  EXPECT_EQ(typed(stack, 2, 0, kWeights, prev, excluded), (std::vector<double>{0.0}));
  // Formation masks do not act in dissolution mode, nor the reverse.
  EXPECT_EQ(typed(stack, 2, 0, kWeights, prev, wrong_mode), (std::vector<double>{-2.5}));
  // form_forced does apply in this mode, but (0,1) is already tied in prev, so forcing it forms
  // nothing new.
  EXPECT_EQ(typed(stack, 2, 1, kWeights, prev, wrong_mode), (std::vector<double>{0.5 - 1.0}));
}

TEST(TypedStats, StatusOneForNullPointersAndBadSizes) {
  const Net net(4, 0);
  struct Case { bool stack, weights, prev, out; int n, n_stack; };
  // Each case breaks one condition only, so every check has to refuse by itself.
  const Case cases[] = {{false, true, true, true, 2, 1}, {true, false, true, true, 2, 1},
                        {true, true, false, true, 2, 1}, {true, true, true, false, 2, 1},
                        {true, true, true, true, 0, 1},  {true, true, true, true, 2, 0}};
  for (const Case& c : cases) {
    double out = -7.0;
    EXPECT_EQ(velto_typed_stats(c.stack ? net.data() : nullptr, c.n, c.n_stack, 1,
                                c.weights ? kWeights.data() : nullptr, c.prev ? net.data() : nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                c.out ? &out : nullptr),
              VELTO_ERR_ARG);
    // A refused call must leave the output untouched.
    EXPECT_EQ(out, -7.0);
  }
}

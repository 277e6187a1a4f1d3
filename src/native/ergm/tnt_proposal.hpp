// The proposals of the tie/no-tie sampler, shared by the fixed-term and the
// general-model chains: the choice between a tie move and a dyad move, and
// the look-ahead that decodes coming dyad moves and starts loading their
// data while the current step computes.
#ifndef VELTO_ERGM_TNT_PROPOSAL_HPP
#define VELTO_ERGM_TNT_PROPOSAL_HPP

#include <cstdint>

#include "core/philox.hpp"
#include "ergm/chain_network.hpp"
#include "ergm/dyad_space.hpp"
#include "ergm/tnt_stream.hpp"

namespace velto {

// Dyads of dyad moves decoded a few steps before they are proposed.
class LookAhead {
 public:
  static constexpr uint64_t kSteps = 4;
  const Dyad* find(uint64_t t) const {
    const Slot& slot = slots_[t % kSteps];
    return slot.valid && slot.step == t ? &slot.dyad : nullptr;
  }
  Dyad store(uint64_t t, Dyad dyad) {
    slots_[t % kSteps] = {t, dyad, true};
    return dyad;
  }

 private:
  struct Slot {
    uint64_t step;
    Dyad dyad;
    bool valid;
  };
  Slot slots_[kSteps] = {};
};

// The toggle a proposal considers.
struct Proposal {
  Dyad dyad;
  bool removal;
  int64_t listed;  // list position of a tie move's tie, else -1
};

// Tie move (u_move < 0.5 and a listed tie): remove the tie at trunc(u_pick E)
// of the list. Dyad move otherwise: toggle the dyad drawn with u_pick.
__attribute__((always_inline)) inline Proposal choose_tnt_proposal(const DyadSpace& space, const ChainNetwork& net, const TntDraw& draw,
                                    const LookAhead& ahead, uint64_t t) {
  const int64_t ties = net.tie_count();
  if (TntStream::tie_move(draw) && ties > 0) {
    int64_t k = static_cast<int64_t>(uniform_open01(draw.pick) * static_cast<double>(ties));
    if (k >= ties) k = ties - 1;
    return {net.tie_at(k), true, k};
  }
  const Dyad* decoded = ahead.find(t);
  const Dyad dyad = decoded ? *decoded : space.draw(uniform_open01(draw.pick));
  return {dyad, net.has_tie(dyad.i, dyad.j), -1};
}

// Starts loading the data of coming proposals while step t computes. A dyad
// move's dyad does not depend on the chain's state, so the one a few steps
// ahead is decoded now; the next tie move's tie is, unless step t changes
// the list, the one at the same list position now. `rows`: the change
// statistics read whole rows.
inline void look_ahead_tnt(const DyadSpace& space, const ChainNetwork& net, TntStream& stream,
                           LookAhead& ahead, uint64_t t, uint64_t proposals, bool rows) {
  const uint64_t later = t + LookAhead::kSteps;
  if (later < proposals) {
    const TntDraw draw = stream.at(later);
    if (!TntStream::tie_move(draw))
      net.prefetch(ahead.store(later, space.draw(uniform_open01(draw.pick))), rows);
  }
  const int64_t ties = net.tie_count();
  if (t + 1 < proposals && ties > 0) {
    const TntDraw draw = stream.at(t + 1);
    if (TntStream::tie_move(draw)) {
      const int64_t k = static_cast<int64_t>(uniform_open01(draw.pick) * static_cast<double>(ties));
      net.prefetch(net.tie_at(k >= ties ? ties - 1 : k), rows);
      net.prefetch_last();
    }
  }
}

}  // namespace velto

#endif

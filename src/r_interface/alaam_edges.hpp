// The ties of a network as the edge-list ALAAM routines take them from R:
// two integer vectors of 0-based tails and heads, read in place.
#ifndef VELTO_R_ALAAM_EDGES_HPP
#define VELTO_R_ALAAM_EDGES_HPP

#include <cstdint>

#include <cpp11.hpp>

namespace velto_r {

class TieArrays {
 public:
  TieArrays(SEXP tails, SEXP heads);
  // Never null, also for no ties.
  const int32_t* tails() const;
  const int32_t* heads() const;
  int64_t count() const;

 private:
  static const int32_t* data(const cpp11::integers& x);
  cpp11::integers tails_, heads_;
};

}  // namespace velto_r

#endif

// Triad census of directed networks: the number of unordered node triples in
// each of the 16 isomorphism classes of Holland and Leinhardt.
#include <array>
#include <cstdint>

#include "velto_native.h"

namespace velto {
namespace {

// Class (0..15, in the order of velto_triad_census) of each of the 64
// triads of nodes a, b, c coded by the bits ab, ba, ac, ca, bc, cb.
constexpr int kA = 0, kB = 1, kC = 2;

constexpr int triad_class(int code) {
  // tie[u][v] for the three nodes.
  bool tie[3][3] = {{false, (code & 1) != 0, (code & 4) != 0},
                    {(code & 2) != 0, false, (code & 16) != 0},
                    {(code & 8) != 0, (code & 32) != 0, false}};
  int mutual = 0, asym = 0;
  int out[3] = {0, 0, 0}, in[3] = {0, 0, 0};  // asymmetric ties sent and received
  for (int u = 0; u < 3; ++u)
    for (int v = u + 1; v < 3; ++v) {
      if (tie[u][v] && tie[v][u]) ++mutual;
      else if (tie[u][v] || tie[v][u]) {
        ++asym;
        const int from = tie[u][v] ? u : v, to = tie[u][v] ? v : u;
        ++out[from];
        ++in[to];
      }
    }
  const bool sends_both = out[kA] == 2 || out[kB] == 2 || out[kC] == 2;
  const bool receives_both = in[kA] == 2 || in[kB] == 2 || in[kC] == 2;
  switch (mutual * 4 + asym) {
    case 0: return 0;                                              // 003
    case 1: return 1;                                              // 012
    case 4: return 2;                                              // 102
    case 2: return sends_both ? 3 : receives_both ? 4 : 5;         // 021D, 021U, 021C
    case 5: {
      // 111D: the asymmetric tie points into the mutual pair; 111U: out of it.
      int outside = 0;
      for (int u = 0; u < 3; ++u)
        if (out[u] + in[u] == 1 && !(tie[u][(u + 1) % 3] && tie[(u + 1) % 3][u]) &&
            !(tie[u][(u + 2) % 3] && tie[(u + 2) % 3][u]))
          outside = u;
      return out[outside] == 1 ? 6 : 7;
    }
    case 3: return sends_both ? 8 : 9;                             // 030T, 030C
    case 8: return 10;                                             // 201
    case 6: return sends_both ? 11 : receives_both ? 12 : 13;      // 120D, 120U, 120C
    case 9: return 14;                                             // 210
    default: return 15;                                            // 300
  }
}

constexpr std::array<int, 64> triad_classes() {
  std::array<int, 64> table{};
  for (int code = 0; code < 64; ++code) table[code] = triad_class(code);
  return table;
}

constexpr std::array<int, 64> kTriadClass = triad_classes();

void census(const uint8_t* x, int n, double* out) {
  int64_t counts[16] = {};
  for (int a = 0; a < n; ++a) {
    const uint8_t* ra = x + static_cast<size_t>(a) * n;
    for (int b = a + 1; b < n; ++b) {
      const uint8_t* rb = x + static_cast<size_t>(b) * n;
      const int ab = (ra[b] != 0) | (rb[a] != 0) << 1;
      for (int c = b + 1; c < n; ++c) {
        const uint8_t* rc = x + static_cast<size_t>(c) * n;
        const int code = ab | (ra[c] != 0) << 2 | (rc[a] != 0) << 3 | (rb[c] != 0) << 4 |
                         (rc[b] != 0) << 5;
        ++counts[kTriadClass[code]];
      }
    }
  }
  for (int k = 0; k < 16; ++k) out[k] = static_cast<double>(counts[k]);
}

}  // namespace
}  // namespace velto

extern "C" velto_status velto_triad_census(const uint8_t* nets, int n, int n_nets, double* out) {
  if (!nets || !out || n < 1 || n_nets < 1) return VELTO_ERR_ARG;
  const size_t cells = static_cast<size_t>(n) * n;
  for (int k = 0; k < n_nets; ++k) velto::census(nets + k * cells, n, out + static_cast<size_t>(k) * 16);
  return VELTO_OK;
}

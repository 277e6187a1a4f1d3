// The byte network a general model reads: 0/1, no self-ties, and for an
// undirected network the pairs i < j mirrored, so that every entry point
// sees the same network whatever the caller passed below the diagonal.
#ifndef VELTO_ERGM_MODEL_NETWORK_INPUT_HPP
#define VELTO_ERGM_MODEL_NETWORK_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto {

inline std::vector<uint8_t> canonical_network(const uint8_t* adj, int n, bool directed) {
  const size_t size = static_cast<size_t>(n);
  std::vector<uint8_t> out(size * size, 0);
  for (size_t i = 0; i < size; ++i)
    for (size_t j = 0; j < size; ++j) {
      if (i == j) continue;
      const uint8_t value = directed ? adj[i * size + j] : adj[(i < j ? i : j) * size + (i < j ? j : i)];
      out[i * size + j] = value ? 1 : 0;
    }
  return out;
}

}  // namespace velto

#endif

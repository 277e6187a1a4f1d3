// Identity queries of the engine: interface version, build text, last error.
#include "velto_native.h"

extern "C" {

int velto_abi_version(void) { return VELTO_ABI_VERSION; }

const char* velto_version_string(void) {
  return "velto-native 0.1 (track A, CPU-only build)";
}

const char* velto_last_error(void) { return ""; }

}  // extern "C"

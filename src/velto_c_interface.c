/* Compiles the engine's public header as C in every package build, so that
 * the plain C interface stays usable from C hosts. */
#include "velto_native.h"

typedef char velto_interface_version_is_one[VELTO_ABI_VERSION == 1 ? 1 : -1];

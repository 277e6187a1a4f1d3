/* Compiles the public header as plain C99. */
#include "velto_native.h"

int velto_c_header_check(void) { return velto_abi_version() == VELTO_ABI_VERSION ? VELTO_OK : VELTO_ERR_ARG; }

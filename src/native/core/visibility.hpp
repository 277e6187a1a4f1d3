// Marks engine-internal C++ functions that other engine files call but the
// shared library does not export.
#ifndef VELTO_CORE_VISIBILITY_HPP
#define VELTO_CORE_VISIBILITY_HPP

#if defined(__GNUC__)
#define VELTO_INTERNAL __attribute__((visibility("hidden")))
#else
#define VELTO_INTERNAL
#endif

#endif

// Handles: native objects that live behind an R external pointer between
// calls (a network converted once, a prepared fit). Each handle carries the
// symbol of its kind as the pointer's tag, and every routine checks that tag
// before the cast, so that a routine's address, another kind's handle or a
// handle whose object is gone (saved and reloaded, cleared) is an R error
// rather than a read of foreign memory.
#ifndef VELTO_R_HANDLES_HPP
#define VELTO_R_HANDLES_HPP

#include <memory>
#include <stdexcept>
#include <string>

#include <cpp11/external_pointer.hpp>

namespace velto_r {

// A new handle of `kind` owning `object`, freed with the R object.
template <typename T>
SEXP make_handle(std::unique_ptr<T> object, const char* kind) {
  cpp11::external_pointer<T> pointer(object.release());
  R_SetExternalPtrTag(pointer, Rf_install(kind));
  return pointer;
}

// The object behind `handle`, after checking that it is a handle of `kind`
// whose object still exists; `what` names the kind in the messages ("network
// handle").
template <typename T>
T& handle_object(SEXP handle, const char* kind, const char* argument, const char* what) {
  const std::string name = std::string("'") + argument + "'";
  if (TYPEOF(handle) != EXTPTRSXP || R_ExternalPtrTag(handle) != Rf_install(kind))
    throw std::invalid_argument(name + " must be a " + what +
                                " of velto, not another object or another kind of handle");
  void* address = R_ExternalPtrAddr(handle);
  if (address == nullptr)
    throw std::invalid_argument(name + " is an expired " + what +
                                " (saved and reloaded, or cleared); make a new one");
  return *static_cast<T*>(address);
}

}  // namespace velto_r

#endif

# Registered routine objects, called as the package's own R code calls them.
routine <- function(name) get(paste0("_velto_", name), envir = asNamespace("velto"))
call_routine <- function(name, ...) .Call(routine(name), ...)

# Row-major integer vector of an R matrix.
row_major <- function(m) as.integer(t(m))

# Values narrowed to single precision, as the engine narrows parameters.
as_float <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4, n = length(x))

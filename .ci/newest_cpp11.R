# Installs cpp11 from CRAN into the library given, or updates it there to
# the newest release.
#   Rscript newest_cpp11.R LIBRARY REPOSITORY
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
options(repos = c(CRAN = args[2]))
if (!requireNamespace("cpp11", lib.loc = lib, quietly = TRUE)) {
  install.packages("cpp11", lib = lib, quiet = TRUE)
} else {
  update.packages(lib.loc = lib, ask = FALSE, quiet = TRUE)
}
cat("cpp11", format(packageVersion("cpp11", lib.loc = lib)), "from CRAN\n")

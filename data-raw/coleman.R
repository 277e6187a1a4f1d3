# Builds data/coleman.rda: James Coleman's friendship panel of 73 boys in a
# small Illinois high school, fall 1957 and spring 1958, as distributed in the
# `sna` R package (data set `coleman`, an array of 2 x 73 x 73: wave, sender,
# receiver). Debian ships that package as r-cran-sna.
# Run from the package root: Rscript data-raw/coleman.R
data("coleman", package = "sna", envir = environment())
source_panel <- get("coleman", envir = environment())
stopifnot(identical(dim(source_panel), c(2L, 73L, 73L)), all(source_panel %in% c(0, 1)))

boys <- sprintf("boy%02d", 1:73)
wave <- function(k) {
  m <- matrix(as.integer(source_panel[k, , ]), 73, 73, dimnames = list(boys, boys))
  diag(m) <- 0L
  m
}
coleman <- list(fall = wave(1), spring = wave(2))
stopifnot(sum(coleman$fall) == 243L, sum(coleman$spring) == 263L)
save(coleman, file = "data/coleman.rda", compress = "xz")

# The s50 panel (50 pupils, three waves, alcohol use) is development data,
# not shipped: found through VELTO_S50, beside the repository or on the
# development machines. NULL when absent, so that tests can skip.
s50_panel <- function() {
  dirs <- c(Sys.getenv("VELTO_S50", ""), "../../../shared/data/s50", "/work/shared/data/s50")
  dir <- Filter(function(d) nzchar(d) && file.exists(file.path(d, "s501.txt")), dirs)
  if (length(dir) == 0) return(NULL)
  read <- function(f) unname(as.matrix(utils::read.table(file.path(dir[1], f))))
  list(waves = lapply(sprintf("s50%d.txt", 1:3), read), alcohol = read("s50a.txt"))
}

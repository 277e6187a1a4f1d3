# Interrupting long simulations, their progress reports, and the thread cap.

# Runs `script` in a child R process that writes "ready <name>" to its log
# before each long simulation; the parent interrupts it two seconds later.
# Returns, per name, the seconds from the signal to the interrupt condition
# (NA when the simulation was not interrupted), and the child's last line.
interrupt_child <- function(names, script) {
  log <- tempfile()
  code <- tempfile(fileext = ".R")
  writeLines(script, code)
  lib <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(file.path(R.home("bin"), "Rscript"), c(code, log), wait = FALSE,
          env = c(paste0("R_LIBS=", lib), "OMP_NUM_THREADS=2"))
  wait_for <- function(prefix, seconds) {
    deadline <- Sys.time() + seconds
    while (Sys.time() < deadline) {
      lines <- if (file.exists(log)) readLines(log, warn = FALSE) else character()
      hit <- grep(prefix, lines, value = TRUE, fixed = TRUE)
      if (length(hit)) return(hit[1])
      Sys.sleep(0.05)
    }
    stop("child never wrote '", prefix, "'; log: ", paste(lines, collapse = " | "))
  }
  pid <- as.integer(sub("pid ", "", wait_for("pid ", 60)))
  delays <- vapply(names, function(name) {
    wait_for(paste("ready", name), 60)
    Sys.sleep(2)
    signalled <- Sys.time()
    tools::pskill(pid, tools::SIGINT)
    fields <- strsplit(trimws(wait_for(paste("caught", name), 60)), " ")[[1]]
    if (fields[3] != "interrupted") return(NA_real_)
    as.numeric(fields[4]) - as.numeric(signalled)
  }, double(1))
  list(delays = delays, last = trimws(wait_for("after ", 60)))
}

test_that("an interrupt stops long ERGM, ALAAM and SAOM simulations and fits and the session goes on", {
  skip_on_os("windows")  # no SIGINT to send
  script <- '
    library(velto)
    log <- commandArgs(TRUE)[1]
    say <- function(...) cat(..., "\\n", file = log, append = TRUE)
    say("pid", Sys.getpid())
    long <- list(
      ergm = function() ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4),
                                      samples = 10, chains = 3, burnin = 1e9, interval = 10, seed = 1),
      ergm_terms = function() ergm_simulate(florentine_marriage, ~ edges + gwdegree(0.5) + triangle,
                                            coef = c(-2, 0.2, 0.1), samples = 10, chains = 3, burnin = 1e9,
                                            interval = 10, seed = 1),
      ergm_fit = function() ergm_fit(florentine_marriage, ~ edges + gwdegree(0.5) + triangle, burnin = 1e9,
                                     interval = 10, seed = 1),
      alaam = function() alaam_simulate(florentine_marriage, density = -1, contagion = 0.3,
                                        chains = 3, sweeps = 1e9, seed = 2),
      saom = function() saom_simulate(coleman$fall, saom_effects(~ density + recip, c(-2, 1)),
                                      rate = 5, runs = 1e6, seed = 3))
    for (name in names(long)) {
      say("ready", name)
      outcome <- tryCatch({ long[[name]](); "finished" }, interrupt = function(e) "interrupted")
      say("caught", name, outcome, format(as.numeric(Sys.time()), digits = 15))
    }
    sim <- ergm_simulate(florentine_marriage, ~ edges, coef = -2, samples = 5, chains = 2,
                         burnin = 100, interval = 10, seed = 4)
    say("after", nrow(sim$stats))
  '
  res <- interrupt_child(c("ergm", "ergm_terms", "ergm_fit", "alaam", "saom"), script)
  expect_true(all(res$delays >= 0 & res$delays < 2), info = paste(format(res$delays), collapse = " "))
  expect_identical(res$last, "after 10")
})

test_that("the samplers report chains or runs done to the progress reporter", {
  set_reporter <- function(f) .Call(velto:::routine("velto_set_progress_reporter_"), f)
  reports <- NULL
  set_reporter(function(done, total) reports <<- rbind(reports, c(done, total)))
  on.exit(set_reporter(NULL))
  sim <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4), samples = 20,
                       chains = 3, burnin = 3e5, interval = 100, seed = 5, threads = 2)
  set_reporter(NULL)
  expect_true(!is.null(reports))
  expect_true(all(reports[, 2] == 3 & reports[, 1] >= 0 & reports[, 1] <= 3))
  expect_error(set_reporter(1), "the progress reporter must be a function or NULL", fixed = TRUE)
  # Shown or not, the bar changes nothing; non-interactive sessions show none.
  old <- options(velto.progress = TRUE)
  again <- ergm_simulate(florentine_marriage, ~ edges + gwesp(0.5), coef = c(-2.5, 0.4), samples = 20,
                         chains = 3, burnin = 3e5, interval = 100, seed = 5, threads = 1)
  options(old)
  expect_identical(again$stats, sim$stats)
  expect_silent(alaam_simulate(florentine_marriage, density = -1, contagion = 0.3, chains = 2,
                               sweeps = 10, seed = 6))
  # The same for models that only the general sampler takes.
  reports <- NULL
  set_reporter(function(done, total) reports <<- rbind(reports, c(done, total)))
  terms <- ergm_simulate(florentine_marriage, ~ edges + gwdegree(0.5) + triangle, coef = c(-2, 0.2, 0.1),
                         samples = 20, chains = 3, burnin = 3e5, interval = 100, seed = 5, threads = 2)
  set_reporter(NULL)
  # The statistics of the sample are computed too, and report their rows (16 nodes).
  expect_setequal(reports[, 2], c(3, 16))
  chains <- reports[reports[, 2] == 3, 1]
  expect_true(length(chains) > 0 && all(chains >= 0 & chains <= 3))
  options(velto.progress = TRUE)
  again <- ergm_simulate(florentine_marriage, ~ edges + gwdegree(0.5) + triangle, coef = c(-2, 0.2, 0.1),
                         samples = 20, chains = 3, burnin = 3e5, interval = 100, seed = 5, threads = 1)
  options(old)
  expect_identical(again$stats, terms$stats)
})

test_that("thread counts are capped at four per core, with a warning", {
  cap <- 4L * parallel::detectCores()
  expect_warning(n <- velto_threads(1e5), "is more threads than this machine can use")
  expect_identical(n, min(cap, velto:::thread_limit()))
  old <- set_num_threads(1)
  expect_warning(set_num_threads(2e5), "Using")
  expect_identical(suppressWarnings(set_num_threads(old)), cap)
  one <- ergm_simulate(florentine_marriage, ~ edges, coef = -2, samples = 5, chains = 2, burnin = 100,
                       interval = 10, seed = 7, threads = 1)
  expect_warning(many <- ergm_simulate(florentine_marriage, ~ edges, coef = -2, samples = 5, chains = 2,
                                       burnin = 100, interval = 10, seed = 7, threads = 1e8))
  expect_identical(many$stats, one$stats)
})

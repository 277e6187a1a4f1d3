# saom_fit() side by side with RSiena's siena07() on the s50 panel (50
# pupils, three waves; /work/shared/data/s50, the peer ships it too), one
# thread, CPU seconds (user + system: the machine is shared, so elapsed time
# says little). Cases:
#   friendship   density + recip + transTrip + cycle3, conditional
#   rate         + RateX(alc) + outRate (alcohol at wave 1), unconditional
#   interaction  + egoX(alc) + egoX(alc):recip
#   dyadic       a dyadic covariate (alcohol similarity at wave 1, X) and
#                alcohol as a changing covariate (egoX, altX)
#   networks     friendship and a second network simulated on the s50
#                actors (as in bench_saom_models.R), with cross effects
#   groups       three groups: the panel, its reverse, and a rotation
#   behaviour    friendship and alcohol co-evolution (14 parameters)
# The peer runs with its default algorithm (sienaAlgorithmCreate(seed = 1);
# siena07(batch = TRUE, verbose = FALSE, useCluster = FALSE)), velto with its
# defaults on one thread. The peer is loaded from the library named by
# VELTO_PEER_LIB and skipped when that is unset or holds no RSiena.
# Parameters are listed in the same order for both; the difference is given
# in the peer's standard errors.
# Run after `make install`:
#   VELTO_PEER_LIB=/path/to/peer/library R_LIBS=.rlib Rscript bench/bench_peer_saom.R [case ...]
suppressMessages(library(velto))
source(file.path(dirname(sub("--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))), "bench_data.R"))
list2env(s50_data(), environment())  # waves, alcohol
have_peer <- peer_available("RSiena")
if (have_peer) suppressMessages(library(RSiena)) else cat("RSiena not found (VELTO_PEER_LIB): velto only\n")

drinks <- list(alc = alcohol[, 1])
alc_similarity <- 1 - abs(outer(alcohol[, 1], alcohol[, 1], "-")) / 4
diag(alc_similarity) <- 0

# The second network of the "networks" case, evolving with the friendship waves.
second_network <- function() {
  second <- list(waves[[1]] * t(waves[[1]]))
  for (w in 1:2) {
    sim <- saom_coevolve(list(friendship = waves[[w]], advice = second[[w]]),
                         list(friendship = saom_effects(~ density, parameters = -3),
                              advice = saom_effects(~ density + recip + crprod("friendship"),
                                                    parameters = c(-3, 1, 2))),
                         rates = c(0.01, 4), runs = 1, networks = TRUE, seed = w, threads = 1,
                         directed = c(friendship = TRUE, advice = TRUE))
    second[[w + 1]] <- sim$networks[[1]]$advice
  }
  second
}

# --- the peer's side -------------------------------------------------------
as_panel <- function(ws) array(unlist(ws), dim = c(nrow(ws[[1]]), ncol(ws[[1]]), length(ws)))
siena_fit <- function(data, effects, cond = NA) {
  alg <- sienaAlgorithmCreate(projname = file.path(tempdir(), "siena"), seed = 1, cond = cond)
  siena07(alg, data = data, effects = effects, batch = TRUE, verbose = FALSE, useCluster = FALSE,
          silent = TRUE)
}
# The peer's estimates in its printed order, rates first: conditional fits
# keep the rates of the conditioning network apart from theta.
siena_estimates <- function(ans) {
  coef <- stats::setNames(ans$theta, ans$requestedEffects$effectName)
  se <- ans$se
  if (!is.null(ans$rate)) {
    coef <- c(stats::setNames(ans$rate, paste("rate period", seq_along(ans$rate))), coef)
    se <- c(ans$vrate, se)
  }
  list(coef = coef, se = se)
}

peer_cases <- list(
  friendship = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    data <- sienaDataCreate(friendship)
    eff <- includeEffects(getEffects(data), transTrip, cycle3, verbose = FALSE)
    siena_fit(data, eff)
  },
  rate = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    alc <- coCovar(alcohol[, 1])
    data <- sienaDataCreate(friendship, alc)
    eff <- includeEffects(getEffects(data), transTrip, verbose = FALSE)
    eff <- includeEffects(eff, RateX, type = "rate", interaction1 = "alc", verbose = FALSE)
    eff <- includeEffects(eff, outRate, type = "rate", verbose = FALSE)
    siena_fit(data, eff, cond = FALSE)
  },
  interaction = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    alc <- coCovar(alcohol[, 1])
    data <- sienaDataCreate(friendship, alc)
    eff <- includeEffects(getEffects(data), transTrip, verbose = FALSE)
    eff <- includeEffects(eff, egoX, interaction1 = "alc", verbose = FALSE)
    eff <- includeInteraction(eff, egoX, recip, interaction1 = c("alc", ""), verbose = FALSE)
    siena_fit(data, eff)
  },
  dyadic = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    alc <- varCovar(alcohol[, 1:2])
    alcsim <- coDyadCovar(alc_similarity)
    data <- sienaDataCreate(friendship, alc, alcsim)
    eff <- includeEffects(getEffects(data), transTrip, verbose = FALSE)
    eff <- includeEffects(eff, X, interaction1 = "alcsim", verbose = FALSE)
    eff <- includeEffects(eff, altX, egoX, interaction1 = "alc", verbose = FALSE)
    siena_fit(data, eff)
  },
  networks = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    advice <- sienaDependent(as_panel(second_network()), allowOnly = FALSE)
    data <- sienaDataCreate(friendship, advice)
    eff <- getEffects(data)
    eff <- includeEffects(eff, transTrip, name = "friendship", verbose = FALSE)
    eff <- includeEffects(eff, crprod, name = "friendship", interaction1 = "advice", verbose = FALSE)
    eff <- includeEffects(eff, crprod, name = "advice", interaction1 = "friendship", verbose = FALSE)
    siena_fit(data, eff)
  },
  groups = function() {
    group <- function(ws) sienaDataCreate(friendship = sienaDependent(as_panel(ws), allowOnly = FALSE))
    data <- sienaGroupCreate(list(group(waves), group(rev(waves)), group(waves[c(2, 3, 1)])))
    eff <- includeEffects(getEffects(data), transTrip, cycle3, verbose = FALSE)
    siena_fit(data, eff)
  },
  behaviour = function() {
    friendship <- sienaDependent(as_panel(waves), allowOnly = FALSE)
    alc <- sienaDependent(alcohol, type = "behavior", allowOnly = FALSE)
    data <- sienaDataCreate(friendship, alc)
    eff <- includeEffects(getEffects(data), transTrip, cycle3, verbose = FALSE)
    eff <- includeEffects(eff, altX, egoX, simX, interaction1 = "alc", verbose = FALSE)
    eff <- includeEffects(eff, avAlt, name = "alc", interaction1 = "friendship", verbose = FALSE)
    siena_fit(data, eff)
  })

# --- velto's side, parameters in the peer's order -----------------------------
velto_cases <- list(
  friendship = function() saom_fit(waves, saom_effects(~ density + recip + transTrip + cycle3), seed = 1,
                                   threads = 1, progress = FALSE),
  rate = function() saom_fit(waves, saom_effects(~ density + recip + transTrip + RateX("alc") + outRate,
                                                  covariates = drinks), seed = 1, threads = 1, progress = FALSE),
  interaction = function() saom_fit(waves, saom_effects(~ density + recip + transTrip + egoX("alc") +
                                                          egoX("alc"):recip, covariates = drinks),
                                    seed = 1, threads = 1, progress = FALSE),
  dyadic = function() saom_fit(waves, saom_effects(~ density + recip + transTrip + X("alcsim") + altX("alc") +
                                                     egoX("alc"), covariates = list(alc = alcohol[, 1:2]),
                                                   dyadic = list(alcsim = alc_similarity)),
                               seed = 1, threads = 1, progress = FALSE),
  networks = function() saom_fit(list(friendship = waves, advice = second_network()),
                                 list(friendship = saom_effects(~ density + recip + transTrip + crprod("advice")),
                                      advice = saom_effects(~ density + recip + crprod("friendship"))),
                                 directed = TRUE, seed = 1, threads = 1, progress = FALSE),
  groups = function() saom_fit(saom_groups(list(a = waves, b = rev(waves), c = waves[c(2, 3, 1)])),
                               saom_effects(~ density + recip + transTrip + cycle3), seed = 1, threads = 1,
                               progress = FALSE),
  behaviour = function() saom_fit(waves, saom_effects(~ density + recip + transTrip + cycle3 + altX("alc") +
                                                        egoX("alc") + simX("alc")),
                                  behaviour = saom_behaviour(alcohol, ~ linear + quad + avAlt, name = "alc"),
                                  seed = 1, threads = 1, progress = FALSE))

selected <- commandArgs(TRUE)
if (!length(selected)) selected <- names(velto_cases)
unknown <- setdiff(selected, names(velto_cases))
if (length(unknown)) stop("unknown case: ", paste(unknown, collapse = ", "))

rows <- list()
for (name in selected) {
  ours <- cpu_timed(suppressWarnings(velto_cases[[name]]()))
  fit <- ours$value
  cat(sprintf("\n== %s ==\nvelto: %.2f s CPU, largest |t-ratio| %.3f, overall ratio %.3f\n", name, ours$seconds,
              max(abs(fit$tconv)), fit$tconv_max))
  row <- data.frame(case = name, velto_cpu_s = round(ours$seconds, 2), peer_cpu_s = NA, ratio = NA,
                    max_diff_in_peer_se = NA)
  if (have_peer) {
    theirs <- tryCatch(cpu_timed(peer_cases[[name]]()), error = function(e) e)
    if (inherits(theirs, "error")) {
      cat("peer failed:", conditionMessage(theirs), "\n")
      print(round(rbind(estimate = coef(fit), se = fit$se), 3))
    } else {
      p <- siena_estimates(theirs$value)
      cat(sprintf("peer:  %.2f s CPU, largest |t-ratio| %.3f, overall ratio %.3f\n", theirs$seconds,
                  max(abs(theirs$value$tconv)), theirs$value$tconv.max))
      if (length(p$coef) == length(coef(fit))) {
        table <- data.frame(velto = names(coef(fit)), estimate = coef(fit), se = fit$se, peer = names(p$coef),
                            peer_estimate = p$coef, peer_se = p$se, diff_in_peer_se = (coef(fit) - p$coef) / p$se,
                            row.names = NULL)
        print(format(table, digits = 3), row.names = FALSE)
        row$max_diff_in_peer_se <- round(max(abs(table$diff_in_peer_se)), 2)
      } else {
        print(round(rbind(estimate = coef(fit), se = fit$se), 3))
        print(data.frame(peer = names(p$coef), estimate = round(p$coef, 3), se = round(p$se, 3)), row.names = FALSE)
      }
      row$peer_cpu_s <- round(theirs$seconds, 2)
      row$ratio <- round(theirs$seconds / ours$seconds, 1)
    }
  } else {
    print(round(rbind(estimate = coef(fit), se = fit$se), 3))
  }
  rows[[length(rows) + 1]] <- row
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE)
cat("ratio: peer CPU seconds / velto CPU seconds, one thread each.\n")

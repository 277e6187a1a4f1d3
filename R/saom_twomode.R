# Two-mode networks (actors x activities, such as club membership) among the
# several dependent networks of saom_fit(), as in Snijders, Lomi and Torlo
# (2013): the actors choose their activities, and the activities never act.
#
# The engine runs every network on one node set: the n actors followed by
# the m activities. A one-mode network lives on the actors' block, a
# two-mode network on the actor x activity block, each confined there by its
# mask of permitted ties, and only the actors receive ministeps. In this
# layout the engine's one-mode effects are the two-mode ones: `density`
# counts memberships, `inPop` the squared memberships of the activities
# (their popularity), `outAct` the actors' squared memberships; the
# cross-network effect `from(clubs)` of a one-mode network counts the
# activities two actors share, and `to(friendship)` of a two-mode network
# the friends already in the activity.

# Effects a two-mode network can take, and the cross effects of the other
# networks that can read one.
twomode_effects <- c("density", "outAct", "outActSqrt", "inPop", "inPopSqrt", "egoX", "altX", "to")
twomode_readers <- c("from", "fromSqrt")

# Whether a wave list holds a two-mode network: rectangular matrices.
is_twomode_waves <- function(w) {
  is.list(w) && length(w) >= 1 && all(vapply(w, is.matrix, logical(1))) && nrow(w[[1]]) != ncol(w[[1]])
}

# The waves of a two-mode network as n x m integer matrices (0/1).
twomode_waves <- function(w, name) {
  dims <- vapply(w, function(m) dim(m), integer(2))
  if (any(dims[1, ] != dims[1, 1]) || any(dims[2, ] != dims[2, 1]))
    stop(sprintf("the waves of two-mode network '%s' must all be %d x %d matrices", name, dims[1, 1], dims[2, 1]),
         call. = FALSE)
  lapply(w, function(m) {
    if (anyNA(m) || any(m != 0 & m != 1))
      stop(sprintf("two-mode network '%s' must hold 0/1 values (missing values are not supported)", name),
           call. = FALSE)
    matrix(as.integer(m), nrow(m), ncol(m))
  })
}

# The waves of every network of a fit, on the common node set: actors
# first, then the activities of the two-mode networks (which share them).
multi_node_waves <- function(waves, net_names) {
  twomode <- vapply(net_names, function(k) is_twomode_waves(waves[[k]]), logical(1))
  mats <- lapply(net_names, function(k)
    if (twomode[[k]]) twomode_waves(waves[[k]], k) else saom_waves(waves[[k]]))
  names(mats) <- net_names
  n <- unique(vapply(mats, function(m) nrow(m[[1]]), integer(1)))
  if (length(n) != 1) stop("every network of 'waves' must have the same actors", call. = FALSE)
  m <- unique(vapply(mats[twomode], function(w) ncol(w[[1]]), integer(1)))
  if (length(m) > 1)
    stop("the two-mode networks of 'waves' must have the same activities (columns)", call. = FALSE)
  if (!length(m)) m <- 0L
  if (any(twomode) && all(twomode))
    stop("'waves' needs a one-mode network beside its two-mode networks", call. = FALSE)
  N <- n + m
  padded <- lapply(net_names, function(k) lapply(mats[[k]], function(w) {
    full <- matrix(0L, N, N)
    if (twomode[[k]]) full[seq_len(n), n + seq_len(m)] <- w else full[seq_len(n), seq_len(n)] <- w
    full
  }))
  names(padded) <- net_names
  list(mats = mats, padded = padded, twomode = twomode, n = n, m = m, N = N)
}

# The ties each network may change on the common node set, row-major, one
# network after another.
multi_permitted <- function(nodes) {
  n <- nodes$n
  unlist(lapply(nodes$twomode, function(two) {
    mask <- matrix(0L, nodes$N, nodes$N)
    if (two) mask[seq_len(n), n + seq_len(nodes$m)] <- 1L else mask[seq_len(n), seq_len(n)] <- 1L
    diag(mask) <- 0L
    row_major(mask)
  }), use.names = FALSE)
}

# The effects a two-mode network, and the cross effects reading it, support.
check_twomode_effects <- function(effects, net_names, twomode) {
  for (k in net_names) {
    eff <- effects[[k]]
    if (twomode[[k]]) {
      bad <- eff$label[!eff$name %in% twomode_effects]
      if (length(bad))
        stop(sprintf("the effect %s is not available for two-mode network '%s'; it may use %s", bad[1], k,
                     paste(twomode_effects, collapse = ", ")), call. = FALSE)
    }
    cross <- is_cross_code(eff$code)
    reads_twomode <- cross & twomode[match(eff$other, net_names)] %in% TRUE
    # A cross effect between a one-mode and a two-mode network must be one
    # that joins the two kinds of ties.
    wrong <- if (twomode[[k]]) cross & (reads_twomode | eff$name != "to")
      else reads_twomode & !eff$name %in% twomode_readers
    if (any(wrong))
      stop(sprintf("the effect %s of network '%s' does not join a one-mode and a two-mode network; use %s",
                   eff$label[wrong][1], k, if (twomode[[k]]) "to(<one-mode network>)" else
                     paste0(twomode_readers, "(<two-mode network>)", collapse = " or ")), call. = FALSE)
  }
}

# The engine arrays of a network's effects on the common node set: actor
# values of the actors, zero for the activities; for altX of a two-mode
# network the activities' values (a covariate of length m), centred.
multi_node_arrays <- function(effects, wave, nodes, twomode) {
  n <- nodes$n
  N <- nodes$N
  alter <- twomode & effects$name == "altX"
  plain <- effects
  plain$covariate[alter] <- NA_character_
  arrays <- saom_effect_arrays(plain, wave, n)
  pad <- function(x, width) cbind(x, matrix(0, nrow(x), width - ncol(x)))
  arrays$cov <- pad(arrays$cov, N)
  arrays$table <- pad(arrays$table, N + 1)
  covariates <- attr(effects, "covariates")
  for (h in which(alter)) {
    name <- effects$covariate[h]
    values <- covariates[[name]]
    if (is.null(values) || !is.numeric(values) || length(values) != nodes$m || anyNA(values))
      stop(sprintf("altX(\"%s\") of a two-mode network reads covariate '%s' of the %d activities: give it as a numeric vector of length %d",
                   name, name, nodes$m, nodes$m), call. = FALSE)
    arrays$cov[h, n + seq_len(nodes$m)] <- values - mean(values)
  }
  arrays
}

# Starting value of the density of a two-mode network: the log-odds of the
# share of actor-activity pairs tied.
twomode_start <- function(effects, mats) {
  theta <- unname(attr(effects, "parameters"))
  if (any(theta != 0)) return(theta)
  share <- mean(vapply(mats, mean, numeric(1)))
  share <- min(max(share, 0.01), 0.99)
  theta[effects$code == 0L & effects$kind == "evaluation"][1] <- log(share / (1 - share))
  theta[is.na(theta)] <- 0
  theta
}

# A two-mode network alone: a one-mode network on the actors and the
# activities whose pairs other than actor -> activity are structural zeros
# (10), so that only the actors change ties. The activities' own ministeps
# keep the network as it is, so the rate stays the actors' rate. Actor
# covariates are padded with their mean and activity covariates (read by
# altX) with theirs, which leaves the centred values of the effects as they
# are.
twomode_alone <- function(waves, effects, behaviour = NULL) {
  check_effects(effects)
  mats <- twomode_waves(waves, "waves")
  n <- nrow(mats[[1]])
  m <- ncol(mats[[1]])
  N <- n + m
  alone <- setdiff(twomode_effects, "to")
  bad <- effects$label[!effects$name %in% alone]
  if (length(bad))
    stop(sprintf("the effect %s is not available for a two-mode network; it may use %s", bad[1],
                 paste(alone, collapse = ", ")), call. = FALSE)
  padded <- lapply(mats, function(w) {
    full <- matrix(structural_zero, N, N)
    diag(full) <- 0L
    full[seq_len(n), n + seq_len(m)] <- w
    full
  })
  covariates <- as.list(attr(effects, "covariates"))
  # The behaviour is read as an actor covariate by the engine itself.
  for (h in which(!is.na(effects$covariate) & !effects$covariate %in% behaviour$name)) {
    name <- effects$covariate[h]
    values <- covariates[[name]]
    size <- if (effects$name[h] == "altX") m else n
    if (!is.numeric(values) || is.matrix(values) || length(values) != size || anyNA(values))
      stop(sprintf("%s of a two-mode network reads covariate '%s' of the %d %s: give it as a numeric vector of length %d",
                   effects$label[h], name, size, if (size == m) "activities" else "actors", size), call. = FALSE)
    covariates[[name]] <- if (size == m) c(rep(mean(values), n), values) else c(values, rep(mean(values), m))
  }
  attr(effects, "covariates") <- covariates
  list(waves = padded, effects = effects, n = n, m = m)
}

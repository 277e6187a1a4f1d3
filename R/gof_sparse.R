# Goodness of fit on edge lists: degree, geodesic distance and edgewise
# shared-partner distributions of large sparse networks without an n x n
# matrix. Distances come from a systematic sample of sources when the
# network has more nodes than gof_all_sources.

# Networks up to this many nodes count the distances from every node;
# larger ones from this many sources, spread evenly over the node order.
gof_all_sources <- 1000L

distance_sources <- function(n) {
  if (n <= gof_all_sources) return(seq_len(n))
  unique(as.integer(round(seq(1, n, length.out = gof_all_sources))))
}

# The observed and simulated networks of ergm_gof() as edge lists, or NULL
# when the observed one is better read as a matrix (see sparse_wanted()):
# list(nets (edge matrices, 1-based; undirected each tie once), n,
# directed).
gof_edge_networks <- function(net, simulated, directed) {
  observed <- model_edge_input(net, directed)
  if (is.null(observed)) return(NULL)
  n <- observed$n
  if (inherits(simulated, "velto_ergm_simulation")) simulated <- simulated$networks
  if (is.matrix(simulated) || inherits(simulated, c("network", "igraph", "velto_edgelist")) ||
      is_sparse_matrix(simulated)) simulated <- list(simulated)
  if (!is.list(simulated) || length(simulated) == 0)
    stop("'simulated' must be a network or a non-empty list of networks", call. = FALSE)
  sims <- lapply(seq_along(simulated), function(k) {
    x <- network_edges(simulated[[k]], sprintf("simulated[[%d]]", k))
    if (x$n != n)
      stop(sprintf("every network in 'simulated' must have %d nodes; found %d", n, x$n), call. = FALSE)
    oriented_edges(x, observed$directed)
  })
  list(nets = c(list(observed$edges), sims), n = n, directed = observed$directed)
}

# Degrees of an edge matrix: "degree" (undirected), "indegree" or
# "outdegree".
edge_degrees <- function(e, n, kind) {
  switch(kind, degree = tabulate(c(e[, 1], e[, 2]), n), indegree = tabulate(e[, 2], n),
         outdegree = tabulate(e[, 1], n))
}

# Frequencies of gof_frequencies() from edge matrices; the distance counts
# of a source sample are scaled up to all n sources.
sparse_gof_frequencies <- function(nets, n, kind, max_value, directed) {
  if (kind != "distance") {
    freq <- t(vapply(nets, function(e) as.double(tabulate(edge_degrees(e, n, kind) + 1L, max_value + 1L)),
                     numeric(max_value + 1)))
    colnames(freq) <- 0:max_value
    return(freq)
  }
  sources <- distance_sources(n)
  freq <- t(vapply(nets, function(e)
    .Call(routine("velto_sparse_distances_"), e[, 1] - 1L, e[, 2] - 1L, as.integer(n), as.integer(directed),
          sources - 1L, as.integer(max_value)), numeric(max_value + 1)))
  freq <- freq * (n / length(sources))
  colnames(freq) <- c(seq_len(max_value), if (max_value == n - 1) "Inf" else paste0(">", max_value))
  if (!directed) freq <- freq / 2
  freq
}

# ergm_gof() of edge-list networks.
sparse_gof <- function(input, statistics, max_degree, max_distance) {
  n <- input$n
  directed <- input$directed
  if (is.null(max_degree)) {
    kinds <- if (directed) c("indegree", "outdegree") else "degree"
    max_degree <- max(0, unlist(lapply(input$nets, function(e) lapply(kinds, function(k) max(0, edge_degrees(e, n, k))))))
  }
  gof_result(statistics, directed, n, length(input$nets) - 1L, max_degree, max_distance,
             function(kind, top) sparse_gof_frequencies(input$nets, n, kind, top, directed))
}

# Edgewise shared partners of edge-list networks (as edgewise_partners():
# two-paths i -> k -> j of each tie i -> j when directed): the ties with
# 0 .. top partners of each network, from the engine's esp counts.
sparse_espartners <- function(nets, n, directed) {
  counts <- function(e, top) {
    model <- ergm_model(velto_edgelist(e, n, directed = directed), stats::as.formula(sprintf("~ esp(0:%d)", top)),
                        edges = TRUE)
    unname(sparse_term_stats(model))
  }
  old <- options(velto.sparse = TRUE)
  on.exit(options(old))
  top <- max(0, unlist(lapply(nets, function(e) {
    if (!nrow(e)) return(0)
    deg <- tabulate(c(e[, 1], e[, 2]), n)
    max(pmin(deg[e[, 1]], deg[e[, 2]]))
  })))
  freq <- t(vapply(nets, counts, numeric(top + 1), top = top))
  last <- max(c(0, which(colSums(freq) > 0) - 1))
  freq <- freq[, seq_len(last + 1), drop = FALSE]
  colnames(freq) <- 0:last
  freq
}

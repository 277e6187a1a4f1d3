# User-defined interactions of actor-oriented network effects, written in a
# formula as `egoX("smoke"):recip` or `interaction(egoX("smoke"), recip)`.
#
# An interaction of two or three effects contributes, for a tie i -> j, the
# product of its components' contributions (RSiena manual, section
# "Interaction effects"; Snijders, van de Bunt and Steglich 2010): with s_k(i, j)
# the contribution of component k, the interaction's statistic is the sum
# over the ties i -> j of prod_k s_k(i, j). Components are ego-level effects
# (egoX: the same value for every tie of ego) or dyadic effects (their
# contribution to a tie depends on the pair, not on the tie itself: recip,
# altX, simX, sameX, higher, egoXaltX, egoPlusAltX, altAtLeastX, X,
# XRecip), so that ego-by-dyadic and dyadic-by-dyadic interactions are
# products of well-defined tie contributions. An ego-level effect may also
# interact with one effect whose contribution depends on ego's other ties
# (saom_interaction_ego_codes: degree and triad effects such as outAct,
# inPop, transTrip), as the RSiena manual allows "ego effects with any
# effect": ego i's statistic of the interaction is v_i * s_i(x), the ego
# effect's value times ego's statistic of the other effect, and its
# contribution to a tie the product of the contributions again. Every
# component must also be in the model as a main effect.

# Codes of the effects an interaction may combine.
saom_interaction_codes <- c(egoX = 10L, recip = 1L, altX = 11L, simX = 12L, sameX = 13L, higher = 20L,
                            egoXaltX = 21L, X = 22L, egoPlusAltX = 25L, altAtLeastX = 31L, XRecip = 38L)
saom_interaction_code <- 32L
# Effects whose contributions depend on ego's other ties and whose ego
# statistic is 0 without out-ties: they interact with ego-level effects.
saom_interaction_ego_codes <- c(transTrip = 2L, cycle3 = 3L, inPop = 4L, transTies = 5L, transRecTrip = 6L,
                                inPopSqrt = 7L, outPop = 8L, outPopSqrt = 9L, inAct = 14L, inActSqrt = 15L,
                                outAct = 16L, outActSqrt = 17L, outTrunc = 18L, reciAct = 19L, gwespFF = 24L,
                                gwespFB = 26L, gwespBF = 27L, gwespBB = 28L)

# Whether an interaction's components (effects table rows) are ego and
# dyadic effects, or ego effects and one effect of saom_interaction_ego_codes.
interaction_components_allowed <- function(rows) {
  names <- vapply(rows, function(row) row$name, character(1))
  other <- !names %in% names(saom_interaction_codes)
  all(names[other] %in% names(saom_interaction_ego_codes)) &&
    (!any(other) || (sum(other) == 1 && all(names[!other] == "egoX")))
}

has_sequential_interactions <- function(effects) {
  at <- which(effects$code == saom_interaction_code)
  parts <- stats::na.omit(c(effects$inter1[at], effects$inter2[at], effects$inter3[at]))
  any(effects$code[parts] %in% saom_interaction_ego_codes)
}

# Interactions with a degree or triad component read the whole network, not
# its masked tie variables: refused with missing data or structural ties.
check_panel_interactions <- function(effects) {
  if (!has_interactions(effects) || !has_sequential_interactions(effects)) return(invisible())
  stop(paste("an interaction of an ego effect with a degree or triad effect is not available with missing values,",
             "structural ties or composition change yet"), call. = FALSE)
}

is_interaction_term <- function(term) {
  is.call(term) && (identical(term[[1]], as.name(":")) || identical(term[[1]], as.name("interaction")))
}

# The component terms of an interaction term (`a:b:c` nests to the left).
interaction_components <- function(term) {
  if (!is_interaction_term(term)) return(list(term))
  parts <- as.list(term)[-1]
  if (!is.null(names(parts)) && any(nzchar(names(parts))))
    stop(sprintf("interaction() takes only effects, such as interaction(egoX(\"x\"), recip): %s",
                 paste(deparse(term), collapse = " ")), call. = FALSE)
  unlist(lapply(parts, interaction_components), recursive = FALSE)
}

# The effects table of a formula's terms with interactions: the main effects
# parsed by `parse`, each interaction a row of code 32 labelled by its
# components' labels joined with ":". Rows stay in formula order; `inter`
# holds the components' labels of each interaction row (NULL otherwise).
parse_terms_with_interactions <- function(terms, parse) {
  rows <- lapply(terms, function(term) {
    if (!is_interaction_term(term)) return(list(row = parse(term), components = NULL))
    components <- lapply(interaction_components(term), parse)
    if (!length(components) %in% 2:3)
      stop(sprintf("an interaction combines two or three effects; %s has %d",
                   paste(deparse(term), collapse = " "), length(components)), call. = FALSE)
    labels <- vapply(components, function(row) row$label, character(1))
    if (!interaction_components_allowed(components)) {
      row <- Filter(function(row) !row$name %in% names(saom_interaction_codes), components)[[1]]
      stop(sprintf(paste("the interaction %s has the component %s, which is not available in interactions;",
                         "components are ego and dyadic effects (%s), or egoX effects with one of %s"),
                   paste(labels, collapse = ":"), row$label, paste(names(saom_interaction_codes), collapse = ", "),
                   paste(names(saom_interaction_ego_codes), collapse = ", ")), call. = FALSE)
    }
    for (row in components) {
      if (row$kind != "evaluation")
        stop(sprintf("the interaction %s combines evaluation effects; %s is not one",
                     paste(labels, collapse = ":"), row$label), call. = FALSE)
    }
    if (anyDuplicated(labels))
      stop(sprintf("the interaction %s repeats an effect", paste(labels, collapse = ":")), call. = FALSE)
    row <- components[[1]]
    row[] <- lapply(row, function(x) x[NA_integer_])
    row$name <- "interaction"
    row$code <- saom_interaction_code
    row$kind <- "evaluation"
    row$label <- paste(labels, collapse = ":")
    list(row = row, components = labels)
  })
  table <- do.call(rbind, lapply(rows, `[[`, "row"))
  list(table = table, components = lapply(rows, `[[`, "components"))
}

# The table with its interactions moved after every main effect (the engine
# evaluates an interaction from its components' contributions), its
# parameters kept with their rows, and the component positions in columns
# inter1..inter3 (NA when absent). Unchanged without interactions.
order_interactions <- function(table, components, parameters) {
  is_inter <- !vapply(components, is.null, logical(1))
  if (!any(is_inter)) return(list(table = table, parameters = parameters))
  order <- c(which(!is_inter), which(is_inter))
  table <- table[order, , drop = FALSE]
  components <- components[order]
  parameters <- parameters[order]
  rownames(table) <- NULL
  table$inter1 <- table$inter2 <- table$inter3 <- NA_integer_
  for (k in which(!vapply(components, is.null, logical(1)))) {
    at <- match(components[[k]], table$label)
    if (anyNA(at) || any(table$code[at] == saom_interaction_code))
      stop(sprintf("the interaction %s needs its component %s in the model as a main effect too",
                   table$label[k], components[[k]][is.na(at)][1]), call. = FALSE)
    table$inter1[k] <- at[1]
    table$inter2[k] <- at[2]
    if (length(at) == 3) table$inter3[k] <- at[3]
  }
  table <- table[, c(setdiff(names(table), c("inter1", "inter2", "inter3")), "inter1", "inter2", "inter3")]
  list(table = table, parameters = parameters)
}

has_interactions <- function(effects) any(effects$code == saom_interaction_code)

# The engine's component indices (0-based; -1 for none), or NULL without
# interactions.
interaction_indices <- function(effects) {
  if (!has_interactions(effects)) return(NULL)
  index <- function(x) ifelse(is.na(x), -1L, as.integer(x) - 1L)
  list(inter_first = index(effects$inter1), inter_second = index(effects$inter2),
       inter_third = index(effects$inter3))
}

# Interactions are refused where their statistic is not the product of tie
# contributions as defined: undirected networks, and components that read
# the behaviour (their statistics use the behaviour at the start of the
# period, the contributions the current one).
check_interactions <- function(effects, directed, on_behaviour = integer(nrow(effects))) {
  if (!has_interactions(effects)) return(invisible())
  at <- which(effects$code == saom_interaction_code)
  if (!directed)
    stop(sprintf("the interaction %s needs a directed network", effects$label[at[1]]), call. = FALSE)
  for (k in at) {
    parts <- stats::na.omit(c(effects$inter1[k], effects$inter2[k], effects$inter3[k]))
    if (any(on_behaviour[parts] == 1L))
      stop(sprintf("the interaction %s has a component on the behaviour, which interactions do not support yet",
                   effects$label[k]), call. = FALSE)
  }
}

# Statistics of the interaction effects on the network `m`, evaluated by the
# engine from the same contributions the simulation uses: a run at rate 0
# makes no ministep and returns the statistics of its start network.
interaction_stats <- function(m, effects, arrays, directed) {
  n <- nrow(m)
  args <- period_args(m, effects, arrays, NULL, n, 0L, FALSE, 0L, directed)
  args[[period_slot[["rate"]]]] <- 0
  res <- run_engine(NULL, 1L, args, 1L, "runs")
  res$stats[effects$code == saom_interaction_code]
}

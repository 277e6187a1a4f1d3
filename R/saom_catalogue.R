# The catalogue of actor-oriented effects, read from the engine so that the
# names used in formulas always map to the codes the engine evaluates.

saom_catalogue_cache <- new.env(parent = emptyenv())

saom_parameter_kinds <- c("none", "threshold", "decay", "one", "root")
saom_families <- c("network", "cross-network", "behaviour")

# The engine's catalogue as a data frame (read once per session).
saom_catalogue <- function() {
  if (is.null(saom_catalogue_cache$table)) {
    raw <- .Call(routine("velto_saom_effect_catalogue_"))
    family <- saom_families[raw$family + 1L]
    parameter <- saom_parameter_kinds[raw$parameter + 1L]
    needs <- ifelse(raw$dyadic, "dyadic covariate",
                    ifelse(raw$covariate, ifelse(family == "cross-network", "second network", "actor covariate"),
                           "none"))
    saom_catalogue_cache$table <- data.frame(
      name = raw$name, family = family, code = raw$code, covariate = raw$covariate, parameter = parameter,
      description = raw$description, dyadic = raw$dyadic, needs = needs,
      formula = saom_effect_usage(raw$name, needs, parameter), stringsAsFactors = FALSE)
  }
  saom_catalogue_cache$table
}

# How each effect is written in a formula: its name, the covariate or
# network it reads and its numeric parameter.
saom_effect_usage <- function(name, needs, parameter) {
  what <- c(none = NA, `actor covariate` = "\"x\"", `dyadic covariate` = "\"w\"", `second network` = "\"net2\"")
  number <- c(none = NA, threshold = "2", decay = "0.69", one = NA, root = NA)
  vapply(seq_along(name), function(k) {
    args <- stats::na.omit(c(what[[needs[k]]], number[[parameter[k]]]))
    if (length(args)) sprintf("%s(%s)", name[k], paste(args, collapse = ", ")) else name[k]
  }, character(1))
}

# Network effects: name, code, whether the effect reads an actor covariate,
# and how its numeric parameter is used ("none", "threshold", "decay" for the
# geometrically weighted tables, "one" for the popularity/activity effects
# whose statistic needs the parameter 1).
saom_network_effects <- function() {
  table <- saom_catalogue()
  table[table$family == "network", c("name", "code", "covariate", "parameter", "dyadic")]
}

# Cross-network effects of co-evolution, reading a second network: a named
# vector of codes.
saom_cross_effects <- function() {
  table <- saom_catalogue()
  cross <- table[table$family == "cross-network", ]
  stats::setNames(cross$code, cross$name)
}

# Parameter p1 of a cross-network effect: 2 takes the square root.
saom_cross_parameter <- function(name) {
  table <- saom_catalogue()
  if (identical(table$parameter[table$name == name & table$family == "cross-network"], "root")) 2 else 0
}

# Behaviour effects: a named vector of codes, with the names of those that
# read an actor covariate as attribute "covariate".
saom_behaviour_effects <- function() {
  table <- saom_catalogue()
  beh <- table[table$family == "behaviour", ]
  structure(stats::setNames(beh$code, beh$name), covariate = beh$name[beh$covariate])
}

#' Effects available for actor-oriented models
#'
#' Lists the effects that [saom_effects()], [saom_coevolve()] and
#' [saom_behaviour()] accept, by their short conventional names (the names
#' of Ripley, Snijders, Boda, Voros and Preciado's RSiena manual), with the
#' engine code each name selects, whether it reads an actor covariate (for
#' cross-network effects: the other network) and how it uses a numeric
#' parameter. The list comes from the engine itself.
#'
#' @param family `NULL` for every effect, or one of `"network"`,
#'   `"cross-network"` and `"behaviour"`.
#' @return A data frame with columns `name`, `family`, `code`, `covariate`,
#'   `parameter`, `description`, `dyadic` (whether the effect reads a dyadic
#'   covariate), `needs` (`"none"`, `"actor covariate"`, `"dyadic
#'   covariate"` or `"second network"`) and `formula` (how the effect is
#'   written, with placeholder names and parameters).
#' @examples
#' saom_effects_available("behaviour")
#' head(saom_effects_available())
#' @export
saom_effects_available <- function(family = NULL) {
  table <- saom_catalogue()
  if (!is.null(family)) {
    if (!is.character(family) || length(family) != 1 || !family %in% saom_families)
      stop(sprintf("'family' must be NULL or one of %s", paste0("\"", saom_families, "\"", collapse = ", ")),
           call. = FALSE)
    table <- table[table$family == family, ]
  }
  rownames(table) <- NULL
  table
}

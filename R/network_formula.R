# Formulas with the network on their left, as statnet users write them.

# Splits `net ~ terms` into the network (evaluated where the formula was
# written) and the one-sided formula of terms; any other `net` is returned
# with `formula` as it is.
network_formula <- function(net, formula) {
  if (!inherits(net, "formula")) return(list(net = net, formula = formula))
  if (length(net) != 3)
    stop("'net' is a formula without a network on its left; write net ~ terms, or give the network and ~ terms",
         call. = FALSE)
  if (!is.null(formula))
    stop("give either net ~ terms, or the network and a one-sided 'formula', not both", call. = FALSE)
  network <- eval(net[[2]], environment(net))
  list(net = network, formula = net[-2])
}

# The velto tour on data shipped with the package.
library(velto)

data(florentine_marriage, package = "velto")
net <- florentine_marriage
wealth <- attr(net, "wealth")

cat("velto", as.character(utils::packageVersion("velto")),
    "- native interface version", abi_version(), "\n\n")
cat("Florentine marriage network:", nrow(net), "families,", sum(net) / 2, "ties\n\n")

terms <- c(edges = 0, mutual = 1, "nodecov(wealth)" = 2, "nodematch(wealth)" = 3,
           "absdiff(wealth)" = 4, "gwesp(0.5)" = 5, "gwdsp(0.5)" = 6)
params <- ifelse(terms >= 5, 0.5, 0)
values <- ergm_term_stats(net, terms, params, covariate = wealth, directed = FALSE)
cat("ERGM term statistics\n")
for (k in seq_along(terms)) cat(sprintf("  %-18s %12.4f\n", names(terms)[k], values[k]))

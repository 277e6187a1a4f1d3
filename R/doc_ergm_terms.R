# Help pages of the ERGM terms, one per family of related terms.

#' ERGM terms in velto
#'
#' The terms of [ergm_stats()], [ergm_mple()], [ergm_fit()] and
#' [ergm_simulate()] are written as in statnet's `ergm`, with the same
#' names, arguments and statistics, in a one-sided formula (`~ edges +
#' gwesp(0.5)`) or with the network on the left (`net ~ edges + gwesp(0.5)`).
#' Each family has its own page:
#'
#' - [edges], [mutual]: ties and reciprocity ([ergm_terms_ties]);
#' - [nodecov], [absdiff], [nodematch], [nodefactor], [nodemix], [edgecov]:
#'   node and dyad attributes ([ergm_terms_attributes]);
#' - [triangle], [ttriple], [ctriple], [transitive], [twopath]: triads
#'   ([ergm_terms_triads]);
#' - [kstar], [istar], [ostar], [degree], [idegree], [odegree], [isolates]:
#'   degrees ([ergm_terms_degree]);
#' - [gwdegree], [gwesp], [gwdsp], [dgwesp], [dgwdsp] and the in/out
#'   variants: geometrically weighted terms ([ergm_terms_geometric]);
#' - [ref_overlap], [ref_reverse]: comparison with a reference network in
#'   simulation ([ergm_terms_reference]).
#'
#' Notation: y_ij is 1 when there is a tie from i to j; a sum "over ties" is
#' over the pairs i < j with a tie in an undirected network and over the
#' ordered pairs with a tie i -> j in a directed one. [velto_unsupported]
#' lists the statnet terms and options that velto does not have yet.
#'
#' @name velto_ergm_terms
#' @aliases ergm_terms
#' @seealso [velto_saom_effects], [velto_alaam_effects]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ edges + triangle + gwesp(0.5))
NULL

#' ERGM terms: ties and reciprocity
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `edges` | sum over ties of 1: the number of ties | both |
#' | `mutual` | directed: sum over i < j of y_ij y_ji, the reciprocated pairs; undirected: the number of ties | both |
#'
#' No arguments. statnet spells them the same; `mutual` with arguments
#' (`same`, `by`, `diff`) is not available. `edges` is the term of the
#' dyad-independent (Bernoulli) model, whose MLE is the log-odds of the
#' density.
#'
#' @name ergm_terms_ties
#' @aliases edges mutual
#' @seealso [velto_ergm_terms]
#' @examples
#' data(coleman)
#' ergm_stats(coleman$fall ~ edges + mutual)
NULL

#' ERGM terms: node and dyad attributes
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `nodecov("x")` | sum over ties of x_i + x_j | both |
#' | `nodeicov("x")`, `nodeocov("x")` | sum over ties i -> j of x_j (receiver), x_i (sender) | directed |
#' | `absdiff("x")` | sum over ties of abs(x_i - x_j) | both |
#' | `nodematch("a", diff = FALSE)` | sum over ties of 1(a_i = a_j); with `diff = TRUE` one statistic per category | both |
#' | `nodefactor("a", levels = -1)` | per category l: sum over ties of 1(a_i = l) + 1(a_j = l), the first category left out | both |
#' | `nodeifactor("a")`, `nodeofactor("a")` | the same counting receivers, senders | directed |
#' | `nodemix("a")` | ties per (ordered when directed) pair of categories, the first pair left out | both |
#' | `edgecov(m)` | sum over ties of m_ij for a numeric n x n matrix m | both |
#'
#' Arguments: the attribute's name as a string (or a bare name); `x` must be
#' numeric, `a` may be character, factor, logical or numeric (the categories
#' are a factor's levels or the sorted distinct values). Attributes are
#' looked up in `nodes`, then among the vertex attributes of a `network` or
#' `igraph` object, then among the attributes of a matrix. `edgecov()` takes
#' the matrix itself.
#'
#' statnet spelling: the same. Differences: `absdiff(pow = )`,
#' `nodematch(keep = )` and `nodemix(levels = , levels2 = )` are not
#' available.
#'
#' @name ergm_terms_attributes
#' @aliases nodecov nodeicov nodeocov absdiff nodematch nodefactor nodeifactor nodeofactor nodemix edgecov
#' @seealso [velto_ergm_terms]
#' @examples
#' data(florentine_marriage)
#' rich <- attr(florentine_marriage, "wealth") > 50
#' ergm_stats(florentine_marriage ~ nodecov("wealth") + absdiff("wealth") + nodematch("rich") +
#'              nodefactor("rich"), nodes = list(rich = rich))
NULL

#' ERGM terms: triangles and triads
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `triangle` | undirected: sum over i < j < k of y_ij y_jk y_ik; directed: `ttriple + ctriple` | both |
#' | `ttriple` | sum over i, j, k of y_ij y_jk y_ik: transitive triples (each triad counted once per transitive ordering) | directed |
#' | `ctriple` | sum over i, j, k of y_ij y_jk y_ki / 3: the cyclic triples (directed 3-cycles) | directed |
#' | `transitive` | the number of triads of type 030T, 120D, 120U or 300 of the triad census (Holland and Leinhardt 1970) | directed |
#' | `twopath` | directed: sum over distinct i, j, k of y_ij y_jk; undirected: the 2-stars | both |
#'
#' No arguments. statnet spells them the same. `transitive` counts triads,
#' not triples: a 300 triad (all six ties) counts once in `transitive` but
#' six times in `ttriple`, and a 120U triad once and twice; statnet's
#' `transitive` counts triads too, so the numbers agree with it. The
#' attribute arguments of statnet's `triangle(attr, diff)` and
#' `ttriple(attr, diff)` are not available.
#'
#' @name ergm_terms_triads
#' @aliases triangle ttriple ctriple transitive twopath
#' @seealso [velto_ergm_terms]
#' @examples
#' data(coleman)
#' ergm_stats(coleman$fall ~ triangle + ttriple + ctriple + transitive + twopath)
NULL

#' ERGM terms: stars and degrees
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `kstar(k)` | sum over nodes of choose(d_i, k), d_i the degree; one statistic per value of k | undirected |
#' | `istar(k)`, `ostar(k)` | the same with in-degrees, out-degrees | directed |
#' | `degree(d)` | the number of nodes of degree d; one statistic per value of d | undirected |
#' | `idegree(d)`, `odegree(d)` | the number of nodes of in-degree, out-degree d | directed |
#' | `isolates` | the number of nodes without ties (in either direction) | both |
#'
#' Arguments: `k` and `d` are vectors of whole numbers (`kstar(2:3)` gives
#' two statistics). statnet spells them the same; the attribute arguments
#' (`by`, `homophily`, `attr`) are not available.
#'
#' @name ergm_terms_degree
#' @aliases kstar istar ostar degree idegree odegree isolates
#' @seealso [velto_ergm_terms]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ kstar(2:3) + degree(0:2) + isolates)
NULL

#' ERGM terms: geometrically weighted degrees and shared partners
#'
#' With the decay a and the weights w_k = e^a (1 - (1 - e^-a)^k) (Hunter
#' 2007):
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `gwdegree(a)` | sum over k >= 1 of w_k D_k, D_k the nodes of degree k | undirected |
#' | `gwidegree(a)`, `gwodegree(a)` | the same with in-degrees, out-degrees | directed |
#' | `gwesp(a)` | sum over k >= 1 of w_k EP_k, EP_k the ties whose two ends share exactly k partners (directed: type OTP, partners k with i -> k -> j) | both |
#' | `gwdsp(a)` | sum over k >= 1 of w_k DP_k, DP_k the pairs (tied or not) with exactly k shared partners (directed: OTP) | both |
#' | `dgwesp(a, type = "OTP")`, `dgwdsp(a, type = "OTP")` | the same with shared partners of type OTP (i -> k -> j), ITP (j -> k -> i), OSP (i -> k, j -> k) or ISP (k -> i, k -> j) | directed |
#'
#' The decay is fixed, between 0 and 700: `gwesp(0.5)` is statnet's
#' `gwesp(0.5, fixed = TRUE)` and its statistic is named
#' `gwesp.fixed.0.5` as in statnet. Curved terms (an estimated decay,
#' statnet's `fixed = FALSE`) and the `cutoff` argument are not available.
#'
#' @references Hunter, D. R. (2007). Curved exponential family models for
#'   social networks. Social Networks 29, 216-230.
#' @name ergm_terms_geometric
#' @aliases gwdegree gwidegree gwodegree gwesp gwdsp dgwesp dgwdsp
#' @seealso [velto_ergm_terms]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ gwdegree(0.5) + gwesp(0.5) + gwdsp(0.5))
#' data(coleman)
#' ergm_stats(coleman$fall ~ gwidegree(0.5) + dgwesp(0.5, type = "OSP"))
NULL

#' ERGM terms: comparison with a reference network
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `ref_overlap` | sum over ties of r_ij: the ties shared with the reference network r | both |
#' | `ref_reverse` | sum over ties i -> j of r_ji: the ties that reverse a reference tie | directed |
#'
#' Only [ergm_simulate()] has them, with its argument `reference`; in fits
#' and statistics use `edgecov(r)` (and `edgecov(t(r))`), which give the same
#' numbers. statnet has no terms of these names; `edgecov` is its spelling.
#'
#' @name ergm_terms_reference
#' @aliases ref_overlap ref_reverse
#' @seealso [velto_ergm_terms]
#' @examples
#' data(coleman)
#' ergm_stats(coleman$spring ~ edges + edgecov(coleman$fall))
NULL

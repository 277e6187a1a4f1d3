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
#' - [nodecov], [absdiff], [diff], [nodematch], [nodefactor], [nodemix],
#'   [edgecov], [sender], [receiver], [sociality]: node and dyad attributes
#'   and node effects ([ergm_terms_attributes]);
#' - [triangle], [ttriple], [ctriple], [transitive], [twopath], [cycle]:
#'   triads and cycles ([ergm_terms_triads]);
#' - [kstar], [istar], [ostar], [degree], [idegree], [odegree], [degrange],
#'   [concurrent], [isolates]: degrees ([ergm_terms_degree]);
#' - [esp], [dsp], [nsp], [desp], [ddsp], [dnsp]: shared partner counts
#'   ([ergm_terms_shared_partners]);
#' - [gwdegree], [gwesp], [gwdsp], [gwnsp], [dgwesp], [dgwdsp], [dgwnsp] and
#'   the in/out variants: geometrically weighted terms, with a fixed or an
#'   estimated decay ([ergm_terms_geometric]);
#' - `offset()` terms and sample-space `constraints` ([ergm_constraints]);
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
#' | `mutual` | sum over i < j of y_ij y_ji: the reciprocated pairs | directed |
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

#' ERGM terms: node and dyad attributes, node effects
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `nodecov("x")` | sum over ties of x_i + x_j | both |
#' | `nodeicov("x")`, `nodeocov("x")` | sum over ties i -> j of x_j (receiver), x_i (sender) | directed |
#' | `absdiff("x")` | sum over ties of abs(x_i - x_j) | both |
#' | `diff("x", pow = 1, dir = "t-h", sign.action = "identity")` | sum over ties i -> j of f(x_i - x_j)^pow (`dir = "h-t"`: f(x_j - x_i)), the power keeping the sign; f is the identity, `abs`, `"posonly"` (max(0, .)) or `"negonly"` (min(0, .)); undirected: i is the lower index | both |
#' | `nodematch("a", diff = FALSE, levels = NULL)` | sum over ties of 1(a_i = a_j), counting only categories in `levels`; with `diff = TRUE` one statistic per category | both |
#' | `nodefactor("a", levels = -1)` | per category l: sum over ties of 1(a_i = l) + 1(a_j = l), the first category left out | both |
#' | `nodeifactor("a")`, `nodeofactor("a")` | the same counting receivers, senders | directed |
#' | `nodemix("a", levels = NULL, levels2 = -1)` | ties per cell (pair of categories, ordered when directed) of the mixing matrix of the categories in `levels`; `levels2` chooses the cells, by default all but the first | both |
#' | `edgecov(x, attrname = NULL)` | sum over ties of x_ij | both |
#' | `sender(base = 1, nodes = NULL)` | per node i: its out-degree, sum over j of y_ij | directed |
#' | `receiver(base = 1, nodes = NULL)` | per node j: its in-degree, sum over i of y_ij | directed |
#' | `sociality(base = 1, nodes = NULL)` | per node i: its degree | undirected |
#'
#' Arguments: the attribute's name as a string (or a bare name); `x` must be
#' numeric, `a` may be character, factor, logical or numeric (the categories
#' are a factor's levels or the sorted distinct values). Attributes are
#' looked up in `nodes`, then among the vertex attributes of a `network` or
#' `igraph` object, then among the attributes of a matrix.
#'
#' `levels` (of `nodematch`, `nodefactor`, `nodemix`) and `levels2` choose
#' categories and cells as statnet does: a vector of values (the categories
#' themselves), of positive positions, of negative positions to leave out,
#' or `TRUE`/`NULL` for all. `keep` is `nodematch`'s older name for
#' `levels` (positions), as in statnet; give one of the two. Cells of
#' `nodemix` are ordered row by row of the mixing matrix (undirected: the
#' upper triangle) and labelled `mix.a.l1.l2`.
#'
#' `edgecov()` takes an n x n numeric matrix, a `network` object (its ties,
#' or its edge attribute `attrname`), or the name of a network attribute or
#' of an edge attribute of `net` (a `network` object), as statnet does.
#'
#' `sender`, `receiver` and `sociality` give one statistic per node, labelled
#' `sender2`, ... (by node index), all but node `base` (positions; `base = 0`
#' keeps all); `nodes` chooses the nodes instead. With the `edges` term in
#' the model one node must be left out, as in statnet. These terms are the
#' p1 model's sender and receiver effects (Holland and Leinhardt 1981).
#'
#' statnet spelling: the same, with the same labels. Differences:
#' `absdiff(pow = )`, `nodecov`'s functions of attributes and the `by`
#' argument of the node effects are not available.
#'
#' @references Holland, P. W. and Leinhardt, S. (1981). An exponential family
#'   of probability distributions for directed graphs. Journal of the American
#'   Statistical Association 76, 33-50.
#' @name ergm_terms_attributes
#' @aliases nodecov nodeicov nodeocov absdiff diff nodematch nodefactor nodeifactor nodeofactor nodemix edgecov sender receiver sociality
#' @seealso [velto_ergm_terms]
#' @examples
#' data(florentine_marriage)
#' rich <- attr(florentine_marriage, "wealth") > 50
#' ergm_stats(florentine_marriage ~ nodecov("wealth") + absdiff("wealth") + nodematch("rich") +
#'              nodefactor("rich") + nodemix("rich", levels2 = -1), nodes = list(rich = rich))
#' data(coleman)
#' ergm_stats(coleman$fall ~ diff("x", dir = "h-t", sign.action = "abs") + sender(nodes = 1:3) +
#'              edgecov(coleman$spring), nodes = list(x = rowSums(coleman$fall)))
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
#' | `cycle(k)` | the number of cycles of length k: directed, closed paths i1 -> i2 -> ... -> ik -> i1 of distinct nodes (`cycle(2)`: the mutual pairs, `cycle(3)`: `ctriple`); undirected, cycles of k >= 3 distinct nodes (`cycle(3)`: `triangle`); each cycle counted once | both |
#'
#' `cycle(k)` takes a vector of lengths, 2 to 32 (undirected 3 to 32), and
#' gives one statistic per length, labelled `cycle3`, ... The other terms
#' have no arguments. statnet spells them the same (its `cycle` takes
#' `semi = TRUE` for semi-cycles, which velto does not have). `transitive` counts triads,
#' not triples: a 300 triad (all six ties) counts once in `transitive` but
#' six times in `ttriple`, and a 120U triad once and twice. statnet's
#' current `transitive` counts transitive triples instead (its value equals
#' its `ttriple`: 372 against velto's 98 triads on `coleman$fall`), so to
#' match a statnet model that uses `transitive`, write `ttriple`. The
#' attribute arguments of statnet's `triangle(attr, diff)` and
#' `ttriple(attr, diff)` are not available.
#'
#' @name ergm_terms_triads
#' @aliases triangle ttriple ctriple transitive twopath cycle
#' @seealso [velto_ergm_terms]
#' @examples
#' data(coleman)
#' ergm_stats(coleman$fall ~ triangle + ttriple + ctriple + transitive + twopath + cycle(2:4))
NULL

#' ERGM terms: stars and degrees
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `kstar(k)` | sum over nodes of choose(d_i, k), d_i the degree; one statistic per value of k | undirected |
#' | `istar(k)`, `ostar(k)` | the same with in-degrees, out-degrees | directed |
#' | `degree(d)` | the number of nodes of degree d; one statistic per value of d | undirected |
#' | `idegree(d)`, `odegree(d)` | the number of nodes of in-degree, out-degree d | directed |
#' | `degrange(from, to = Inf)` | the number of nodes with from <= degree < to; one statistic per pair of `from` and `to` (recycled) | undirected |
#' | `idegrange(from, to = Inf)`, `odegrange(from, to = Inf)` | the same with in-degrees, out-degrees | directed |
#' | `concurrent` | the number of nodes of degree 2 or more (`degrange(2)`) | undirected |
#' | `isolates` | the number of nodes without ties (in either direction) | both |
#'
#' Arguments: `k` and `d` are vectors of whole numbers (`kstar(2:3)` gives
#' two statistics). `degrange` statistics are labelled as statnet's,
#' `deg1to3` and `deg2+` (`to = Inf`). statnet spells them the same; the attribute arguments
#' (`by`, `homophily`, `attr`) are not available.
#'
#' @name ergm_terms_degree
#' @aliases kstar istar ostar degree idegree odegree degrange idegrange odegrange concurrent isolates
#' @seealso [velto_ergm_terms]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ kstar(2:3) + degree(0:2) + degrange(1, c(3, Inf)) + concurrent +
#'              isolates)
NULL

#' ERGM terms: shared partner counts
#'
#' Two nodes i and j share a partner k (k distinct from both) of a type:
#' undirected, k is tied to both; directed, OTP (outgoing two-path,
#' i -> k -> j), ITP (incoming two-path, j -> k -> i), OSP (outgoing shared
#' partner, i -> k and j -> k) or ISP (incoming shared partner, k -> i and
#' k -> j). sp_ij is the number of such partners.
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `esp(d)` | edgewise: the number of ties i -> j (undirected: i - j) with sp_ij = d | both |
#' | `dsp(d)` | dyadwise: the number of pairs, tied or not, with sp_ij = d | both |
#' | `nsp(d)` | non-edgewise: the number of pairs without a tie with sp_ij = d (`dsp(d) - esp(d)`) | both |
#' | `desp(d, type = "OTP")`, `ddsp(d, type = "OTP")`, `dnsp(d, type = "OTP")` | the same with shared partners of the given type | directed |
#'
#' `d` is a vector of whole numbers from 0; one statistic per value,
#' labelled as statnet's (`esp1`, `dsp0`, `nsp2`, `esp.OSP1`, ...). On a
#' directed network `esp`, `dsp` and `nsp` use type OTP, as statnet's do.
#'
#' Pairs on directed networks: edgewise terms count the ties i -> j; the
#' dyadwise and non-edgewise ones count every ordered pair (i, j), i != j, as
#' statnet does. OTP and ITP partners of (i, j) and (j, i) differ, so each
#' ordered pair counts on its own; OSP and ISP are symmetric (sp_ij = sp_ji),
#' so each unordered pair counts twice (and its tie, for `dnsp`, is the
#' tie i -> j of the ordered pair). The same convention holds for `dgwdsp`
#' and `dgwnsp` ([ergm_terms_geometric]).
#'
#' statnet spelling: the same. Its `L`-argument forms (`L.base`, `L.in.order`)
#' and the `RTP` type are not available.
#'
#' @references Hunter, D. R. (2007). Curved exponential family models for
#'   social networks. Social Networks 29, 216-230.
#' @name ergm_terms_shared_partners
#' @aliases esp dsp nsp desp ddsp dnsp
#' @seealso [velto_ergm_terms], [ergm_terms_geometric]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ esp(0:2) + dsp(0:2) + nsp(0:2))
#' data(coleman)
#' ergm_stats(coleman$fall ~ desp(1, type = "OTP") + ddsp(1, type = "OSP") + dnsp(1, type = "ISP"))
NULL

#' ERGM terms: geometrically weighted degrees and shared partners
#'
#' With the decay a and the weights w_k = e^a (1 - (1 - e^-a)^k) (Hunter
#' 2007):
#'
#' | Term | Statistic | Networks |
#' |---|---|---|
#' | `gwdegree(decay)` | sum over k >= 1 of w_k D_k, D_k the nodes of degree k | undirected |
#' | `gwidegree(decay)`, `gwodegree(decay)` | the same with in-degrees, out-degrees | directed |
#' | `gwesp(decay)` | sum over k >= 1 of w_k EP_k, EP_k = `esp(k)` the ties whose ends share exactly k partners (directed: type OTP) | both |
#' | `gwdsp(decay)` | sum over k >= 1 of w_k DP_k, DP_k = `dsp(k)` the pairs, tied or not, with exactly k shared partners (directed: OTP) | both |
#' | `gwnsp(decay)` | sum over k >= 1 of w_k NP_k, NP_k = `nsp(k)` the pairs without a tie with exactly k shared partners (directed: OTP) | both |
#' | `dgwesp(decay, type = "OTP")`, `dgwdsp`, `dgwnsp` | the same with shared partners of type OTP (i -> k -> j), ITP (j -> k -> i), OSP (i -> k, j -> k) or ISP (k -> i, k -> j) | directed |
#'
#' Pairs are counted as for [dsp] and [nsp]: on directed networks every
#' ordered pair, so with the symmetric types OSP and ISP `dgwdsp` and
#' `dgwnsp` count each unordered pair twice, as statnet does.
#'
#' **Fixed decay** (`fixed = TRUE`, the default): the decay is a number
#' between 0 and 700 and the term is one statistic: `gwesp(0.5)` is
#' statnet's `gwesp(0.5, fixed = TRUE)`, named `gwesp.fixed.0.5`
#' (`gwesp.OSP.fixed.0.5` for `dgwesp(0.5, type = "OSP")`) as in statnet.
#'
#' **Estimated decay** (`fixed = FALSE`, `cutoff = 30`): a curved term
#' (Hunter and Handcock 2006). The term becomes its counts for k = 1 to
#' `cutoff` (at most the largest possible count), such as `esp(1:30)`, with
#' the coefficients eta_k = theta w_k(a) of two parameters, theta and the
#' decay a; `decay` is then the starting value of a. [ergm_stats()] returns
#' the counts, labelled `gwesp#1`, `gwesp#2`, ...; [ergm_fit()] estimates
#' theta and a, labelled `gwesp` and `gwesp.decay` (`gwesp.OSP` and
#' `gwesp.OSP.decay` for `dgwesp(type = "OSP")`), with their standard errors, as statnet
#' labels `gwesp` and `gwesp.decay`; the decays are kept between 0 and 20.
#' The fit's log-likelihood is not computed. `offset()` of such a term is
#' refused (fix its decay instead).
#'
#' statnet spelling: the same. Differences: the `cutoff` of a fixed decay
#' is not used (the sums run over all k), and the `L`-argument forms and
#' the `RTP` type are not available.
#'
#' @references Hunter, D. R. (2007). Curved exponential family models for
#'   social networks. Social Networks 29, 216-230.
#'
#'   Hunter, D. R. and Handcock, M. S. (2006). Inference in curved
#'   exponential family models for networks. Journal of Computational and
#'   Graphical Statistics 15, 565-583.
#' @name ergm_terms_geometric
#' @aliases gwdegree gwidegree gwodegree gwesp gwdsp gwnsp dgwesp dgwdsp dgwnsp
#' @seealso [velto_ergm_terms], [ergm_terms_shared_partners]
#' @examples
#' data(florentine_marriage)
#' ergm_stats(florentine_marriage ~ gwdegree(0.5) + gwesp(0.5) + gwdsp(0.5) + gwnsp(0.5))
#' ergm_stats(florentine_marriage ~ edges + gwesp(0.5, fixed = FALSE, cutoff = 3))
#' data(coleman)
#' ergm_stats(coleman$fall ~ gwidegree(0.5) + dgwesp(0.5, type = "OSP") + dgwnsp(0.5, type = "ISP"))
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

#' ERGM offsets and sample-space constraints
#'
#' **Offsets.** A term written `offset(term)` in the formula of
#' [ergm_mple()], [ergm_fit()] or [ergm_simulate()] has a coefficient given
#' by the argument `offset.coef` (one per statistic of the offset terms, in
#' formula order) and is not estimated: the chains sample with it, and the
#' estimation, its convergence test and covariance concern the other terms.
#' Its label is `offset(term)`, and the summary shows it with its value and
#' no standard error, as statnet's ergm does. The coefficients must be
#' finite (statnet's `-Inf` offsets that forbid ties are written as
#' constraints here, below). An offset of a curved term (`fixed = FALSE`) is
#' refused.
#'
#' **Constraints.** The argument `constraints` of [ergm_fit()],
#' [ergm_mple()] and [ergm_simulate()] is a one-sided formula spelled as in
#' statnet's ergm; its constraints restrict the networks the model gives
#' positive probability to, and the fit is the model conditional on them:
#'
#' | Constraint | Networks allowed | Networks |
#' |---|---|---|
#' | `edges` | the observed number of ties (a proposal swaps a tie and a non-tie; leave the `edges` term out of the model) | both |
#' | `degrees` | every node's observed degree (directed: in- and out-degrees; two ties exchange their ends, directed networks also reverse three-cycles) | both |
#' | `idegrees`, `odegrees` | the observed in-degrees, out-degrees (a tie moves its tail, its head) | directed |
#' | `bd(maxout = , maxin = )` | (out-, in-) degrees at most these bounds (undirected: `maxout` bounds every degree) | both |
#' | `fixallbut(free)` | only the dyads of `free` may differ from the observed network | both |
#' | `fixedas(present, absent)` | the dyads of `present` stay ties, those of `absent` non-ties | both |
#' | `blocks(attr, levels = NULL, levels2 = FALSE)` | the dyads between the categories of the chosen cells of the mixing matrix of `attr` (cells ordered as in [nodemix]) stay as observed | both |
#'
#' `free`, `present` and `absent` are two-column edge lists (node indices or
#' node names), or n x n 0/1 matrices or networks whose ties are the dyads.
#' Several constraints may be combined with `+`. The proposals are
#' symmetric, so the chains sample the model restricted to the allowed
#' networks. The dyads fixed by `fixallbut`, `fixedas` and `blocks` are left
#' out of the pseudo-likelihood and never proposed; [nobs()] counts the free
#' dyads. The pseudo-likelihood start leaves out `edges`, `degrees` and
#' `bd`, which no single toggle keeps ([ergm_mple()] leaves them out too);
#' the log-likelihood is available under `edges`, not under fixed or
#' bounded degrees.
#'
#' statnet spelling: the same. statnet's other constraints (`b1degrees`,
#' `degreedist`, `egocentric`, `observed`, the dyad-level `Dyads()`) and
#' `obs.constraints` are not available ([velto_unsupported]).
#'
#' @name ergm_constraints
#' @aliases offset constraints degrees idegrees odegrees bd fixallbut fixedas blocks
#' @seealso [velto_ergm_terms], [ergm_fit()], [ergm_simulate()]
#' @examples
#' data(florentine_marriage)
#' fit <- ergm_mple(florentine_marriage ~ offset(edges) + triangle, offset.coef = -1.5)
#' coef(fit)
#' free <- which(upper.tri(florentine_marriage[1:12, 1:12]), arr.ind = TRUE)
#' ergm_mple(florentine_marriage ~ edges + triangle, constraints = ~ fixallbut(free))
NULL

# Help page of the ALAAM effects, and the page of what velto does not have.

#' ALAAM effects in velto
#'
#' The auto-logistic actor attribute model of [alaam_fit()], [alaam_bayes()],
#' [alaam_stats()], [alaam_simulate()] and [alaam_gof()] has the probability
#' of the outcome vector y (y_i = 1 for an adopter) proportional to
#' exp(sum_k theta_k z_k(y, A, x)), with the effects chosen by a formula
#' (`effects = ~ density + contagion + egoX(age)`). With A the ties
#' (A_ij = 1 for a tie i -> j; self-ties ignored) and d_i the degree
#' (directed: the out-degree):
#'
#' | Effect | Statistic z | Networks |
#' |---|---|---|
#' | `density` | sum_i y_i: the adopters | both |
#' | `egoX(x)` | sum_i y_i x_i: the covariate summed over the adopters | both |
#' | `alterX(x)` | sum_i y_i sum_j A_ij x_j: the (out-)neighbours' covariate summed over the adopters | both |
#' | `egoXalterX(x)` | sum_i y_i x_i sum_j A_ij x_j: the adopter's covariate times its (out-)neighbours' sum of it, an ego-by-partner interaction (Daraganova and Robins 2013) | both |
#' | `activity` | sum_i y_i d_i: ties of the adopters (directed: out-ties) | both |
#' | `contagion` | ties between two adopters: undirected sum over i < j of A_ij y_i y_j; directed sum over i != j of A_ij y_i y_j, each ordered tie once (a mutual tie counts twice) | both |
#' | `indirect` | two-paths i - j - k (i, k distinct; directed i -> j -> k) whose ends i and k both adopt, whatever the outcome of j; each path once | both |
#' | `closed_contagion` | triangles of three adopters; directed: transitive triads i -> j, j -> k, i -> k of three adopters | both |
#' | `sender` | sum_i y_i times the out-degree of i | directed |
#' | `receiver` | sum_i y_i times the in-degree of i | directed |
#' | `recip_contagion` | reciprocated pairs (i -> j and j -> i) of two adopters, each pair once | directed |
#'
#' Covariate effects name a column of the `covariates` matrix, `egoX(age)`
#' or `egoX("age")`, and their parameters are named `egoX.age`,
#' `alterX.age`, `egoXalterX.age`. Without `effects` the model is `density`, `contagion` and
#' one `egoX` effect per column of `covariates`, whose parameters are named
#' by the column names. On directed networks `sender` and `activity` are the
#' same statistic; in- and out-contagion do not exist apart (a tie between
#' two adopters counts once whatever its direction), so `in_contagion` and
#' `out_contagion` are refused with a message that says so. The exposure of
#' actor i ([alaam_exposure()]) is the number of adopters among the actors
#' it is tied to.
#'
#' Estimation: [alaam_fit()] finds the maximum-likelihood estimate by
#' stochastic approximation, with missing outcomes treated as missing at
#' random; [alaam_bayes()] samples the posterior under normal priors by the
#' approximate exchange algorithm (Koskinen and Daraganova 2022), and
#' [alaam_gof()] checks either fit (a posterior predictive check for
#' [alaam_bayes()]).
#'
#' Peer spelling (Daraganova and Robins 2013; the ALAAM programs of the MPNet
#' family): `density` is "Density", `egoX` "Attribute", `alterX`
#' "Partner attribute", `egoXalterX` the interaction of "Attribute" and
#' "Partner attribute", `activity` "Activity" ("Sender" when directed),
#' `receiver` "Receiver", `contagion` "Contagion", `recip_contagion`
#' "Reciprocal contagion", `indirect` "Indirect partner" (two-path)
#' contagion and `closed_contagion` "Triangle" (closed) contagion.
#'
#' @references Robins, G., Pattison, P. and Elliott, P. (2001). Network
#'   models for social influence processes. Psychometrika 66, 161-189.
#'
#'   Daraganova, G. and Robins, G. (2013). Autologistic actor attribute
#'   models. In Exponential Random Graph Models for Social Networks, 102-114.
#'   Cambridge University Press.
#'
#'   Koskinen, J. and Daraganova, G. (2022). Bayesian analysis of social
#'   influence. Journal of the Royal Statistical Society A 185, 1855-1881.
#' @name velto_alaam_effects
#' @aliases contagion alaam_effects alterX egoXalterX activity indirect closed_contagion recip_contagion
#' @seealso [alaam_stats()], [alaam_fit()], [alaam_bayes()], [velto_ergm_terms], [velto_saom_effects]
#' @examples
#' data(florentine_marriage)
#' rich <- as.integer(attr(florentine_marriage, "wealth") >= 40)
#' alaam_stats(florentine_marriage, rich,
#'             ~ density + contagion + indirect + closed_contagion + activity + egoX(wealth) +
#'               alterX(wealth),
#'             covariates = cbind(wealth = attr(florentine_marriage, "wealth")))
#' data(coleman)
#' active <- as.integer(rowSums(coleman$fall) >= 4)
#' alaam_stats(coleman$fall, active, ~ density + contagion + sender + receiver + recip_contagion)
NULL

#' What velto does not support yet
#'
#' Features of the peers that velto does not have yet, so that a script
#' moved over fails with a message rather than a different model:
#'
#' **All models**: two-mode (bipartite) networks are refused, and valued
#' (weighted) and multilayer networks are not modelled; the inputs must be
#' one-mode 0/1 networks.
#'
#' **ERGM** (statnet's `ergm`):
#' - terms not listed in [velto_ergm_terms], such as the bipartite `b1`/`b2`
#'   terms, `balance`, `localtriangle`, `meandeg`, `density`, `nodecov`
#'   with transformations, `absdiff(pow = )`, the attribute arguments of
#'   `triangle`, `ttriple`, `kstar`, `degree` and `mutual`, the `L`-forms of
#'   the shared partner terms, the `RTP` type, `cycle(semi = TRUE)` and
#'   `offset()` of a curved term;
#' - constraints other than those of [ergm_constraints] (`b1degrees`,
#'   `degreedist`, `egocentric`, `observed`, `Dyads()`), and
#'   `obs.constraints`;
#' - missing tie values (`NA`) in the network: they are refused, not
#'   imputed;
#' - `target.stats` (fitting to given statistics without a network), `san()`
#'   and the stepping, contrastive divergence and Stochastic-Approximation
#'   estimators; the log-likelihood of curved fits and of fits under
#'   fixed or bounded degrees;
#' - large sparse networks: [ergm_stats()] and [ergm_simulate()] read them
#'   as edge lists, and [ergm_mple()] has a case-control form
#'   (`nonedges`), but [ergm_fit()] works on an n x n matrix.
#'
#' **Actor-oriented models** (RSiena):
#' - [saom_fit()] estimates one network alone or with one behaviour, or two
#'   to four one-mode networks on the same actors without a behaviour; fits
#'   of two-mode networks and of more than one behaviour are not available;
#' - rate effects with a behaviour or with several networks, interactions
#'   with components other than ego and dyadic effects (such as
#'   `egoX:transTrip`); creation and endowment kinds of behaviour
#'   effects and of dyadic-covariate effects, and creation/endowment effects
#'   together with a behaviour; effects not listed in [velto_saom_effects];
#' - composition change, structural zeros and ones, and missing data (waves
#'   with `NA` are refused);
#' - maximum-likelihood and Bayesian estimation (`maxlike`, `sienaBayes`),
#'   multi-group projects with a behaviour and meta-analysis (`siena08`), score-type tests
#'   and the time-heterogeneity test;
#' - large sparse networks: the waves are n x n matrices.
#'
#' **ALAAM**: effects beyond those of [velto_alaam_effects] (such as star,
#' alter-in-two-star or attribute-interaction effects), several outcome
#' variables, and edge-list input of large sparse networks (the network is
#' an n x n matrix); missing outcomes are handled.
#'
#' @name velto_unsupported
#' @aliases unsupported
#' @seealso [velto_ergm_terms], [velto_saom_effects], [velto_alaam_effects]
NULL

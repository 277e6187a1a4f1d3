# Help page of the ALAAM effects, and the page of what velto does not have.

#' ALAAM effects in velto
#'
#' The auto-logistic actor attribute model of [alaam_fit()],
#' [alaam_simulate()] and [alaam_gof()] has the probability of the outcome
#' vector y (y_i = 1 for an adopter) proportional to
#' exp(density A + contagion C + sum_k coef_k X_k), with
#'
#' | Effect | Statistic | Networks |
#' |---|---|---|
#' | `density` | A = sum_i y_i: the adopters | both |
#' | `contagion` | C = sum over ties of y_i y_j: ties between adopters (ordered pairs when directed, so a mutual tie counts twice) | both |
#' | a covariate `x` | X = sum_i y_i x_i: the covariate summed over the adopters | both |
#'
#' The covariates are the columns of the `covariates` argument, named by
#' its column names. The exposure of actor i ([alaam_exposure()]) is the
#' number of adopters among the actors it is tied to. In the peers'
#' terminology (Daraganova and Robins 2013; the ALAAM programs of the
#' MPNet family) `density` is "Density", `contagion` "Contagion" (or
#' "Reciprocal contagion" counted both ways in directed networks) and the
#' covariates "Attribute" effects.
#'
#' @references Robins, G., Pattison, P. and Elliott, P. (2001). Network
#'   models for social influence processes. Psychometrika 66, 161-189.
#'
#'   Daraganova, G. and Robins, G. (2013). Autologistic actor attribute
#'   models. In Exponential Random Graph Models for Social Networks, 102-114.
#'   Cambridge University Press.
#' @name velto_alaam_effects
#' @aliases contagion alaam_effects
#' @seealso [velto_ergm_terms], [velto_saom_effects]
#' @examples
#' data(florentine_marriage)
#' rich <- as.integer(attr(florentine_marriage, "wealth") > 40)
#' sum(rich)                                          # density statistic
#' sum(florentine_marriage[rich == 1, rich == 1]) / 2 # contagion statistic
NULL

#' What velto does not support yet
#'
#' Features of the peers that velto does not have yet, so that a script
#' moved over fails with a message rather than a different model:
#'
#' **ERGM** (statnet's `ergm`):
#' - curved terms (an estimated decay of `gwesp`, `gwdsp`, `gwdegree`,
#'   statnet's `fixed = FALSE`) and the `cutoff` argument;
#' - terms not listed in [velto_ergm_terms], such as `esp(k)`, `dsp(k)`,
#'   `nsp(k)`, `gwnsp`, `cycle(k)`, `b1`/`b2` bipartite terms, `nodecov` with
#'   transformations, `absdiff(pow = )`, `concurrent`, `balance`,
#'   `localtriangle` and the attribute arguments of `triangle`, `kstar` and
#'   `mutual`;
#' - valued (weighted) networks, bipartite networks and multilayer networks;
#' - the constraints of `constraints = ~ ...` (degrees, blocks, egocentric
#'   data) and `offset()` terms (a `mask` of free dyads exists in
#'   [ergm_simulate()]);
#' - missing tie values in fits (the stepping and contrastive divergence
#'   estimators, and the Stochastic-Approximation estimator);
#' - `logLik(fit, add = TRUE)` variants and `ergm.bridge.dindstart.llk`'s
#'   options.
#'
#' **Actor-oriented models** (RSiena):
#' - more than one behaviour variable, and more than two networks in
#'   co-evolution fits;
#' - changing actor covariates (`varCovar`), dyadic covariates
#'   (`coCovar`/`varDyadCovar` for ties), composition change, structural
#'   zeros and ones, and missing data;
#' - interaction effects (`includeInteraction`), rate effects (such as
#'   `outRate`), creation/endowment-only behaviour effects, and the
#'   effects not listed in [velto_saom_effects];
#' - maximum-likelihood and Bayesian estimation (`maxlike`, `sienaBayes`)
#'   and multi-group projects (`sienaGroupCreate`, `siena08`).
#'
#' **ALAAM**: effects beyond `density`, `contagion` and actor covariates
#' (such as indirect contagion, activity and star effects) and missing
#' outcomes.
#'
#' @name velto_unsupported
#' @aliases unsupported
#' @seealso [velto_ergm_terms], [velto_saom_effects], [velto_alaam_effects]
NULL

# Help pages of the actor-oriented effects, one per family of related effects.

#' Actor-oriented effects in velto
#'
#' The effects of [saom_effects()] and [saom_behaviour()], for
#' [saom_simulate()], [saom_coevolve()], [saom_stats()] and [saom_fit()],
#' use RSiena's short names. Each family has its own page:
#'
#' - [density], [recip], [transTrip], [cycle3], [gwespFF] and relatives:
#'   structural effects ([saom_effects_structural]);
#' - [inPop], [outPop], [inAct], [outAct], [outTrunc], [reciAct]: degree
#'   effects ([saom_effects_degree]);
#' - [egoX], [altX], [simX], [sameX], [higher], [egoXaltX], [egoPlusAltX],
#'   [altAtLeastX]: actor covariates ([saom_effects_covariate]);
#' - [X], [XRecip], [WWX]: dyadic covariates ([saom_effects_dyadic]);
#' - [crprod], [from], [to] and relatives: effects of another network in
#'   [saom_coevolve()] ([saom_effects_cross]);
#' - [linear], [quad], [avAlt], [avSim], [totSim], [indeg], [outdeg],
#'   [effFrom], [totAlt]: behaviour effects ([saom_effects_behaviour]).
#'
#' Notation: x_ij is the tie from actor i to actor j, x_i+ = sum_j x_ij the
#' out-degree and x_+i = sum_j x_ji the in-degree of i. Each network effect
#' is written as its contribution s_i(x) to ego i's evaluation function;
#' its statistic in [saom_stats()] and in the moment equations of
#' [saom_fit()] is the sum of s_i over the actors. Every network effect
#' takes `kind = "evaluation"` (default), `"creation"` or `"endowment"`.
#' [saom_effects_available()] lists them all with their engine codes;
#' [velto_unsupported] lists the effects of RSiena that velto does not have.
#' [saom_gof()] checks a fit's auxiliary statistics (in- and out-degree
#' distributions, triad census, geodesic distances, behaviour distribution
#' or a function of the user's), as RSiena's `sienaGOF`.
#'
#' @references Ripley, R. M., Snijders, T. A. B., Boda, Z., Voros, A. and
#'   Preciado, P. Manual for RSiena, the chapter on the effects.
#'
#'   Snijders, T. A. B. (2001). The statistical evaluation of social network
#'   dynamics. Sociological Methodology 31, 361-395.
#' @name velto_saom_effects
#' @aliases saom_effect_list
#' @seealso [velto_ergm_terms], [velto_alaam_effects]
#' @examples
#' saom_effects_available()
NULL

#' Actor-oriented effects: structure
#'
#' | Effect | s_i(x) | Networks |
#' |---|---|---|
#' | `density` (`outdegree`) | sum_j x_ij | both |
#' | `recip` (`reciprocity`) | sum_j x_ij x_ji | directed |
#' | `transTrip` | sum_j,h x_ij x_ih x_hj: transitive triplets | both |
#' | `transTies` | sum_j x_ij max_h (x_ih x_hj): ties closed by a two-path | both |
#' | `transRecTrip` | sum_j,h x_ij x_ji x_ih x_hj | directed |
#' | `cycle3` | sum_j,h x_ij x_jh x_hi: three-cycles | directed |
#' | `triangles` | sum_j<h x_ij x_ih x_jh | undirected |
#' | `gwespFF(a)` | sum_j x_ij w(sum_h x_ih x_hj): forward shared partners | both |
#' | `gwespFB(a)` | sum_j x_ij w(sum_h x_ih x_jh): shared out-partners | directed |
#' | `gwespBF(a)` | sum_j x_ij w(sum_h x_hi x_hj): shared in-partners | directed |
#' | `gwespBB(a)` | sum_j x_ij w(sum_h x_hi x_jh): backward shared partners | directed |
#' | `gwdspFF(a)`, `gwdspFB(a)` | sum_{j != i} w(.) of the same counts over all pairs, tied or not | directed |
#'
#' The geometric weight is w(k) = e^a (1 - (1 - e^-a)^k) for the decay `a`
#' (RSiena's internal parameter 69 is a = 0.69). RSiena spells them the same
#' (`density` is its `outdegree`, `recip` its `reciprocity`); its
#' `gwespFF` etc. take the parameter as 100 a, velto takes a itself.
#'
#' @name saom_effects_structural
#' @aliases density outdegree recip reciprocity transTrip transTies transRecTrip cycle3 triangles gwespFF gwespFB gwespBF gwespBB gwdspFF gwdspFB
#' @seealso [velto_saom_effects]
#' @examples
#' data(coleman)
#' saom_stats(coleman$fall, saom_effects(~ density + recip + transTrip + cycle3 + gwespFF(0.69)))
NULL

#' Actor-oriented effects: degrees
#'
#' | Effect | s_i(x) | Networks |
#' |---|---|---|
#' | `inPop` | sum_j x_ij x_+j: in-degree popularity | both |
#' | `inPopSqrt` | sum_j x_ij sqrt(x_+j) | both |
#' | `outPop` | sum_j x_ij x_j+: out-degree popularity | directed |
#' | `outPopSqrt` | sum_j x_ij sqrt(x_j+) | directed |
#' | `inAct` | x_i+ x_+i: in-degree activity | directed |
#' | `inActSqrt` | x_i+ sqrt(x_+i) | directed |
#' | `outAct` | x_i+^2: out-degree activity | both |
#' | `outActSqrt` | x_i+^1.5 | both |
#' | `outTrunc(c)` | min(x_i+, c): out-degree truncated at c | both |
#' | `reciAct` | x_i+ sum_j x_ij x_ji: reciprocated-degree activity | directed |
#'
#' RSiena spells them the same; its `outTrunc` takes c as its parameter
#' (`parameter = c` in `setEffect()`), velto as the argument.
#'
#' @name saom_effects_degree
#' @aliases inPop inPopSqrt outPop outPopSqrt inAct inActSqrt outAct outActSqrt outTrunc reciAct
#' @seealso [velto_saom_effects]
#' @examples
#' data(coleman)
#' saom_stats(coleman$fall, saom_effects(~ inPop + outAct + outTrunc(3) + reciAct))
NULL

#' Actor-oriented effects: actor covariates
#'
#' For an actor covariate v (centred by its mean where marked c):
#'
#' | Effect | s_i(x) |
#' |---|---|
#' | `egoX("v")` | v_i x_i+ (c) |
#' | `altX("v")` | sum_j x_ij v_j (c) |
#' | `egoXaltX("v")` | sum_j x_ij v_i v_j (c) |
#' | `egoPlusAltX("v")` | sum_j x_ij (v_i + v_j) (c) |
#' | `simX("v")` | sum_j x_ij (sim_ij - mean sim), sim_ij = 1 - abs(v_i - v_j) / range(v) |
#' | `sameX("v")` | sum_j x_ij 1(v_i = v_j) |
#' | `higher("v")` | sum_j x_ij (1 if v_i > v_j, 1/2 if equal, 0 otherwise) |
#' | `altAtLeastX("v", c)` | sum_j x_ij 1(v_j >= c) |
#'
#' The covariate is found in the `covariates` of [saom_effects()], else
#' among the attributes of the network; a covariate named like the
#' behaviour of [saom_behaviour()] reads the current behaviour (selection on
#' the behaviour). RSiena spells them the same with `interaction1 = "v"`;
#' the mean similarity is over all ordered pairs, as in RSiena.
#'
#' **Changing covariates** (RSiena's `varCovar`): a covariate that changes
#' between waves is an actors x periods matrix, one column per period (in
#' [saom_fit()] waves - 1 columns, the value at the start of each period).
#' The effects of period p read column p; centring uses the mean and
#' `simX` the range over all columns, as RSiena does for changing
#' covariates. Constant covariates are vectors (RSiena's `coCovar`).
#'
#' @name saom_effects_covariate
#' @aliases egoX altX egoXaltX egoPlusAltX simX sameX higher altAtLeastX
#' @seealso [velto_saom_effects]
#' @examples
#' data(coleman)
#' v <- rep(1:3, length.out = 73)
#' saom_stats(coleman$fall, saom_effects(~ egoX("v") + altX("v") + simX("v") + sameX("v"),
#'                                       covariates = list(v = v)))
NULL

#' Actor-oriented effects: dyadic covariates
#'
#' For a dyadic covariate w (an n x n matrix given in the `dyadic` argument
#' of [saom_effects()]):
#'
#' | Effect | s_i(x) | Networks |
#' |---|---|---|
#' | `X("w")` | sum_j x_ij (w_ij - mean w) | both |
#' | `XRecip("w")` | sum_j x_ij x_ji (w_ij - mean w) | directed |
#' | `WWX("w")` | sum_j x_ij sum_h w_ih w_hj: ties along two-paths of the covariate (raw values) | both |
#'
#' The mean is over the pairs i != j; missing values (`NA`) count as the
#' mean (0 after centring, and 0 in `WWX`); the diagonal is ignored. A
#' dyadic covariate that changes between waves (RSiena's `varDyadCovar`) is
#' a list of matrices or an n x n x periods array, one matrix per period;
#' the effects of period p read matrix p, centred by the mean over all
#' periods, and [saom_simulate()] uses the first. The effects take
#' `kind = "evaluation"` only: [saom_fit()] refuses their creation and
#' endowment kinds.
#'
#' RSiena spelling: `X`, `XRecip` and `WWX` with `interaction1 = "w"`, the
#' covariate created by `coDyadCovar` or `varDyadCovar`.
#'
#' @name saom_effects_dyadic
#' @aliases X XRecip WWX
#' @seealso [velto_saom_effects], [saom_fit()], [saom_gof()]
#' @examples
#' data(coleman)
#' w <- coleman$fall
#' saom_stats(coleman$spring, saom_effects(~ density + X("w") + XRecip("w") + WWX("w"),
#'                                         dyadic = list(w = w)))
NULL

#' Actor-oriented effects: another network
#'
#' In [saom_coevolve()], network x may depend on the current state of
#' another network w of the same actors:
#'
#' | Effect | s_i(x) |
#' |---|---|
#' | `crprod("w")` | sum_j x_ij w_ij: the same tie in w |
#' | `crprodRecip("w")` | sum_j x_ij w_ji: the reverse tie in w |
#' | `crprodMutual("w")` | sum_j x_ij w_ij w_ji: a mutual tie in w |
#' | `from("w")` | sum_j x_ij sum_h w_ih w_jh: shared out-neighbours in w |
#' | `fromSqrt("w")` | sum_j x_ij sqrt(sum_h w_ih w_jh) |
#' | `to("w")` | sum_j x_ij sum_h w_ih x_hj: two-paths through w, then x |
#'
#' RSiena spells them the same (`crprod`, `crprodRecip`, `crprodMutual`,
#' `from`, `to`), with `interaction1` naming the other network.
#'
#' @name saom_effects_cross
#' @aliases crprod crprodRecip crprodMutual from fromSqrt to
#' @seealso [velto_saom_effects], [saom_coevolve()]
NULL

#' Actor-oriented effects: behaviour
#'
#' Effects of [saom_behaviour()] on the behaviour z (an integer between its
#' bounds), written as ego i's behaviour evaluation function; z is centred
#' by its mean, similarities sim_ij = 1 - abs(z_i - z_j) / (max - min) are
#' centred by their mean over the pairs of start values (sim-bar):
#'
#' | Effect | s_i(x, z) |
#' |---|---|
#' | `linear` | z_i |
#' | `quad` | z_i^2 |
#' | `avAlt` | z_i (sum_j x_ij z_j) / x_i+ (0 without alters) |
#' | `totAlt` | z_i sum_j x_ij z_j |
#' | `avSim` | sum_j x_ij (sim_ij - sim-bar) / x_i+ |
#' | `totSim` | sum_j x_ij (sim_ij - sim-bar) |
#' | `indeg` | z_i x_+i |
#' | `outdeg` | z_i x_i+ |
#' | `effFrom("v")` | z_i v_i, v an actor covariate centred by its mean |
#'
#' RSiena spells them the same (its `effFrom` takes `interaction1 = "v"`).
#'
#' @name saom_effects_behaviour
#' @aliases linear quad avAlt totAlt avSim totSim indeg outdeg effFrom
#' @seealso [velto_saom_effects], [saom_behaviour()]
NULL

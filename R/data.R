#' Florentine marriage network
#'
#' Marriage ties among 16 Florentine families of the early fifteenth century,
#' as coded by John Padgett: a symmetric 16 x 16 0/1 matrix with the families
#' as row and column names (20 undirected ties). The attribute `"wealth"` holds
#' each family's net wealth in 1427, in thousands of lira.
#'
#' @format An integer matrix with attribute `"wealth"` (a named numeric vector).
#' @source Padgett, J. F. and Ansell, C. K. (1993). Robust action and the rise
#'   of the Medici, 1400-1434. American Journal of Sociology 98, 1259-1319;
#'   Breiger, R. L. and Pattison, P. E. (1986). Cumulated social roles: the
#'   duality of persons and their algebras. Social Networks 8, 215-256. The
#'   ties and wealth values were transcribed from these published tables by
#'   the script `data-raw/florentine_marriage.R` of the source repository.
"florentine_marriage"

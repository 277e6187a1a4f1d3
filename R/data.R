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
#'   the script `data-raw/florentine_marriage.R` of the source repository;
#'   the 20 ties agree with the marriage network `flo` shipped by the R package
#'   `network`.
#' @examples
#' data(florentine_marriage)
#' sum(florentine_marriage) / 2          # undirected ties
#' attr(florentine_marriage, "wealth")["Medici"]
#' @docType data
#' @keywords datasets
#' @name florentine_marriage
#' @usage data(florentine_marriage)
NULL

#' Coleman's high-school friendship panel
#'
#' Self-reported friendship ties among the 73 boys of a small high school in
#' Illinois, observed twice during the 1957-1958 school year. Each boy
#' answered "What fellows here in school do you go around with most often?";
#' a tie i -> j means that boy i named boy j. The data are directed and
#' binary; most nominations are reciprocated.
#'
#' @format A list of two integer 73 x 73 adjacency matrices with the boys
#'   (`"boy01"` to `"boy73"`) as row and column names:
#'   \describe{
#'     \item{`fall`}{the friendship network of fall 1957 (243 ties);}
#'     \item{`spring`}{the friendship network of spring 1958 (263 ties).}
#'   }
#'   Between the two waves 226 of the 73 x 72 possible ties changed.
#' @source Coleman, J. S. (1964). Introduction to Mathematical Sociology.
#'   New York: Free Press. The two waves were taken from the data set
#'   `coleman` of the R package `sna` (Butts, C. T., an array of 2 x 73 x 73:
#'   wave, sender, receiver) by the script `data-raw/coleman.R` of the source
#'   repository, which keeps the boys' order and names them by their position.
#' @examples
#' data(coleman)
#' sapply(coleman, sum)          # ties per wave
#' sum(coleman$fall != coleman$spring)  # ties that changed
#' @docType data
#' @keywords datasets
#' @name coleman
#' @usage data(coleman)
NULL

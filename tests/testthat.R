library(testthat)
library(velto)

test_check("velto")

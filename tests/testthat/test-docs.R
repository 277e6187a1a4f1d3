# Every term, effect and constraint a formula accepts has a help page
# reachable by its name (?esp, ?X, ?indirect, ?fixallbut).

help_aliases <- function() {
  db <- tools::Rd_db("velto")
  unlist(lapply(db, tools:::.Rd_get_metadata, "alias"), use.names = FALSE)
}

test_that("every ERGM term, ALAAM effect, SAOM effect and ERGM constraint has a help alias", {
  aliases <- help_aliases()
  names_by_family <- list(
    ergm_terms = c(names(velto:::ergm_library), names(velto:::two_mode_library)),
    ergm_constraints = velto:::constraint_names,
    alaam_effects = velto:::alaam_effect_catalogue$name,
    saom_effects = unique(saom_effects_available()$name))
  for (family in names(names_by_family)) {
    undocumented <- setdiff(names_by_family[[family]], aliases)
    expect(length(undocumented) == 0,
           sprintf("%s without a help page: %s", family, paste(undocumented, collapse = ", ")))
  }
})

test_that("no help alias is claimed by two pages", {
  aliases <- help_aliases()
  expect_identical(unique(aliases[duplicated(aliases)]), character())
})

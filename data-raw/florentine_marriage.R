# Builds data/florentine_marriage.rda: Padgett's Florentine marriage network
# (16 families, 20 undirected marriage ties) with the families' wealth in
# thousands of lira, as published by Padgett & Ansell (1993) and Breiger &
# Pattison (1986). Run from the package root: Rscript data-raw/florentine_marriage.R
families <- c("Acciaiuoli", "Albizzi", "Barbadori", "Bischeri", "Castellani",
              "Ginori", "Guadagni", "Lamberteschi", "Medici", "Pazzi",
              "Peruzzi", "Pucci", "Ridolfi", "Salviati", "Strozzi",
              "Tornabuoni")
wealth <- c(10, 36, 55, 44, 20, 32, 8, 42, 103, 48, 49, 3, 27, 10, 146, 48)
marriages <- rbind(
  c("Acciaiuoli", "Medici"), c("Albizzi", "Ginori"), c("Albizzi", "Guadagni"),
  c("Albizzi", "Medici"), c("Barbadori", "Castellani"), c("Barbadori", "Medici"),
  c("Bischeri", "Guadagni"), c("Bischeri", "Peruzzi"), c("Bischeri", "Strozzi"),
  c("Castellani", "Peruzzi"), c("Castellani", "Strozzi"),
  c("Guadagni", "Lamberteschi"), c("Guadagni", "Tornabuoni"),
  c("Medici", "Ridolfi"), c("Medici", "Salviati"), c("Medici", "Tornabuoni"),
  c("Pazzi", "Salviati"), c("Peruzzi", "Strozzi"), c("Ridolfi", "Strozzi"),
  c("Ridolfi", "Tornabuoni"))
florentine_marriage <- matrix(0L, 16, 16, dimnames = list(families, families))
florentine_marriage[marriages] <- 1L
florentine_marriage[marriages[, 2:1]] <- 1L
attr(florentine_marriage, "wealth") <- stats::setNames(wealth, families)
save(florentine_marriage, file = "data/florentine_marriage.rda", compress = "xz")

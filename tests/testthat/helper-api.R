# Skips a test of the user-level layer while this build lacks its engine routine.
skip_without_routine <- function(name) {
  skip_if_not(velto:::routine_available(name), paste("no engine routine", name))
}

# Curved terms whose decay runs to a bound of the fit (0 or 20). There the
# geometrically weighted term loses what the decay adds: at decay 0 it counts
# only the nodes (or edges, dyads) with at least one tie (partner), at a large
# decay it is nearly edges minus e^-decay times the two-stars (shared-partner
# pairs), so next to terms of the same degrees (or partners) the decay is not
# identified from the data: the likelihood keeps rising towards the bound.
# Such a fit is never called converged.

# The curved blocks whose decay in psi lies at a bound: their labels and
# bound values, empty when none does.
curved_decays_at_bound <- function(model, psi, tolerance = 1e-4) {
  if (is.null(model$curved)) return(stats::setNames(numeric(), character()))
  at <- numeric()
  for (b in model$curved$blocks) {
    decay <- psi[b$decay]
    if (decay <= tolerance || decay >= 20 - tolerance)
      at[model$curved$labels[b$theta]] <- if (decay <= tolerance) 0 else 20
  }
  at
}

# Terms of the model other than the curved ones that count the same degrees
# or shared partners as a curved block (for the message).
curved_overlapping_terms <- function(model, curve) {
  rows <- model$terms
  kind <- rows$kind[match(curve, rows$curve)]
  degree_like <- kind %in% c(21L, 22L, 23L, 38L)
  pattern <- if (degree_like) "^(edges|kstar|istar|ostar|b1star|b2star|degree|idegree|odegree|b1deg|b2deg|isolates|concurrent)"
             else "^(edges|triangle|kstar|twopath|esp|dsp|nsp|gwesp|gwdsp|gwnsp|ttriple|ctriple|transitive)"
  labels <- rows$label[is.na(rows$curve) & grepl(pattern, rows$label)]
  unique(labels)
}

# The sentence that says which decays ran to a bound and what that means.
curved_bound_message <- function(model, at) {
  parts <- vapply(names(at), function(curve) {
    others <- curved_overlapping_terms(model, curve)
    beside <- if (length(others)) sprintf(" next to %s", paste(others, collapse = ", ")) else ""
    if (at[[curve]] == 0)
      sprintf(paste("the decay of %s ran to its bound 0, where the term counts only the nodes (or dyads) with",
                    "at least one tie (partner): the likelihood is highest there, so the decay has no estimate",
                    "inside its range%s"), curve, beside)
    else
      sprintf(paste("the decay of %s ran to its bound 20, where the term is nearly edges minus a multiple of",
                    "the two-stars (shared-partner pairs): the decay is not identified%s"), curve, beside)
  }, "")
  paste0(paste(parts, collapse = "; "), ". The fit is not converged; fix the decay (fixed = TRUE) or leave out ",
         "the terms that measure the same degrees or partners")
}

# Statistics of terms whose counting conventions are easy to get wrong,
# against values recorded once from statnet's ergm 4.12.0 (summary() of the
# same formula on the same network); the peer is not needed here.

test_that("directed shared-partner and degree terms count as statnet's ergm does", {
  # summary(network(coleman$fall) ~ ...) in statnet's ergm; the symmetric
  # types OSP and ISP count every ordered pair, so each unordered pair twice.
  peer <- c(ttriple = 372, ctriple = 88, gwdsp.OSP.fixed.0.5 = 798.65482876, gwdsp.ISP.fixed.0.5 = 538.81558601,
            gwnsp.OSP.fixed.0.5 = 554.39072219, gwesp.OSP.fixed.0.5 = 244.26410657,
            gwesp.OTP.fixed.0.5 = 239.28211793, dsp.OSP1 = 362, dsp.OSP2 = 210, nsp.ISP1 = 243, esp.ITP1 = 71,
            gwideg.fixed.0.5 = 92.45818164, gwodeg.fixed.0.5 = 104.66012666)
  ours <- ergm_stats(coleman$fall ~ ttriple + ctriple + dgwdsp(0.5, type = "OSP") + dgwdsp(0.5, type = "ISP") +
                       dgwnsp(0.5, type = "OSP") + dgwesp(0.5, type = "OSP") + dgwesp(0.5, type = "OTP") +
                       ddsp(1:2, type = "OSP") + dnsp(1, type = "ISP") + desp(1, type = "ITP") + gwidegree(0.5) +
                       gwodegree(0.5))
  expect_equal(ours, peer, tolerance = 1e-8)
})

test_that("two-mode degree terms count as statnet's ergm does", {
  # The 30 x 43 incidence matrix coleman$fall[1:30, 31:73] (39 ties), as a
  # bipartite network in statnet's ergm.
  incidence <- coleman$fall[1:30, 31:73]
  peer <- c(edges = 39, gwb1deg.fixed.0.5 = 20.74834277, gwb2deg.fixed.0.25 = 23.66137699, b1star2 = 63,
            b2star2 = 28, b1degree0 = 14, b1degree1 = 6, b1degree2 = 6, b2degree1 = 10)
  ours <- ergm_stats(incidence ~ edges + gwb1degree(0.5) + gwb2degree(0.25) + b1star(2) + b2star(2) +
                       b1degree(0:2) + b2degree(1))
  expect_equal(unname(ours), unname(peer), tolerance = 1e-8)
  # The labels are the peer's.
  expect_identical(names(ours), names(peer))
})

# velto: `make test` builds and tests everything, `make demo` runs the tour.
# Both install what is missing first (Debian packages; root or sudo).
SHELL := /bin/bash
.DEFAULT_GOAL := test

R_LIB := $(CURDIR)/.rlib
BUILD := $(CURDIR)/build
VERSION := $(shell sed -n 's/^Version: //p' DESCRIPTION)
TARBALL := $(BUILD)/velto_$(VERSION).tar.gz
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
APT_PACKAGES := r-base-dev r-cran-cpp11 r-cran-cli r-cran-testthat r-cran-roxygen2 r-cran-network \
                r-cran-igraph r-cran-sna r-cran-future r-cran-coda cmake make g++ clang googletest libgtest-dev \
                libbenchmark-dev r-cran-matrix r-cran-generics r-cran-knitr r-cran-rmarkdown pandoc libclang-rt-14-dev
CRAN := https://cloud.r-project.org
COMPAT := $(BUILD)/compat
JOBS ?= 2

.PHONY: test demo deps native-test native-sanitized fuzz-build fuzz-smoke fuzz fuzz-run package package-vignettes install r-test check check-full vignettes compat compat-build document data bench bench-build bench-report clean

test: deps native-test native-sanitized fuzz-smoke install r-test compat check vignettes
	@echo "All native and R tests passed; R CMD check found no ERROR or WARNING."

demo: deps install
	R_LIBS=$(R_LIB) Rscript inst/scripts/demo.R

deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Native tests of the C interface, plain and under ASan + UBSan.
native-test:
	cmake -S tests/native -B $(BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/native -j $(JOBS)
	cd $(BUILD)/native && ctest --output-on-failure -j $(JOBS)

native-sanitized:
	cmake -S tests/native -B $(BUILD)/native-sanitized -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DVELTO_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/native-sanitized -j $(JOBS)
	cd $(BUILD)/native-sanitized && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Fuzz targets of the C interface (libFuzzer + ASan + UBSan, clang), one per
# routine family, seeded from tests/fuzz/corpus. fuzz-smoke runs each for
# FUZZ_SMOKE_SECONDS (in `make test`); fuzz runs each for FUZZ_SECONDS and
# keeps what it finds in build/fuzz/corpus. Any crash, leak, sanitizer report
# or timeout fails, with the input in build/fuzz/artifacts: add it to
# tests/fuzz/corpus/<target> once fixed, so that it replays in native-test.
FUZZ_TARGETS := ergm model alaam saom statistics
FUZZ_SMOKE_SECONDS ?= 12
FUZZ_SECONDS ?= 600
FUZZ_OPTIONS := -timeout=20 -rss_limit_mb=2048 -print_final_stats=1

fuzz-build:
	cmake -S tests/fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS)

fuzz-smoke: fuzz-build
	rm -rf $(BUILD)/fuzz/smoke
	$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_SMOKE_SECONDS) FUZZ_RUN_CORPUS=$(BUILD)/fuzz/smoke

fuzz: fuzz-build
	$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_SECONDS) FUZZ_RUN_CORPUS=$(BUILD)/fuzz/corpus

fuzz-run:
	@mkdir -p $(BUILD)/fuzz/artifacts; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_RUN_CORPUS)/$$t; \
	  echo "fuzzing $$t for $(FUZZ_RUN_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(BUILD)/fuzz/fuzz_$$t $(FUZZ_OPTIONS) -max_total_time=$(FUZZ_RUN_SECONDS) \
	    -artifact_prefix=$(BUILD)/fuzz/artifacts/$$t- $(FUZZ_RUN_CORPUS)/$$t tests/fuzz/corpus/$$t \
	    >$(BUILD)/fuzz/$$t.log 2>&1 || { tail -40 $(BUILD)/fuzz/$$t.log; exit 1; }; \
	done

package:
	mkdir -p $(BUILD)
	cd $(BUILD) && R CMD build --no-build-vignettes --no-manual $(CURDIR) >/dev/null

# The install log and the objects' symbol tables are kept: `check` reads them
# (for compiler warnings and for the calls compiled code must not make)
# instead of compiling the package once more.
install: package
	mkdir -p $(R_LIB)
	set -o pipefail; MAKEFLAGS=-j$(JOBS) _R_SHLIB_BUILD_OBJECTS_SYMBOL_TABLES_=TRUE R CMD INSTALL --library=$(R_LIB) $(TARBALL) 2>&1 | tee $(BUILD)/install.log

# The test files run in $(JOBS) processes (testthat's parallel mode), a file
# at a time each.
r-test:
	cd tests && R_LIBS=$(R_LIB) TESTTHAT_PARALLEL=true TESTTHAT_CPUS=$(JOBS) Rscript -e 'testthat::test_dir("testthat", package = "velto", load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

# The package installs elsewhere too: built against the newest cpp11 from
# CRAN (kept up to date in a private library) with clang++ and no OpenMP, as
# on a stock macOS toolchain. Seeded results of the samplers must be
# identical to those of the normal build (which runs 2 threads, this build
# one). R reads the user Makevars after its own configuration, so these
# settings replace the compilers and drop the OpenMP flags.
compat: install compat-build
	R_LIBS=$(R_LIB) Rscript .ci/sampler_results.R run $(COMPAT)/normal.rds
	R_LIBS=$(COMPAT)/velto:$(COMPAT)/cpp11 Rscript .ci/sampler_results.R run $(COMPAT)/compat.rds
	Rscript .ci/sampler_results.R compare $(COMPAT)/normal.rds $(COMPAT)/compat.rds

compat-build: package
	mkdir -p $(COMPAT)/cpp11 $(COMPAT)/velto
	Rscript .ci/newest_cpp11.R $(COMPAT)/cpp11 $(CRAN)
	printf 'CC = clang\nCXX17 = clang++\nSHLIB_OPENMP_CFLAGS =\nSHLIB_OPENMP_CXXFLAGS =\n' >$(COMPAT)/clang.mk
	R_LIBS=$(COMPAT)/cpp11 R_MAKEVARS_USER=$(COMPAT)/clang.mk MAKEFLAGS=-j$(JOBS) \
	  R CMD INSTALL --library=$(COMPAT)/velto $(TARBALL) >$(COMPAT)/install.log 2>&1 || \
	  { cat $(COMPAT)/install.log; exit 1; }
	grep -q -- "-I'$(COMPAT)/cpp11/cpp11/include'" $(COMPAT)/install.log
	! grep -q -- -fopenmp $(COMPAT)/install.log
	grep -q '^clang++ ' $(COMPAT)/install.log
	! nm -D $(COMPAT)/velto/velto/libs/velto.so | grep -qi omp_

# R CMD check of the tarball against the installation of `install` (whose
# log it reads for compiler warnings): examples, documentation, code. The
# tests have run in r-test against the same sources and the vignettes run in
# `vignettes`, so neither runs twice. Any ERROR or WARNING fails. Runs with at
# most 2 threads, as CRAN's checks do.
CHECK_ENV := MAKEFLAGS=-j$(JOBS) _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_LIMIT_CORES_=TRUE
check: install
	cd $(BUILD) && $(CHECK_ENV) R CMD check --no-manual --no-tests --ignore-vignettes \
	  --install=check:$(BUILD)/install.log --library=$(R_LIB) $(TARBALL) >$(BUILD)/check.out 2>&1; \
	  $(CHECK_STATUS)

# Fails the recipe when R CMD check failed or its status names an ERROR or a
# WARNING; prints the status otherwise.
CHECK_STATUS = status=$$?; log=$(BUILD)/velto.Rcheck/00check.log; \
  if [ $$status -ne 0 ] || ! grep -q '^Status:' $$log || grep -qE '^Status:.*(ERROR|WARNING)' $$log; then \
    cat $(BUILD)/check.out; exit 1; fi; \
  grep '^Status:' $$log

# The vignettes rendered with the installed package, as R CMD build renders
# them; an error in a vignette's code fails.
VIGNETTE_OUT := $(BUILD)/vignettes-html
vignettes: install
	rm -rf $(VIGNETTE_OUT) && mkdir -p $(VIGNETTE_OUT)
	R_LIBS=$(R_LIB) Rscript -e 'for (f in list.files("vignettes", "[.]Rmd$$", full.names = TRUE)) rmarkdown::render(f, output_dir = "$(VIGNETTE_OUT)", intermediates_dir = tempdir(), envir = new.env(), quiet = TRUE)'
	@ls $(VIGNETTE_OUT)

# The tarball with its vignettes built (R CMD build installs the package in a
# temporary library and runs them), and the full R CMD check of it, as a
# release would be checked; not part of `make test`, which covers the same
# ground without compiling the package three times.
VIGNETTE_BUILD := $(BUILD)/vignettes
package-vignettes:
	mkdir -p $(VIGNETTE_BUILD)
	cd $(VIGNETTE_BUILD) && MAKEFLAGS=-j$(JOBS) R CMD build --no-manual $(CURDIR) >$(VIGNETTE_BUILD)/build.log 2>&1 || \
	  { cat $(VIGNETTE_BUILD)/build.log; exit 1; }

check-full: package-vignettes
	cd $(BUILD) && $(CHECK_ENV) R CMD check --no-manual --no-build-vignettes --no-tests \
	  $(VIGNETTE_BUILD)/velto_$(VERSION).tar.gz >$(BUILD)/check.out 2>&1; \
	  $(CHECK_STATUS)

# Regenerates NAMESPACE and man/ from the roxygen comments in R/.
document:
	Rscript -e 'roxygen2::roxygenise(load_code = "source")'

# Rebuilds the shipped data sets from their scripts in data-raw/.
data:
	Rscript data-raw/florentine_marriage.R
	Rscript data-raw/coleman.R

# Builds the native benchmarks; run one with build/bench/bench_<name>.
bench-build: deps
	cmake -S bench -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS)

# Runs every native benchmark.
bench: bench-build
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.2; done

# Runs the sampler benchmarks of the performance table (a few minutes) and
# writes bench/report.md with per-proposal and per-ministep figures.
bench-report: bench-build
	bench/report.sh $(BUILD)/bench bench/report.md

clean:
	rm -rf $(BUILD) $(R_LIB)
	find src -name '*.o' -delete; rm -f src/*.so

# Entry points for a fresh machine: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# The demo needs only the programs; the tests need their own tools.
# KAV_BUILD_TESTS=OFF turns every part of the suite off; `make test` turns
# each part on, also one an earlier configure turned off.
parts = KAV_UNIT_TESTS KAV_E2E_TESTS KAV_PACKAGING_TESTS KAV_FUZZ_TESTS KAV_FORMAT_CHECK KAV_BENCHMARKS
configure = @cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(1) $(CMAKE_FLAGS) >/dev/null
compile = @cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

.PHONY: deps test-deps build demo test clean

deps:
	@bash scripts/install-deps.sh build

test-deps:
	@bash scripts/install-deps.sh test

build: deps
	$(call configure,-DKAV_BUILD_TESTS=OFF)
	$(compile)

demo: build
	@bash scripts/demo.sh $(BUILD)

test: test-deps
	$(call configure,-DKAV_BUILD_TESTS=ON $(foreach part,$(parts),-D$(part)=ON))
	$(compile)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize demo

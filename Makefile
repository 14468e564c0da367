# Entry points for a fresh machine: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# The demo needs only the programs; the tests need their own tools. Each
# part of the suite follows KAV_BUILD_TESTS once a setting of its own from
# an earlier configure (-DKAV_UNIT_TESTS=OFF, say) is dropped.
parts = -U'KAV_*_TESTS' -UKAV_FORMAT_CHECK -UKAV_BENCHMARKS
configure = @cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(parts) $(1) $(CMAKE_FLAGS) >/dev/null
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
	$(call configure,-DKAV_BUILD_TESTS=ON)
	$(compile)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize demo

# Thin entry points; the work is done by the scripts in scripts/.
.PHONY: run test bench build

run:
	scripts/run

test:
	scripts/test

bench:
	scripts/bench

build:
	scripts/bootstrap
	scripts/build

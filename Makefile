# Thin entry points; the work is done by the scripts in scripts/.
.PHONY: run test bench build package

run:
	scripts/run

test:
	scripts/test

bench:
	scripts/bench

build:
	scripts/bootstrap
	scripts/build

package:
	scripts/bootstrap
	scripts/build
	scripts/package

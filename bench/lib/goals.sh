# Sourced by benchmark runners. bench_goal records one goal and the figure measured against it for
# the summary `make bench` prints; outside `make bench` it records nothing.
#   bench_goal <benchmark> <measure> <at-most|at-least> <target> <figure> <unit>
bench_goal() {
    [ -n "${VELMORA_BENCH_GOALS:-}" ] || return 0
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$6" >>"$VELMORA_BENCH_GOALS"
}

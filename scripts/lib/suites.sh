# Shared by the test scripts: run named suites, remember which failed, report at the end.
FAILED_SUITES=()
PASSED_SUITES=0

run_suite() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local started=$SECONDS
  # A hung suite must not hold the whole run until CI gives up: each gets a generous limit.
  if timeout --kill-after=30s "${SUITE_TIMEOUT:-25m}" "$@"; then
    PASSED_SUITES=$((PASSED_SUITES + 1))
  else
    FAILED_SUITES+=("$name")
  fi
  echo "=== $name: $((SECONDS - started)) s"
}

finish_suites() {
  echo
  if [ ${#FAILED_SUITES[@]} -gt 0 ]; then
    printf 'failed suite: %s\n' "${FAILED_SUITES[@]}"
  fi
  echo "suites: ${PASSED_SUITES} passed, ${#FAILED_SUITES[@]} failed"
  [ ${#FAILED_SUITES[@]} -eq 0 ]
}

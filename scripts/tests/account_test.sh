#!/usr/bin/env bash
# run.sh's short account of the cycle log: run over the cycle log a drilling
# job wrote (its download and first lens), it shows every phase the cycle ran
# on the lens, drilling included, as the golden account has it; and every
# line it shows comes from a text the cycle still writes.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
data=$root/scripts/tests/data
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# shellcheck source=scripts/account.sh
source "$root/scripts/account.sh"

# --- the account of a recorded drilling job ---------------------------------
account_cycle <"$data/drill-job-cycle.log" >"${TMPDIR:-/tmp}/account.$$"
diff -u "$data/drill-job-cycle.account" "${TMPDIR:-/tmp}/account.$$" ||
  fail "the account of the drilling job's cycle log differs from drill-job-cycle.account"
rm -f "${TMPDIR:-/tmp}/account.$$"

# --- what the account shows is what the cycle writes ------------------------
# The texts the shown lines come from, as the code writes them: a text changed
# in the code fails here rather than leaving the account unseen (the cycle
# log of a drilling job is then recorded again).
formats=(
  "Request to download job '%s'."
  "Start execution of state: %s"
  "Spindle phase is %s"
  "Finishing process."
)
for format in "${formats[@]}"; do
  grep -rqF --include='*.cpp' -- "\"$format\"" "$root/cycle" || fail "no cycle source logs \"$format\""
done
patterns=$(for format in "${formats[@]}"; do
  printf '%s\n' "$format" | sed -e 's/[].[*^$\\]/\\&/g' -e 's/%s/.*/g'
done)
while IFS= read -r line; do
  grep -qx -f <(printf '%s\n' "$patterns") <<<"${line#*Kv4: }" ||
    fail "the account shows a line no known text writes: $line"
done < <(account_cycle_lines <"$data/drill-job-cycle.log")

# run.sh follows the cycle log through this account.
grep -q '| account_cycle &$' "$root/run.sh" || fail "run.sh does not show the cycle log through account_cycle"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all account checks passed"

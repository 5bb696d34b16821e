#!/usr/bin/env bash
# run.sh's short account of the cycle log: run over the cycle log a drilling
# job wrote (its download and first lens), it shows every phase the cycle ran
# on the lens, drilling included, as the golden account has it; and every
# line it shows comes from a text the cycle still writes. And the table of the
# run's lenses at its end: the job log's lines added since the run's mark,
# under the log's column names, each with the eye the stand-in reported.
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

# --- the lenses of one run, from the job log --------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/account-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/job.csv
# The log as an earlier run left it (its header and one lens), then this run's
# four lenses: a job the host sent under a lettered number, with a material
# whose label holds a comma, a rimless job for the left eye only, and a
# bevelled job whose edge style has segments (its Rimless column marked too):
# the account names the edge style each lens was cut with.
head -2 "$data/run-job.csv" >"$log"
mark=$(account_job_log_mark "$log")
tail -n +3 "$data/run-job.csv" >>"$log"
account_lenses "$log" "$mark" "$data/run-operator.out" >"$work/lenses"
diff -u "$data/run-lenses.account" "$work/lenses" ||
  fail "the lenses of the run differ from run-lenses.account"

# A log the machine started anew at its start-up (the long one rotated to
# job.old.csv) is this run's from its first line.
mv "$log" "$work/job.old.csv"
{ head -1 "$data/run-job.csv"; grep ', 2003, ' "$data/run-job.csv"; } >"$log"
account_lenses "$log" "$mark" "$data/run-operator.out" >"$work/lenses"
expected="eye    StartTime                Duration  JobId  Recut  Material  edge     phases
right  12/29/2026 13:29:02.951  5:06      2003   N      CR39      Rimless  Drill"
[ "$(cat "$work/lenses")" = "$expected" ] ||
  fail "a rotated job log: expected
$expected
got
$(cat "$work/lenses")"

# No lens since the mark, and no log at all: nothing is shown.
mark=$(account_job_log_mark "$log")
[ -z "$(account_lenses "$log" "$mark" "$data/run-operator.out")" ] || fail "a run without a lens shows a table"
[ "$(account_job_log_mark "$work/none.csv")" = "0 0" ] || fail "the mark of a missing log is not \"0 0\""
[ -z "$(account_lenses "$work/none.csv" "0 0" "$work/none.out")" ] || fail "a missing job log shows a table"

# A lens the stand-in did not report (the run stopped first) has no eye.
account_lenses "$log" "0 0" "$work/none.out" | grep -q '^? ' || fail "a lens without the stand-in's report is not shown with eye ?"

# What the table reads is what the machine and the stand-in write: the log's
# header as the cycle writes it, and the stand-in's reports of a start and of
# a lens edged.
header=$(head -1 "$data/run-job.csv")
written=$(sed -n '/kJobLogHeader =/,/;/p' "$root/cycle/states/process/FINISH_PROCESS.h" |
  grep -o '"[^"]*"' | tr -d '"\n' | sed 's/\\n$//')
[ "$written" = "$header" ] || fail "the job log's header the cycle writes is \"$written\", the fixture's \"$header\""
for text in 'start pressed for the %%s lens' '"job %s: %s lens edged; %s eye selected"' '"edged job %s: %s"' \
  'the machine recut the %s lens' 'the machine edged %s, the job asks for'; do
  grep -qF -- "$text" "$root/app/tools/hmi_operator.py" || fail "the operator stand-in no longer writes $text"
done

# run.sh marks the log before the application starts and shows the lenses at its end.
grep -q 'account_job_log_mark "$RUN_DIR/logs/job.csv"' "$root/run.sh" || fail "run.sh does not mark the job log"
grep -q 'account_lenses "$RUN_DIR/logs/job.csv"' "$root/run.sh" || fail "run.sh does not show the lenses of its run"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all account checks passed"

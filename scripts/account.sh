# The short account run.sh shows on its console (sourced by run.sh; the full
# outputs stay in the run's logs/ folder). Each function filters one output
# on standard input, line by line as it comes.

# Of the machine's cycle log, the lines the account shows, as the cycle writes
# them: the job's download, the start of every phase state the cycle runs on
# a lens (the engine logs each state it starts; a spindle phase is named by
# the cut it makes instead, and the state that chooses the next phase is
# none), and the lens's end.
account_cycle_lines() {
  grep --line-buffered -E "Request to download job |Start execution of state: [A-Z_]+_PHASE\$|Spindle phase is |Finishing process\." |
    grep --line-buffered -v -E "Start execution of state: (SELECT_NEXT|SPINDLE)_PHASE\$"
}

# Those lines as the console shows them ("Drill phase" for DRILL_PHASE).
account_cycle() {
  account_cycle_lines |
    sed -u -E -e 's/^.*Kv4: /cycle    | /' -e 's/Start execution of state: ([A-Z])([A-Z_]*)_PHASE$/\1\L\2\E phase/'
}

# Of the operator stand-in: the job's steps, the dialogs and its result.
account_operator() {
  grep --line-buffered -E '^(job |edged |dialog |gave up|no production|answered |cannot )' |
    sed -u 's/^/operator | /'
}

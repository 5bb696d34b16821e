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

# ---- the lenses of one run, from the machine's job log ----------------------
# The job log (logs/job.csv) is kept between runs and gets a line for each lens
# the machine finishes, under its header line; it names no eye. A run marks
# where the log stands before the application starts and, at its end, shows
# the lines added since under the log's own column names, each with the eye
# the operator stand-in reported for that lens.

# Where the job log stands now: its file (inode) and size, "0 0" without one.
account_job_log_mark() { # job-log
  stat -c '%i %s' -- "$1" 2>/dev/null || echo "0 0"
}

# The eyes of the lenses the operator stand-in counted, in turn, one a line
# ("right" or "left"): a lens is counted on the stand-in's report that it is
# edged (or recut, or not the eye asked for), and its eye is the one of the
# start before that report.
account_lens_eyes() { # operator-output
  [ -f "$1" ] || return 0
  awk '
    match($0, /start pressed for the (right|left) lens/) {
      eye = substr($0, RSTART + 22, RLENGTH - 27)
    }
    /^job .*: (right|left) lens edged;/ || /^edged job / ||
    /^job .* not edged as asked: the machine (recut the|edged )/ {
      print (eye == "" ? "?" : eye)
    }' "$1"
}

# The lenses the job log got since `mark` (of account_job_log_mark) as a short
# table under the log's column names: eye, then the log's leading columns
# (start time, duration, job, recut, material), then "edge": the edge style
# the lens was cut with, then "phases": the names of the log's other yes/no
# columns marked Y on that lens. A log started anew since the mark (the
# machine rotates a long one at start-up) is read whole. Prints nothing
# without a lens.
#
# The edge style comes from the log's columns Rimless, Bevel and Groove, as
# the log defines them: Bevel for a plastic or metal frame, Groove for a
# grooved one, and Rimless for a rimless lens and also for any edge style of
# segments. So a Bevel or Groove marked names the style (Rimless beside it
# only says the style has segments); Rimless alone names it "Rimless"
# (a segmented style of another frame type is not told apart in the log).
account_lenses() { # job-log mark operator-output
  local log=$1 mark=$2 operator=$3 inode size
  read -r inode size <<<"$mark"
  [ -s "$log" ] || return 0
  if [ "$(stat -c %i -- "$log")" != "$inode" ] || [ "$(stat -c %s -- "$log")" -lt "$size" ]; then
    size=0
  fi
  tail -c +"$((size + 1))" -- "$log" |
    awk -v header="$(head -1 -- "$log")" -v eyes="$(account_lens_eyes "$operator" | tr '\n' ' ')" '
      # The fields of one line of the log: separated by ", ", a field that
      # holds a comma or a quote written between quotes, its quotes doubled.
      function fields(line, out,    n, i, c, field, quoted) {
        n = 0; field = ""; quoted = 0
        sub(/\r$/, "", line)
        for (i = 1; i <= length(line); i++) {
          c = substr(line, i, 1)
          if (quoted) {
            if (c == "\"" && substr(line, i + 1, 1) == "\"") { field = field c; i++ }
            else if (c == "\"") quoted = 0
            else field = field c
          } else if (c == "\"" && field == "") quoted = 1
          else if (c == ",") {
            out[++n] = field; field = ""
            while (substr(line, i + 1, 1) == " ") i++
          } else field = field c
        }
        if (field != "") out[++n] = field
        return n
      }
      function cell(row, col, text) {
        table[row, col] = text
        if (length(text) > width[col]) width[col] = length(text)
      }
      BEGIN {
        leading = 5  # start time, duration, job, recut, material
        names = fields(header, name)
        if (name[1] != "StartTime") names = 0
        for (i = 1; i <= leading; i++) if (name[i] == "") name[i] = "column " i
        # The edge-style columns, by their names.
        for (i = leading + 1; i <= names; i++)
          if (name[i] == "Rimless" || name[i] == "Bevel" || name[i] == "Groove") {
            column[name[i]] = i
            edgeColumn[i] = 1
          }
        split(eyes, eye, " ")
        rows = 0
        cell(0, 1, "eye")
        for (i = 1; i <= leading; i++) cell(0, i + 1, name[i])
        cell(0, leading + 2, "edge")
        cell(0, leading + 3, "phases")
      }
      function marked(style) { return (style in column) && value[column[style]] == "Y" }
      {
        n = fields($0, value)
        if (n == 0 || value[1] == "StartTime") next
        rows++
        cell(rows, 1, (rows in eye) ? eye[rows] : "?")
        for (i = 1; i <= leading; i++) cell(rows, i + 1, value[i] == "" ? "-" : value[i])
        edge = marked("Bevel") ? "Bevel" : marked("Groove") ? "Groove" : marked("Rimless") ? "Rimless" : "-"
        cell(rows, leading + 2, edge)
        done = ""
        for (i = leading + 1; i <= n; i++)
          if (value[i] == "Y" && !(i in edgeColumn))
            done = done (done == "" ? "" : " ") (name[i] == "" ? "column " i : name[i])
        cell(rows, leading + 3, done == "" ? "-" : done)
      }
      END {
        for (row = 0; row <= rows && rows > 0; row++) {
          line = ""
          for (col = 1; col <= leading + 3; col++)
            line = line (col == 1 ? "" : "  ") sprintf(col == leading + 3 ? "%s" : "%-" width[col] "s", table[row, col])
          print line
        }
      }'
}

# Paired rounds for the benchmark scripts, sourced by them. The machine may
# be busy: a tool timed best-of-three apart from the one it is compared with
# meets another load than that one, which moves their ratio by half. Timed
# in turn within each round, the tools meet the same load, and the median of
# the rounds' own ratios keeps what the load does not change.
#
#   rounds_reset                     forgets every time recorded
#   rounds_time NAME COMMAND...      runs the command once, its output
#                                    discarded; its wall time is NAME's for
#                                    this round (a failure ends the script)
#   rounds_record NAME SECONDS       a time that a program measured itself
#   rounds_median NAME               the median of NAME's times
#   rounds_ratio A B                 the median, over the rounds, of A's time
#                                    over B's in the same round
#   median                           the median of the numbers on standard input
#   goal RATIO OP GOAL               the ratio beside its goal ("0.91 (goal >=
#                                    0.90: met)"); OP is >= or <=
#
# ROUNDS_OUTPUT, when set, names a file removed before each timed run, and
# the file system is synced then: every run writes a fresh file with nothing
# of the last one left to write back.

declare -gA round_times=()

rounds_reset() { round_times=(); }

rounds_record() { round_times[$1]+="$2 "; }

rounds_time() {
  local name=$1 start end
  shift
  if [ -n "${ROUNDS_OUTPUT:-}" ]; then
    rm -f "$ROUNDS_OUTPUT"
    sync
  fi
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  rounds_record "$name" "$(echo "$end - $start" | bc -l)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The times of NAME, one a line, in the order of the rounds.
rounds_list() { tr ' ' '\n' <<< "${round_times[$1]:-}" | grep .; }

rounds_median() { rounds_list "$1" | median; }

rounds_ratio() { paste -d' ' <(rounds_list "$1") <(rounds_list "$2") | awk '{ print $1 / $2 }' | median; }

goal() {
  awk -v r="$1" -v op="$2" -v g="$3" 'BEGIN {
    met = (op == ">=") ? (r + 0 >= g + 0) : (r + 0 <= g + 0)
    printf "%.2f (goal %s %s: %s)", r, op, g, met ? "met" : "not met"
  }'
}

#!/usr/bin/env bash
# skiffa started offscreen, with and without its window, ends with status 0
# when sent SIGTERM or SIGINT once it has launched.
set -uo pipefail
skiffa=$1
export QT_QPA_PLATFORM=offscreen SKIFFA_REPORT_STARTUP=1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
# Past the first-use set-up, whose dialog would wait for an answer.
mkdir -p "$home/config"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
  '<key>PromptForUserConfiguration</key><false/>' '</dict></plist>' > "$home/config/com.vorn.quel.skiffa.plist"
failed=0
for run in "-nowindow TERM launched" "-nowindow INT launched" "- TERM first-window"; do
  set -- $run
  option=$1 signal=$2 ready=$3
  [ "$option" = - ] && option=
  # A log of its own for each run: the wait below would otherwise find the
  # last run's report before this run's program has emptied the file.
  log=$home/log-$signal${option:-window}
  : > "$log"
  "$skiffa" $option 2> "$log" &
  pid=$!
  for _ in $(seq 600); do
    grep -q "^$ready " "$log" && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  if ! grep -q "^$ready " "$log"; then
    echo "skiffa $option never reported '$ready':"; cat "$log"; kill -9 "$pid" 2> /dev/null; failed=1; continue
  fi
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  if [ "$status" != 0 ]; then
    echo "skiffa $option ended with status $status on SIG$signal:"; cat "$log"; failed=1
  fi
done
exit $failed

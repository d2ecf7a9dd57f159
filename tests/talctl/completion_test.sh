#!/usr/bin/env bash
# talctl's bash completion as bash-completion runs it: commands, each command's options, the
# words options take, control names and the serial numbers of the cameras attached (two real
# virtual cameras in a private device folder).
# usage: completion_test.sh COMPLETION_FILE TALCTL ORVANTA_VCAM
set -euo pipefail
completion=$1 talctl=$2 vcam=$3

devices=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$devices"' EXIT
export TALCORE_DEVICE_DIR=$devices PATH="$(dirname "$talctl"):$PATH"
for serial in AAA-1 BBB-2; do
  "$vcam" --serial "$serial" --name "cam-$serial" > "$devices/$serial.out" &
done
for serial in AAA-1 BBB-2; do
  for _ in $(seq 100); do grep -q ready "$devices/$serial.out" && break; sleep 0.05; done
done

source /usr/share/bash-completion/bash_completion
source "$completion"
# compopt only works inside a completion bash itself started; here it has nothing to change.
compopt() { :; }

failures=0
# expect "LINE" WORD...: completing LINE offers every WORD.
expect() {
  local line=$1; shift
  read -ra COMP_WORDS <<< "$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _talctl
  for word in "$@"; do
    if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$word"; then
      echo "FAIL: '$line' does not offer '$word' (offers: ${COMPREPLY[*]})"
      failures=$((failures + 1))
    fi
  done
}

expect "talctl " list-devices list-formats info list-controls get set capture iris record stream --version
expect "talctl stream --" --json --serial --seconds --source
expect "talctl capture --format " rgb24 rgb565 gray8 jpeg
expect "talctl iris --record-format " jp2 png raw
expect "talctl info --serial " AAA-1 BBB-2
expect "talctl get bright" brightness
expect "talctl set gam" gamma=
[ "$failures" -eq 0 ] && echo "all completions offered"
exit "$failures"

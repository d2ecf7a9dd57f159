#!/usr/bin/env bash
# Runs lintian on every Debian package CPack builds and fails on each error or warning, and on
# each hardening report (fortified functions, immediate binding), that lintian_overrides.txt
# does not list with its reason; and on an override that matches no report.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_files.sh
source "$here/installed_files.sh"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_packages "$build_dir" "$work/out"
debs=("$work"/out/*.deb)
[ -e "${debs[0]}" ] || fail "cpack built no package"

# "W: package: tag [context]" lines; the hardening tags are shown as information only.
lintian --fail-on none --display-info --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt"; fail "lintian did not run"; }
reports=$(grep -E '^[EW]: |^I: [^ ]+ hardening-' "$work/lintian.txt" | cut -c4- | sort -u || true)

overrides=$(sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' "$here/lintian_overrides.txt")
while IFS= read -r line; do
  [ -n "$line" ] || continue
  reason=${line#* | }
  { [ "$reason" != "$line" ] && [ -n "${reason// /}" ]; } ||
    fail "lintian_overrides.txt: no reason given for \"$line\""
done <<<"$overrides"
accepted=$(awk -F ' [|] ' '{ print $1 }' <<<"$overrides" | sort -u)

unexplained=$(comm -23 <(echo "$reports") <(echo "$accepted") | sed '/^$/d')
stale=$(comm -13 <(echo "$reports") <(echo "$accepted") | sed '/^$/d')
[ -z "$unexplained" ] ||
  fail "lintian reports what lintian_overrides.txt does not explain:"$'\n'"$unexplained"
[ -z "$stale" ] ||
  fail "lintian_overrides.txt lists what lintian no longer reports (remove it):"$'\n'"$stale"
echo "lintian: ${#debs[@]} packages, $(grep -c . <<<"$reports" || true) reports, all explained"

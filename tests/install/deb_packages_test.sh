#!/usr/bin/env bash
# Builds the Debian packages with CPack into a temporary folder and checks each against
# installed_files.txt: exactly its files (under /usr), its dependencies, stripped programs and
# libraries, and the shlibs entry that lets other packages depend on libtalcore1.
# Usage: deb_packages_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_files.sh
source "$here/installed_files.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out

build_packages "$build_dir" "$out"

packages=$(table_rows | awk '{ print $1 }' | sort -u)
built=$(for deb in "$out"/*.deb; do dpkg-deb -f "$deb" Package; done | sort)
[ "$built" = "$packages" ] ||
  fail "cpack built [$(tr '\n' ' ' <<<"$built")], the table names [$(tr '\n' ' ' <<<"$packages")]"

for package in $packages; do
  deb=$(echo "$out/${package}_"*.deb)

  expected=$(table_rows | awk -v p="$package" '$1 == p && $2 == "file" { print "./usr/" $3 }' | sort)
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2 || true
    fail "$package: files differ from the table (< table, > package)"
  fi

  # Depends as one entry per line ("name" or "name (relation version)"), and their names.
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/, /\n/g')
  names=$(cut -d' ' -f1 <<<"$depends")
  while read -r _ kind value; do
    [ "$kind" = depends ] || continue
    if [ "${value%% *}" = "$value" ]; then
      grep -qxF "$value" <<<"$names" || fail "$package: no $value in Depends: ${depends//$'\n'/, }"
    else
      grep -qxF "$value" <<<"$depends" || fail "$package: no $value in Depends: ${depends//$'\n'/, }"
    fi
  done < <(table_rows | awk -v p="$package" '$1 == p')

  mkdir -p "$work/tree/$package"
  dpkg-deb -x "$deb" "$work/tree/$package"
done

# Debug information stays out of the packages: every ELF file in them is stripped.
unstripped=$(find "$work/tree" -type f -exec file {} + | grep ': *ELF' | grep -v ', stripped$' || true)
[ -z "$unstripped" ] || fail "not stripped: $unstripped"

shlibs=$(dpkg-deb -I "$out"/libtalcore1_*.deb shlibs)
[ "$shlibs" = "libtalcore 1 libtalcore1 (>= $ORVANTA_VERSION)" ] ||
  fail "libtalcore1's shlibs entry is \"$shlibs\""
echo "packages: $(tr '\n' ' ' <<<"$packages")"

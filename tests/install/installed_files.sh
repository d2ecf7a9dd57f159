# shellcheck shell=bash
# Sourced by the install tests: the rows of installed_files.txt, placeholders filled in from
# the environment ctest gives them (ORVANTA_LIBDIR, ..., ORVANTA_VERSION, ORVANTA_CONFIG,
# ORVANTA_PYTHONDIR and ORVANTA_PYMODULE, empty when the Python module is not built, and
# ORVANTA_GSTPLUGINDIR, empty when the GStreamer plugin is not built).

# Prints "package kind value" for every row; a value may contain spaces.
table_rows() {
  sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' \
      -e "s|@LIBDIR@|$ORVANTA_LIBDIR|g" -e "s|@INCLUDEDIR@|$ORVANTA_INCLUDEDIR|g" \
      -e "s|@BINDIR@|$ORVANTA_BINDIR|g" -e "s|@DATADIR@|$ORVANTA_DATADIR|g" \
      -e "s|@MANDIR@|$ORVANTA_MANDIR|g" -e "s|@VERSION@|$ORVANTA_VERSION|g" \
      -e "s|@CONFIG@|$ORVANTA_CONFIG|g" \
      -e "s|@PYTHONDIR@|$ORVANTA_PYTHONDIR|g" -e "s|@PYMODULE@|$ORVANTA_PYMODULE|g" \
      -e "s|@GSTPLUGINDIR@|$ORVANTA_GSTPLUGINDIR|g" \
      "$(dirname "${BASH_SOURCE[0]}")/installed_files.txt" |
    if [ -n "$ORVANTA_PYMODULE" ]; then cat; else grep -v '^python3-talcore '; fi |
    if [ -n "$ORVANTA_GSTPLUGINDIR" ]; then cat; else grep -v '^gstreamer1.0-talcore '; fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Builds every Debian package CPack makes of BUILD_DIR into OUT_DIR (its log beside it).
build_packages() {
  local build_dir=$1 out=$2
  cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 ||
    { cat "$out.log"; fail "cpack"; }
}

#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as another project would: checks the
# installed files against installed_files.txt, builds the small C program in consumer/ against
# the prefix with pkg-config and with find_package(Talcore), and runs both against a virtual
# camera started from the same prefix.
# Usage: install_prefix_test.sh BUILD_DIR SOURCE_DIR C_COMPILER
set -euo pipefail
build_dir=$1 source_dir=$2 cc=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_files.sh
source "$here/installed_files.sh"

work=$(mktemp -d)
vcam_pid=""
cleanup() {
  if [ -n "$vcam_pid" ]; then
    kill "$vcam_pid" 2>/dev/null || true
    wait "$vcam_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
libdir=$prefix/$ORVANTA_LIBDIR

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }
# The Python module goes where the interpreter looks for this prefix: a prefix of one's own, as
# ~/.local, is the user site folder (lib/python3.X/site-packages), not the package's folder.
if [ -n "$ORVANTA_PYMODULE" ]; then
  ORVANTA_PYTHONDIR=$("$ORVANTA_PYTHON" "$ORVANTA_PYTHON_FOLDER" "$prefix")
  [[ $ORVANTA_PYTHONDIR == lib/python3.*/site-packages ]] ||
    fail "the Python module's folder under a prefix of one's own is $ORVANTA_PYTHONDIR"
fi

while read -r package kind value; do
  if [ "$kind" = file ] && [ ! -e "$prefix/$value" ]; then
    fail "$value (of $package) is not installed"
  fi
done < <(table_rows)

readelf -d "$libdir/libtalcore.so" | grep -qF 'Library soname: [libtalcore.so.1]' ||
  fail "libtalcore.so does not carry the soname libtalcore.so.1"
[ "$(readlink -f "$libdir/libtalcore.so")" = "$libdir/libtalcore.so.$ORVANTA_VERSION" ] ||
  fail "the link name does not lead to libtalcore.so.$ORVANTA_VERSION"
# What other projects read must not lead back into this checkout: it would work here and
# nowhere else.
if leaks=$(grep -rlF -e "$source_dir" -e "$build_dir" "$libdir/cmake" "$libdir/pkgconfig"); then
  fail "the source or build tree is named in: $leaks"
fi

# The same C program, built the two ways the README gives.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion talcore)" = "$ORVANTA_VERSION" ] || fail "pkg-config version"
# shellcheck disable=SC2046  # the flags are meant to split
"$cc" -o "$work/consumer-pkgconfig" "$here/consumer/talcore_consumer.c" \
  $(pkg-config --cflags --libs talcore) || fail "building with pkg-config"

cmake -S "$here/consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer-cmake.log" ||
  { cat "$work/consumer-cmake.log"; fail "configuring with find_package(Talcore)"; }
grep -qxF "Talcore_DIR:PATH=$libdir/cmake/Talcore" "$work/consumer-cmake/CMakeCache.txt" ||
  fail "find_package(Talcore) found another package than the one installed: $(grep Talcore_DIR "$work/consumer-cmake/CMakeCache.txt")"
cmake --build "$work/consumer-cmake" >"$work/consumer-build.log" ||
  { cat "$work/consumer-build.log"; fail "building with find_package(Talcore)"; }

# A virtual camera of the installed orvanta-vcam in a private device folder, and nothing but
# it for the programs to find.
export TALCORE_DEVICE_DIR=$work/devices TALCORE_TRANSPORT=vcam
mkdir -m 700 "$TALCORE_DEVICE_DIR"
serial=INSTALLED-PREFIX-1
"$prefix/$ORVANTA_BINDIR/orvanta-vcam" --serial "$serial" >"$work/vcam.out" 2>&1 &
vcam_pid=$!
for _ in $(seq 300); do
  grep -q '^ready ' "$work/vcam.out" && break
  kill -0 "$vcam_pid" 2>/dev/null || { cat "$work/vcam.out"; fail "orvanta-vcam ended"; }
  sleep 0.1
done
grep -q '^ready ' "$work/vcam.out" || fail "orvanta-vcam did not get ready"

# The pkg-config build has no run path, as a user's own build would not: it finds the library
# through LD_LIBRARY_PATH. The CMake build carries the imported library's folder as its own.
check_run() {
  local name=$1
  shift
  local output
  output=$("$@") || fail "$name failed: $output"
  grep -qxF "serial: $serial" <<<"$output" || fail "$name did not read the camera: $output"
  echo "$name: $output" | head -1
}
check_run "pkg-config build" env LD_LIBRARY_PATH="$libdir" "$work/consumer-pkgconfig"
check_run "find_package build" "$work/consumer-cmake/talcore_consumer"
# The Python module from the prefix, not from the build tree, found as a user's own prefix is:
# the prefix as the user base, and no PYTHONPATH.
if [ -n "$ORVANTA_PYMODULE" ]; then
  check_run "python module" env -u PYTHONPATH LD_LIBRARY_PATH="$libdir" PYTHONUSERBASE="$prefix" \
    PYTHONDONTWRITEBYTECODE=1 INSTALL_PREFIX="$prefix" "$ORVANTA_PYTHON" -c '
import os, talcore
assert talcore.__file__.startswith(os.environ["INSTALL_PREFIX"] + "/"), talcore.__file__
with talcore.Camera() as cam:
    print("serial: " + cam.info["serial_number"])'
fi
# The GStreamer plugin from the prefix, on the installed library: two frames of the camera.
if [ -n "$ORVANTA_GSTPLUGINDIR" ]; then
  env LD_LIBRARY_PATH="$libdir" GST_PLUGIN_PATH="$prefix/$ORVANTA_GSTPLUGINDIR" \
    GST_REGISTRY="$work/gst-registry.bin" gst-launch-1.0 -q talcoresrc num-buffers=2 ! fakesink \
    >"$work/gst.log" 2>&1 || { cat "$work/gst.log"; fail "the installed talcoresrc"; }
  echo "gstreamer plugin: two frames from $ORVANTA_GSTPLUGINDIR/libgsttalcore.so"
fi

#!/usr/bin/env bash
# The shared library exports exactly the twelve plain-C functions and nothing else of ours.
set -euo pipefail
expected="OcClose OcDecompressMjpg OcGetControlValue OcGetDualIrisImages OcGetImage OcOpen OcSaveBmpA OcSaveBmpW OcSaveJpgA OcSaveJpgW OcSetControlPValue OcSetControlValue"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports differ:"; echo "  expected: $expected"; echo "  actual:   $actual"; exit 1
fi
echo "exports: the twelve and nothing else"

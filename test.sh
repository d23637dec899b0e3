#!/usr/bin/env bash
# Sets everything up and runs every test: installs missing Debian packages,
# builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs CTest;
# then runs the storage engine's tests once more in an optimised build
# without the sanitizers, where faults only optimisation shows come out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --tests
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -G Ninja -DZOL_SANITIZE=ON -DZOL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
# The printing tests print to a CUPS PDF queue; without one they skip.
scripts/cups-test-queue.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$jobs"
cmake -S . -B build/test-opt -G Ninja -DZOL_SANITIZE=OFF -DZOL_TESTS=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build/test-opt -j "$jobs" --target store_tests cdx_tests
ctest --test-dir build/test-opt/tests/store --output-on-failure -j "$jobs"

#!/usr/bin/env bash
# The reindex as the program runs it (six meter boxes on an X display) against
# `zolmar-data reindex` on the same tables, and the Daily reindex at start-up
# of the demo shop. Release build in build/release, data under bench/data/reindex.
#
#   bench/run_reindex.sh          5 runs each
#   RUNS=9 bench/run_reindex.sh
#
# Needs: xvfb-run and hyperfine (scripts/setup.sh --tests installs both).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/release
DATA=bench/data/reindex
RUNS=${RUNS:-5}

gen=()
[ -f "$BUILD/CMakeCache.txt" ] || gen=(-G Ninja)
cmake -S . -B "$BUILD" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DZOL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target reindex_bench zolmar-data zol-bench
BIN=$BUILD/bench
TOOL=$BUILD/tools/zolmar-data

# 100,000 articles and 1,000,000 entries (exits empty); the demo shop.
if [ ! -f "$DATA/big/entradas.cdx" ]; then
  rm -rf "$DATA"; mkdir -p "$DATA/big" "$DATA/demo"
  "$BIN/zol-bench" articles "$DATA/big" >/dev/null
  "$BIN/zol-bench" append "$DATA/big" >/dev/null
  "$TOOL" init "$DATA/big" >/dev/null
  "$TOOL" reindex "$DATA/big" >/dev/null
  "$TOOL" demo "$DATA/demo" >/dev/null
fi

xrun() { QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' "$@" 2>/dev/null | tail -1; }

echo "== zolmar-data reindex, 1M movements + 100k articles"
hyperfine -N -w 1 -r "$RUNS" "$TOOL reindex $DATA/big" 2>/dev/null | grep -E "Time|Range"
echo "== in the program (X display): quiet engine, then the menu entry with its six meters"
xrun "$BIN/reindex_bench" quiet "$DATA/big" "$RUNS"
xrun "$BIN/reindex_bench" menu "$DATA/big" "$RUNS"
echo "== demo shop: start-up checks with the Daily reindex due, and the menu entry"
xrun "$BIN/reindex_bench" daily "$DATA/demo" "$RUNS"
xrun "$BIN/reindex_bench" menu "$DATA/demo" "$RUNS"

#!/usr/bin/env bash
# Index benchmarks of two builds side by side in one run, with the floor and
# SQLite: 100,000 seeks on ent01, the ent01 and ent02 builds and the append of
# 100,000 movements with both tags open. Prints CPU (user+sys) and median wall
# seconds and the ratios; the machines are shared, so read CPU first.
#
#   bench/compare_index.sh BEFORE_BIN AFTER_BIN DATA [RUNS (5)]
#
# BEFORE_BIN and AFTER_BIN are the bench/ folders of two Release builds
# (zol-bench-index; AFTER_BIN also zol-bench-keysort and zol-bench-sqlite-index);
# DATA is a folder prepared as run_index.sh prepares build/bench-idx/data.
# Needs hyperfine.
set -u
BASE=$1 NEW=$2 D=$3 RUNS=${4:-5}
J=$(mktemp -d)

printf 'set -e\nrm -rf %s/append; mkdir %s/append\ncp %s/base/entradas.dbf %s/base/entradas.cdx %s/append/\ncp %s/base-idx.sqlite %s/work.sqlite\n' $D $D $D $D $D $D $D > $J/fresh_append.sh
printf 'set -e\nrm -f %s/build/*.cdx\n' $D > $J/fresh_build.sh
printf 'set -e\ncp %s/base.sqlite %s/work.sqlite\n' $D $D > $J/fresh_sqlite.sh
t() {
  local a=(-N --runs $RUNS --style none --export-json $J/$1.json)
  if [ -n "${3:-}" ]; then a+=(--prepare "$3"); else a+=(--warmup 1); fi
  hyperfine "${a[@]}" "$2" >/dev/null 2>&1 || echo "FAILED $1"
}
t seek_base "$BASE/zol-bench-index seek $D/base/ $D/seek.keys"
t seek_new "$NEW/zol-bench-index seek $D/base/ $D/seek.keys"
t seek_floor "$NEW/zol-bench-keysort seek $D/ent01.sorted $D/seek.keys"
t seek_sqlite "$NEW/zol-bench-sqlite-index seek $D/base-idx.sqlite $D/seek.keys"
for tag in ent01 ent02; do
  t ${tag}_base "$BASE/zol-bench-index build $D/build/ $tag" "bash $J/fresh_build.sh"
  t ${tag}_new "$NEW/zol-bench-index build $D/build/ $tag" "bash $J/fresh_build.sh"
  t ${tag}_floor "$NEW/zol-bench-keysort build $D/build/entradas.dbf $tag"
  t ${tag}_sqlite "$NEW/zol-bench-sqlite-index build $D/work.sqlite $tag nosync" "bash $J/fresh_sqlite.sh"
done
t append_base "$BASE/zol-bench-index append $D/append/" "bash $J/fresh_append.sh"
t append_new "$NEW/zol-bench-index append $D/append/" "bash $J/fresh_append.sh"
t append_sqlite "$NEW/zol-bench-sqlite-index append $D/work.sqlite nosync" "bash $J/fresh_append.sh"
python3 - $J <<'PY'
import json, os, sys
d = sys.argv[1]
def L(n):
    p = os.path.join(d, n + '.json')
    if not os.path.exists(p): return None
    r = json.load(open(p))['results'][0]
    return r['user'] + r['system'], r['median']
for what, peers in [('seek', ['floor', 'sqlite']), ('ent01', ['floor', 'sqlite']), ('ent02', ['floor', 'sqlite']), ('append', ['sqlite'])]:
    b, n = L(what + '_base'), L(what + '_new')
    ps = {p: L(what + '_' + p) for p in peers}
    line = '%-7s before cpu %.3f wall %.3f | after cpu %.3f wall %.3f' % (what, b[0], b[1], n[0], n[1])
    for p, v in ps.items():
        if v: line += ' | %s cpu %.3f wall %.3f: before/%s cpu %.2f, after/%s cpu %.2f (wall %.2f)' % (p, v[0], v[1], p, b[0] / v[0], p, n[0] / v[0], n[1] / v[1])
    print(line)
PY

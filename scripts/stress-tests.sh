#!/usr/bin/env bash
# Runs each test program that steps frames, clocks or other processes (every
# one that starts the client, a server, a GL view or a window) twice:
# once on a quiet machine, once on one core shared with busy loops. Names
# every test whose verdict differs between the two runs: a verdict that
# follows the machine's load is a fault of the test (or of what it tests).
# Not a step of the test command, whose time it would double.
#
# usage: scripts/stress-tests.sh [PROGRAM...]
#   BUILD=build         the build folder whose tests/ holds the programs
#   STRESS_CORE=N       the core the loaded run shares (default: the last)
#   STRESS_LOOPS=8      busy loops on that core
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
core=${STRESS_CORE:-$(($(nproc) - 1))}
loops=${STRESS_LOOPS:-8}

programs=("$@")
if [ ${#programs[@]} = 0 ]; then
  programs=(test_engine_particle2d test_engine_particle3d test_engine_actions test_engine_physics2d
    test_engine_physics3d test_engine_scene test_engine_editor_support_studio test_engine_widgets
    test_engine_navigation test_engine_skeleton test_engine_audio test_engine_director test_engine_3d
    test_engine_text test_engine_foundation test_engine_network test_engine_scripting_lua_bindings_manual
    test_game_modules test_game_net test_samples_client test_engine_extensions test_engine_platform_host
    test_engine_renderer)
fi

out=$(mktemp -d)
busy=()
stop_loops() {
  [ ${#busy[@]} = 0 ] || kill "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap 'stop_loops; rm -rf "$out"' EXIT

# One run of a program; its per-test verdicts go to a GoogleTest XML report.
run() {
  local program=$1 report=$2
  shift 2
  GE_TEST_DATA="$root/tests/data" "$@" "$build/tests/$program" --gtest_output="xml:$report" >"$report.log" 2>&1 || true
}

# "name verdict" a line, from a report; a program that died before writing
# one has every verdict missing.
verdicts() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    tree = ET.parse(sys.argv[1])
except (OSError, ET.ParseError):
    sys.exit(0)
for case in tree.iter("testcase"):
    if case.get("status") == "notrun":
        continue
    failed = case.find("failure") is not None or case.find("error") is not None
    skipped = case.find("skipped") is not None
    print(f'{case.get("classname")}.{case.get("name")} {"failed" if failed else "skipped" if skipped else "passed"}')
PY
}

differ=0
for program in "${programs[@]}"; do
  if [ ! -x "$build/tests/$program" ]; then
    echo "$program: not built in $build"
    differ=1
    continue
  fi
  run "$program" "$out/$program.quiet.xml"
  for _ in $(seq "$loops"); do
    taskset -c "$core" sh -c 'while :; do :; done' &
    busy+=($!)
  done
  run "$program" "$out/$program.loaded.xml" taskset -c "$core"
  stop_loops
  verdicts "$out/$program.quiet.xml" | sort >"$out/quiet"
  verdicts "$out/$program.loaded.xml" | sort >"$out/loaded"
  changed=$(join -a1 -a2 -e missing -o 0,1.2,2.2 "$out/quiet" "$out/loaded" | awk '$2 != $3')
  if [ ! -s "$out/quiet" ]; then
    echo "$program: the quiet run wrote no verdicts; its log ends:"
    tail -n 20 "$out/$program.quiet.xml.log"
    differ=1
  elif [ -n "$changed" ]; then
    echo "$program: verdicts that follow the load (test, quiet, loaded):"
    sed 's/^/  /' <<<"$changed"
    differ=1
  else
    echo "$program: $(wc -l <"$out/quiet") tests, the same verdicts quiet and loaded"
  fi
done
exit "$differ"

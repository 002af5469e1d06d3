#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Every step prints its wall time and the CPU time (user + sys) of all it ran,
# so the cost of each build is visible in every run.
step() {
  local TIMEFORMAT="step $1: %R s wall, %U s user + %S s sys CPU"
  shift
  time "$@"
}

step install-deps bash scripts/install-deps.sh

# The tree keeps one style; an unformatted file fails the run before the build.
step format bash scripts/format.sh --check

# A reference-counted object kept by a raw pointer member is how a script
# frees what the engine still reads: every such member is an owning pointer,
# a weak handle or listed with its reason.
step ownership python3 tools/ownership-check/check.py .
step ownership-tests python3 -m unittest discover -s tools/ownership-check/tests
# The binding generator's own tests (its reference, exclusions and hold lines);
# Debian's Python carries the libclang module it reads headers with.
step generator-tests /usr/bin/python3 -m unittest discover -s tools/bindings-generator/tests

# The foundation is the floor every layer stands on: it includes nothing of
# the folders above it (the frame loop and the other wiring live on top).
step layering python3 tools/layering/layering.py --check foundation

# The README and the guides in docs/ link each other: every relative link
# and #anchor resolves, and the README's map names every guide.
step docs python3 tools/docs-check/check.py .
step docs-tests python3 -m unittest discover -s tools/docs-check/tests

# The cache is keyed on paths relative to the checkout, so a fresh clone in
# another folder (CI) reuses what a developer built. Three builds of the tree
# share it: room for all of them.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if command -v ccache >/dev/null; then
  ccache --max-size 30G >/dev/null
  ccache --zero-stats >/dev/null
fi
jobs=$(nproc)

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
}
step build build
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -iE "hits|misses" | head -n 3 || true

# Where a long run's output is read back cut to its two ends, the failed
# assertions come again at the end. A program's time-out only stops a hang:
# on two loaded cores a whole program may take many times its quiet time.
run_ctest() {
  (cd build && ctest --output-on-failure -j"$jobs" --timeout 1800 | tee "$root/build/ctest.log") || {
    echo "failed assertions:"
    grep -E -A8 ": Failure$|^\[  FAILED  \]|\*\*\*(Timeout|Exception)" "$root/build/ctest.log" | head -n 150
    return 1
  }
}
step ctest run_ctest

# The threaded parts (network clients, scheduler queues, task pool, console,
# audio loading and refill threads, the texture cache's loading thread, screen
# captures saved on the task pool, and the scripts that use them) again under
# ThreadSanitizer. The GL tests draw through Mesa's rasterizer threads, whose
# own races tests/tsan.supp suppresses.
cd "$root"
# The sanitizer builds' shared settings (the symbolizer their reports use,
# suppressions, the ASan/UBSan build and its fuzz targets' limits).
. scripts/sanitizers.sh
tsan=build-tsan
# Longest first (the lists below too): a long program started last would run
# alone at the end while the other cores wait.
threaded_tests="test_engine_editor_support_studio test_engine_scene test_game_modules test_engine_audio
  test_engine_foundation test_engine_director test_engine_scripting_lua_bindings_manual test_engine_network test_engine_platform_host
  test_engine_renderer test_engine_text test_engine_particle2d test_engine_tilemap test_game_net"
# Sanitizer builds are run, not debugged: line tables are all their reports
# need, and they cost a fraction of full debug information.
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_SANITIZE_THREAD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DGE_BUILD_BENCHMARKS=OFF >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$tsan" -j"$jobs" --target $threaded_tests
}
step tsan-build tsan_build
# As many programs at once as there are cores; a failure's log is shown and
# fails the run.
run_programs() {
  local runner=$1
  shift
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c "$runner {}" || {
    for log in "${failed_dir:?}"/*; do cat "$log"; done
    return 1
  }
}
failed_dir=$(mktemp -d)
export failed_dir
tsan_one() {
  local t=$1
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp external_symbolizer_path=$symbolizer" "$tsan/tests/$t" >"$tsan/$t.log" 2>&1; then
    { grep -E -A40 "ThreadSanitizer|\[  FAILED" "$tsan/$t.log" | head -n 80 || tail -n 60 "$tsan/$t.log"; } >"$failed_dir/$t"
    exit 1
  fi
}
export -f tsan_one
export root tsan symbolizer
# shellcheck disable=SC2086
step tsan-tests run_programs tsan_one $threaded_tests
echo "threaded tests under ThreadSanitizer: passed"

# Every program that reads outside bytes (frames, images, property lists,
# text formats, sheets, animation lists, sounds, script chunks, cookie files),
# the engine's network clients (HTTP, WebSocket, TLS, downloads), the host
# platform layer (window, GL view, text bitmaps, native widgets) and the game's
# commands, network and application code and the client program, again under AddressSanitizer,
# LeakSanitizer and UBSan (clang). Each test program leaves the inputs it
# builds in a seed folder of its own. Then every fuzz target replays the
# inputs kept in tests/data/fuzz/<its name without fuzz_> and fuzzes from its
# seeds (those of the tests named beside it, "-": none, the ones it writes
# itself and the kept inputs) for a fixed number of executions with a fixed
# random seed, so a commit gets the same verdict on every machine; the
# seconds are about what the runs take on one quiet core, and a hundred times
# them stop a run that hangs (only a hang: a loaded machine runs the fuzz step
# many times slower, and its verdict must stay the same). scripts/fuzz.sh explores with random seeds instead.
cd "$root"
sanitized_tests="test_samples_client test_engine_widgets test_engine_editor_support_studio test_engine_extensions
  test_engine_3d test_engine_particle3d test_engine_scene test_engine_editor_support_builder test_engine_audio
  test_game_modules test_engine_network test_engine_skeleton test_engine_foundation test_engine_director test_engine_actions
  test_engine_physics2d test_engine_renderer test_engine_physics3d test_engine_scripting_lua_bindings_manual
  test_engine_navigation test_engine_platform_host fuzz/test_message_decoder test_game_net test_engine_platform
  test_engine_text test_engine_particle2d test_engine_tilemap test_game_app test_game_commands"
#        target                    seconds  runs    seeds
fuzzers="fuzz_net_data             60       350000  test_message_decoder
         fuzz_lua_api              180      600     -
         fuzz_image                20       200000  -
         fuzz_property_list        20       320000  -
         fuzz_sax                  20       270000  -
         fuzz_properties           20       550     test_engine_renderer/material
         fuzz_inflate              20       110000  -
         fuzz_command_json         20       230000  -
         fuzz_sprite_sheet         20       110000  test_engine_scene
         fuzz_animation_cache      20       190000  test_engine_actions
         fuzz_audio_decoder        15       6900    test_engine_audio
         fuzz_bitmap_font          15       190000  test_engine_text/fnt
         fuzz_text_layout          60       3000    -
         fuzz_tmx_map              15       350     test_engine_tilemap/tmx
         fuzz_particle_plist       15       26000   test_engine_particle2d/particles
         fuzz_script_chunk         20       300000  test_engine_scripting_lua_bindings_manual
         fuzz_cookie_jar           10       3500    -
         fuzz_console              15       74000   -
         fuzz_studio_bin_loader    15       54000   test_engine_editor_support_studio
         fuzz_studio_layout        15       120000  test_engine_editor_support_studio
         fuzz_studio_csb_loader    15       8600    test_engine_editor_support_studio/csb
         fuzz_studio_json_layout   15       9800    test_engine_editor_support_studio/json
         fuzz_studio_project_file  15       21000   test_engine_editor_support_studio/project
         fuzz_armature_xml         15       100000  test_engine_editor_support_studio
         fuzz_widget_json_layout   15       6900    test_engine_editor_support_studio/widget-json
         fuzz_widget_binary_layout 15       7800    test_engine_editor_support_studio/widget-binary
         fuzz_armature_json        15       11000   test_engine_editor_support_studio
         fuzz_armature_binary      15       2500    test_engine_editor_support_studio
         fuzz_scene_reader         15       8200    test_engine_editor_support_studio
         fuzz_armature_playback    15       11000   test_engine_editor_support_studio
         fuzz_height_map           15       12000   -
         fuzz_c3b_model            15       9700    test_engine_3d
         fuzz_c3t_model            15       12000   test_engine_3d
         fuzz_obj_model            15       10000   test_engine_3d
         fuzz_manifest             15       32000   test_engine_extensions
         fuzz_update_package       15       5400    test_engine_extensions
         fuzz_xml_module           20       11000   test_game_modules
         fuzz_rich_text_ex         20       2400    test_game_modules
         fuzz_resource_decoder     10       140000  -
         fuzz_rich_text_markup     60       6000    test_engine_widgets
         fuzz_voice_clip           10       50000   test_game_modules
         fuzz_skeleton             20       30000   test_engine_skeleton
         fuzz_builder_document     20       12000   test_engine_editor_support_builder
         fuzz_nav_mesh_file        50       13000   test_engine_navigation/navfile
         fuzz_fast_lz              15       63000   test_engine_navigation/fastlz
         fuzz_pu_script            20       3900    test_engine_particle3d
         fuzz_pu_material          60       1400    test_engine_particle3d
         fuzz_web_socket_receive   60       1500    -"
targets=$(for t in $sanitized_tests; do echo "${t##*/}"; done; awk '{print $1}' <<<"$fuzzers")
san_build() {
  san_configure
  # shellcheck disable=SC2086
  cmake --build "$san" -j"$jobs" --target $targets
}
step sanitize-build san_build
seeds="$root/$san/seeds"
rm -rf "$seeds"
san_one() {
  local t=$1 name=${1##*/}
  mkdir -p "$seeds/$name"
  if ! GE_FUZZ_SEED_DIR="$seeds/$name" "$san/tests/$t" >"$san/$name.log" 2>&1; then
    { grep -E -A40 "ERROR: |runtime error|\[  FAILED" "$san/$name.log" | head -n 80 || tail -n 60 "$san/$name.log"; } >"$failed_dir/$name"
    exit 1
  fi
}
export -f san_one
export san seeds
# shellcheck disable=SC2086
step sanitize-tests run_programs san_one $sanitized_tests
echo "readers' tests under sanitizers: passed"
# Each target on one core, as many at once as there are cores, from the
# checkout's root (its paths relative to it; see fuzz_env).
fuzz_one() {
  local f seconds runs from
  IFS=: read -r f seconds runs from <<<"$1"
  local out="$san/fuzz/$f" bin="$san/tests/fuzz/$f"
  runs=${GE_FUZZ_RUNS:-$runs}
  if ! [[ $runs =~ ^[0-9]+$ ]]; then
    echo "$f: its line in the fuzzers list has no runs column (target seconds runs seeds)" >"$failed_dir/$f"
    exit 1
  fi
  rm -rf "$out" && mkdir -p "$out/seeds"
  # Past its own time guard a run is killed: a sanitizer's report can wait for
  # ever on a lock that a thread it stopped holds (the out-of-memory report
  # while the GL driver loads), and the step must end with a verdict.
  local guard=$((seconds * 100 + 120))
  local killer="timeout -s KILL $guard"
  local kept=()
  mapfile -t kept < <(kept_inputs "$f")
  # The kept inputs first, all in one process, which also writes the
  # target's own seeds (-runs=0 only writes them); when that fails, each
  # input alone, to name the ones that fail (a leak shows at the exit).
  # shellcheck disable=SC2086
  if ! $fuzz_env GE_FUZZ_SEED_DIR="$out/seeds" $killer $same_addresses "$bin" $fuzz_limits -artifact_prefix="$out/" \
    "${kept[@]:--runs=0}" >"$out/replay.log" 2>&1; then
    local input named=0
    for input in "${kept[@]}"; do
      # shellcheck disable=SC2086
      $fuzz_env $killer $same_addresses "$bin" $fuzz_limits -artifact_prefix="$out/" "$input" >"$out/one.log" 2>&1 && continue
      named=1
      echo "$f: the kept input $input fails; fix what it shows:"
      grep -E -A30 "ERROR: |runtime error" "$out/one.log" | head -n 40
    done >"$failed_dir/$f"
    [ "$named" = 1 ] || tail -n 60 "$out/replay.log" >>"$failed_dir/$f"
    exit 1
  fi
  # The seeds in name order (libFuzzer runs a corpus in the order it is
  # given; a folder lists its files in no fixed order), as one
  # comma-separated list.
  local from_dir=()
  [ "$from" = "-" ] || from_dir=("${seeds#"$root"/}/$from")
  find "$out/seeds" "${from_dir[@]}" "tests/data/fuzz/${f#fuzz_}" -type f 2>/dev/null | LC_ALL=C sort >"$out/seed-list"
  if grep -q , "$out/seed-list"; then
    { echo "$f: seed names may not hold a comma:" && grep , "$out/seed-list"; } >"$failed_dir/$f"
    exit 1
  fi
  paste -sd, "$out/seed-list" >"$out/seed-inputs"
  local status=0
  # Comparisons' operands steer mutations unless -use_cmp=0, and pointers
  # among them differ between machines.
  # shellcheck disable=SC2086
  $fuzz_env GE_FUZZ_SEED_DIR="$out/seeds" $killer $same_addresses "$bin" -seed=1 -runs="$runs" \
    -max_total_time=$((seconds * 100)) -use_cmp=0 $fuzz_limits -seed_inputs=@"$out/seed-inputs" \
    -artifact_prefix="$out/" -print_final_stats=1 >"$out/fuzz.log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    # Where the run began shows whether this machine took the same path as
    # another: the same seeds give the same first line everywhere.
    { [ "$status" != 137 ] || echo "$f: killed after $guard s; it hung where its log ends:"
      grep -m1 -E "INITED" "$out/fuzz.log" || true
      tail -n 80 "$out/fuzz.log"; } >"$failed_dir/$f"
    exit 1
  fi
  local done_runs
  done_runs=$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$out/fuzz.log")
  if [ "${done_runs:-0}" -lt "$runs" ]; then
    echo "$f: stopped by the time guard ($((seconds * 100)) s) after ${done_runs:-0} of $runs runs" >"$failed_dir/$f"
    exit 1
  fi
  # Its peak memory beside its limit; above three quarters of it the step
  # fails (see fuzz_peak_fits).
  local peak
  peak=$(fuzz_peak_of "$out/fuzz.log")
  if [ -z "$peak" ]; then
    echo "$f: its run printed no peak memory (stat::peak_rss_mb)" >"$failed_dir/$f"
    exit 1
  fi
  if ! fuzz_peak_fits "$peak"; then
    echo "$f: peaks at $peak MB, above 3/4 of its $fuzz_rss_limit_mb MB limit: find what it keeps from one input to the next" >"$failed_dir/$f"
    exit 1
  fi
  # The final coverage line, the same on every machine; a target that counts
  # what it reached (the Lua API's) prints it beside.
  echo "$f: ${#kept[@]} kept inputs replayed; $(grep -E "^#[0-9]+[[:space:]]+DONE" "$out/fuzz.log" | sed -E 's/[[:space:]]+exec\/s.*//; s/[[:space:]]+DONE[[:space:]]+/ runs: /'); peak $peak of $fuzz_rss_limit_mb MB $(grep -E "^lua api:" "$out/fuzz.log" | tail -n 1)"
}
export -f fuzz_one kept_inputs
cd "$root"
[ -n "$same_addresses" ] || echo "fuzz: addresses are randomized on this machine; targets that hash pointers may reach other code on every run"
# shellcheck disable=SC2046
step fuzz run_programs fuzz_one $(awk '{print $1 ":" $2 ":" $3 ":" $4}' <<<"$fuzzers")

# Each test program is one ctest test; its GoogleTest cases are counted here.
cases=$(grep -h "^\[  PASSED  \] [0-9]* test" "$root/build/Testing/Temporary/LastTest.log" | awk '{n += $4} END {print n + 0}')
echo "GoogleTest cases passed in the test programs: $cases"
# The suite's closing count, last, so it is the run's final word.
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$root/build/ctest.log" | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "ctest: $((total - failed)) passed, $failed failed"

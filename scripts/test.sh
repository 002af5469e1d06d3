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

# The foundation is the floor every layer stands on: it includes nothing of
# the folders above it (the frame loop and the other wiring live on top).
step layering python3 tools/layering/layering.py --check foundation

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

run_ctest() { (cd build && ctest --output-on-failure -j"$jobs" --timeout 600 | tee "$root/build/ctest.log"); }
step ctest run_ctest

# The threaded parts (network clients, scheduler queues, task pool, console,
# audio loading and refill threads, the texture cache's loading thread, screen
# captures saved on the task pool, and the scripts that use them) again under
# ThreadSanitizer. The GL tests draw through Mesa's rasterizer threads, whose
# own races tests/tsan.supp suppresses.
cd "$root"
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
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" "$tsan/tests/$t" >"$tsan/$t.log" 2>&1; then
    { grep -A40 "ThreadSanitizer" "$tsan/$t.log" | head -n 80 || tail -n 60 "$tsan/$t.log"; } >"$failed_dir/$t"
    exit 1
  fi
}
export -f tsan_one
export root tsan
# shellcheck disable=SC2086
step tsan-tests run_programs tsan_one $threaded_tests
echo "threaded tests under ThreadSanitizer: passed"

# Every program that reads outside bytes (frames, images, property lists,
# text formats, sheets, animation lists, sounds, script chunks, cookie files),
# the engine's network clients (HTTP, WebSocket, TLS, downloads), the host
# platform layer (window, GL view, text bitmaps, native widgets) and the game's
# commands, network and application code and the client program, again under AddressSanitizer,
# LeakSanitizer and UBSan (clang). Each test program leaves the inputs it
# builds in a seed folder of its own; then every fuzz target runs for a
# bounded time from the seeds of the tests named beside it ("-": none) and
# the ones it writes itself. GE_FUZZ_SECONDS overrides the times.
cd "$root"
san=build-sanitize
sanitized_tests="test_samples_client test_engine_widgets test_engine_editor_support_studio test_engine_extensions
  test_engine_3d test_engine_particle3d test_engine_scene test_engine_editor_support_builder test_engine_audio
  test_game_modules test_engine_network test_engine_skeleton test_engine_foundation test_engine_director test_engine_actions
  test_engine_physics2d test_engine_renderer test_engine_physics3d test_engine_scripting_lua_bindings_manual
  test_engine_navigation test_engine_platform_host fuzz/test_message_decoder test_game_net test_engine_platform
  test_engine_text test_engine_particle2d test_engine_tilemap test_game_app test_game_commands"
#        target               seconds  seeds
fuzzers="fuzz_net_data          60     test_message_decoder
         fuzz_lua_api           60     -
         fuzz_image             20     -
         fuzz_property_list     20     -
         fuzz_sax               20     -
         fuzz_properties        20     test_engine_renderer/material
         fuzz_inflate           20     -
         fuzz_command_json      20     -
         fuzz_sprite_sheet      20     test_engine_scene
         fuzz_animation_cache   20     test_engine_actions
         fuzz_audio_decoder     15     test_engine_audio
         fuzz_bitmap_font       15     test_engine_text/fnt
         fuzz_tmx_map           15     test_engine_tilemap/tmx
         fuzz_particle_plist    15     test_engine_particle2d/particles
         fuzz_script_chunk      20     test_engine_scripting_lua_bindings_manual
         fuzz_cookie_jar        10     -
         fuzz_console           15     -
         fuzz_studio_bin_loader 15     test_engine_editor_support_studio
         fuzz_studio_layout     15     test_engine_editor_support_studio
         fuzz_studio_csb_loader 15     test_engine_editor_support_studio/csb
         fuzz_studio_json_layout 15    test_engine_editor_support_studio/json
         fuzz_studio_project_file 15   test_engine_editor_support_studio/project
         fuzz_armature_xml      15     test_engine_editor_support_studio
         fuzz_widget_json_layout   15  test_engine_editor_support_studio/widget-json
         fuzz_widget_binary_layout 15  test_engine_editor_support_studio/widget-binary
         fuzz_armature_json     15     test_engine_editor_support_studio
         fuzz_armature_binary   15     test_engine_editor_support_studio
         fuzz_scene_reader      15     test_engine_editor_support_studio
         fuzz_armature_playback 15     test_engine_editor_support_studio
         fuzz_height_map        15     -
         fuzz_c3b_model         15     test_engine_3d
         fuzz_c3t_model         15     test_engine_3d
         fuzz_obj_model         15     test_engine_3d
         fuzz_manifest          15     test_engine_extensions
         fuzz_update_package    15     test_engine_extensions
         fuzz_xml_module        20     test_game_modules
         fuzz_rich_text_ex      20     test_game_modules
         fuzz_resource_decoder  10     -
         fuzz_rich_text_markup  15     test_engine_widgets
         fuzz_voice_clip        10     test_game_modules
         fuzz_skeleton          20     test_engine_skeleton
         fuzz_builder_document  20     test_engine_editor_support_builder
         fuzz_nav_mesh_file     20     test_engine_navigation/navfile
         fuzz_fast_lz           15     test_engine_navigation/fastlz
         fuzz_pu_script         20     test_engine_particle3d
         fuzz_pu_material       15     test_engine_particle3d"
targets=$(for t in $sanitized_tests; do echo "${t##*/}"; done; awk '{print $1}' <<<"$fuzzers")
san_build() {
  cmake -S . -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_SANITIZE=ON -DGE_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DGE_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$san" -j"$jobs" --target $targets
}
step sanitize-build san_build
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
# The sanitizer's own tracking of dynamic TLS goes wrong once the GL driver's
# libraries have been loaded and unloaded many times in one process, and the
# leak check's tracer then crashes at exit; leak scanning does not need it.
export ASAN_OPTIONS="intercept_tls_get_addr=0"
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
export san seeds UBSAN_OPTIONS LSAN_OPTIONS ASAN_OPTIONS
# shellcheck disable=SC2086
step sanitize-tests run_programs san_one $sanitized_tests
echo "readers' tests under sanitizers: passed"
# Each target fuzzes on one core, as many at once as there are cores.
fuzz_one() {
  local f seconds from
  IFS=: read -r f seconds from <<<"$1"
  # Each run starts from the seeds, as on a fresh machine: libFuzzer's first
  # pass over a corpus kept from earlier runs is not cut short by the time
  # limit, so the run would grow longer every time.
  rm -rf "$san/$f-seeds" "$san/$f-corpus" && mkdir -p "$san/$f-seeds" "$san/$f-corpus" "$seeds/$from"
  # Inputs a target once stopped on are kept in tests/data/fuzz/<its name>.
  local kept="$root/tests/data/fuzz/${f#fuzz_}"
  [ -d "$kept" ] || kept=
  # shellcheck disable=SC2086
  if ! GE_FUZZ_SEED_DIR="$root/$san/$f-seeds" "$san/tests/fuzz/$f" -max_total_time="${GE_FUZZ_SECONDS:-$seconds}" \
    -rss_limit_mb=2048 -timeout=25 -artifact_prefix="$san/$f-" -print_final_stats=1 "$san/$f-corpus" "$san/$f-seeds" "$seeds/$from" \
    $kept >"$san/$f.log" 2>&1; then
    tail -n 80 "$san/$f.log" >"$failed_dir/$f"
    exit 1
  fi
  # A target that counts what it reached (the Lua API's) prints it beside.
  echo "$f: $(grep -E "^Done" "$san/$f.log") $(grep -E "^lua api:" "$san/$f.log" | tail -n 1)"
}
export -f fuzz_one
# shellcheck disable=SC2086
step fuzz run_programs fuzz_one $(awk '{print $1 ":" $2 ":" $3}' <<<"$fuzzers")

# Each test program is one ctest test; its GoogleTest cases are counted here.
cases=$(grep -h "^\[  PASSED  \] [0-9]* test" "$root/build/Testing/Temporary/LastTest.log" | awk '{n += $4} END {print n + 0}')
echo "GoogleTest cases passed in the test programs: $cases"
# The suite's closing count, last, so it is the run's final word.
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$root/build/ctest.log" | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "ctest: $((total - failed)) passed, $failed failed"

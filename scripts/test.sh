#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

# The tree keeps one style; an unformatted file fails the run before the build.
bash scripts/format.sh --check

# The cache is keyed on paths relative to the checkout, so a fresh clone in
# another folder (CI) reuses what a developer built.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=$(nproc)

start=$(date +%s)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
end=$(date +%s)
echo "build wall time: $((end - start)) s"
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -iE "hits|misses" | head -n 3 || true

cd build
ctest --output-on-failure -j"$jobs" --timeout 600 | tee "$root/build/ctest.log"

# The threaded parts (network clients, scheduler queues, task pool, console)
# again under ThreadSanitizer.
cd "$root"
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_SANITIZE_THREAD=ON \
  -DGE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan" -j"$jobs" --target test_engine_network test_game_net test_engine_foundation test_engine_audio
for t in test_engine_network test_game_net test_engine_foundation test_engine_audio; do
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" "$tsan/tests/$t" >"$tsan/$t.log" 2>&1; then
    grep -A40 "ThreadSanitizer" "$tsan/$t.log" | head -n 80 || tail -n 60 "$tsan/$t.log"
    exit 1
  fi
done
echo "network, scheduler, console and audio tests under ThreadSanitizer: passed"

# The server message decoder again, alone, under AddressSanitizer,
# LeakSanitizer and UBSan (clang), then its fuzz target for a bounded time,
# starting from every frame the decoder's tests build.
cd "$root"
san=build-sanitize
cmake -S . -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_SANITIZE=ON -DGE_BUILD_FUZZERS=ON \
  -DGE_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$san" -j"$jobs" --target test_message_decoder fuzz_net_data
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
rm -rf "$san/fuzz-seeds" && mkdir -p "$san/fuzz-seeds" "$san/fuzz-corpus"
if ! GE_FUZZ_SEED_DIR="$root/$san/fuzz-seeds" "$san/tests/fuzz/test_message_decoder" >"$san/message-tests.log" 2>&1; then
  grep -vE "^(bufferSize|NetData::initStruct|ConvertValue)" "$san/message-tests.log" | tail -n 60
  exit 1
fi
echo "message decoder under sanitizers: passed"
fuzz_status=0
"$san/tests/fuzz/fuzz_net_data" -max_total_time="${GE_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$san/fuzz-corpus" "$san/fuzz-seeds" >"$san/fuzz.log" 2>&1 || fuzz_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  tail -n 80 "$san/fuzz.log"
  exit 1
fi
grep -E "^(Done|stat::peak_rss_mb)" "$san/fuzz.log" || true

# The Lua host's tests under the same sanitizers (LuaJIT errors unwind
# through the bindings' C++ frames), then the script-chunk fuzz target.
cmake --build "$san" -j"$jobs" --target test_engine_scripting_lua_bindings_manual fuzz_script_chunk
rm -rf "$san/script-seeds" && mkdir -p "$san/script-seeds" "$san/script-corpus"
if ! GE_FUZZ_SEED_DIR="$root/$san/script-seeds" "$san/tests/test_engine_scripting_lua_bindings_manual" \
  >"$san/lua-tests.log" 2>&1; then
  tail -n 60 "$san/lua-tests.log"
  exit 1
fi
echo "Lua host under sanitizers: passed"
"$san/tests/fuzz/fuzz_script_chunk" -max_total_time="${GE_FUZZ_SECONDS_SCRIPT:-20}" -rss_limit_mb=2048 \
  -timeout=10 "$san/script-corpus" "$san/script-seeds" >"$san/script-fuzz.log" 2>&1 || {
  tail -n 80 "$san/script-fuzz.log"
  exit 1
}

# The action tests under the same sanitizers, then the animation cache's fuzz
# target briefly, starting from the animation lists those tests write.
cmake --build "$san" -j"$jobs" --target test_engine_actions fuzz_animation_cache
rm -rf "$san/animation-seeds" && mkdir -p "$san/animation-seeds" "$san/animation-corpus"
if ! GE_FUZZ_SEED_DIR="$root/$san/animation-seeds" "$san/tests/test_engine_actions" >"$san/actions-tests.log" 2>&1; then
  tail -n 60 "$san/actions-tests.log"
  exit 1
fi
echo "action tests under sanitizers: passed"
fuzz_status=0
"$san/tests/fuzz/fuzz_animation_cache" -max_total_time="${GE_FUZZ_ANIMATION_SECONDS:-20}" -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 "$san/animation-corpus" "$san/animation-seeds" >"$san/fuzz-animation.log" 2>&1 ||
  fuzz_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  tail -n 80 "$san/fuzz-animation.log"
  exit 1
fi
grep -E "^(Done|stat::peak_rss_mb)" "$san/fuzz-animation.log" || true

# The readers of the text subsystem (bitmap fonts, TMX maps, particle
# definitions): their tests under the same sanitizers, then each fuzz target
# briefly, starting from the fixtures those tests write.
cmake --build "$san" -j"$jobs" --target test_engine_text_particles_maps fuzz_bitmap_font fuzz_tmx_map \
  fuzz_particle_plist
text_seeds="$san/text-fuzz-seeds"
rm -rf "$text_seeds"
# fontconfig keeps its configuration for the life of the process.
printf 'leak:libfontconfig\n' >"$san/text-lsan.supp"
if ! GE_TEXT_FUZZ_SEED_DIR="$root/$text_seeds" LSAN_OPTIONS="suppressions=$root/$san/text-lsan.supp" \
  "$san/tests/test_engine_text_particles_maps" >"$san/text-tests.log" 2>&1; then
  tail -n 60 "$san/text-tests.log"
  exit 1
fi
for pair in bitmap_font:fnt tmx_map:tmx particle_plist:particles; do
  name=${pair%%:*}
  mkdir -p "$san/corpus-$name" "$text_seeds/${pair##*:}"
  if ! "$san/tests/fuzz/fuzz_$name" -max_total_time="${GE_TEXT_FUZZ_SECONDS:-15}" -rss_limit_mb=2048 -timeout=10 \
    "$san/corpus-$name" "$text_seeds/${pair##*:}" >"$san/fuzz-$name.log" 2>&1; then
    tail -n 80 "$san/fuzz-$name.log"
    exit 1
  fi
done
echo "text, particle and tile-map readers under sanitizers: passed"

# The audio decoder likewise: its tests under the sanitizers (they leave the
# files they write as seeds), then its fuzz target briefly.
cmake --build "$san" -j"$jobs" --target test_audio_decoder fuzz_audio_decoder
rm -rf "$san/audio-seeds" && mkdir -p "$san/audio-seeds" "$san/audio-corpus"
if ! GE_FUZZ_SEED_DIR="$root/$san/audio-seeds" "$san/tests/fuzz/test_audio_decoder" >"$san/audio-tests.log" 2>&1; then
  tail -n 60 "$san/audio-tests.log"
  exit 1
fi
echo "audio decoder under sanitizers: passed"
fuzz_status=0
"$san/tests/fuzz/fuzz_audio_decoder" -max_total_time="${GE_AUDIO_FUZZ_SECONDS:-15}" -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$san/audio-corpus" "$san/audio-seeds" >"$san/audio-fuzz.log" 2>&1 || fuzz_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  tail -n 80 "$san/audio-fuzz.log"
  exit 1
fi
grep -E "^(Done|stat::peak_rss_mb)" "$san/audio-fuzz.log" || true

# The scene graph's tests (sprite sheets, polygons, sprites) under the same
# sanitizers, then the sprite-sheet fuzz target from the sheets they load.
cmake --build "$san" -j"$jobs" --target test_engine_scene fuzz_sprite_sheet
rm -rf "$san/sheet-seeds" && mkdir -p "$san/sheet-seeds" "$san/sheet-corpus"
if ! GE_FUZZ_SEED_DIR="$root/$san/sheet-seeds" "$san/tests/test_engine_scene" >"$san/scene-tests.log" 2>&1; then
  tail -n 60 "$san/scene-tests.log"
  exit 1
fi
echo "scene graph under sanitizers: passed"
sheet_status=0
"$san/tests/fuzz/fuzz_sprite_sheet" -max_total_time="${GE_SHEET_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$san/sheet-corpus" "$san/sheet-seeds" >"$san/sheet-fuzz.log" 2>&1 || sheet_status=$?
if [ "$sheet_status" -ne 0 ]; then
  tail -n 80 "$san/sheet-fuzz.log"
  exit 1
fi
grep -E "^(Done|stat::peak_rss_mb)" "$san/sheet-fuzz.log" || true

# The suite's closing count, last, so it is the run's final word.
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$root/build/ctest.log" | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
echo "ctest: $((total - failed)) passed, $failed failed"

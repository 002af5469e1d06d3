# shellcheck shell=bash
# The ASan/UBSan build and the settings its programs run with, shared by the
# test command and scripts/fuzz.sh. Sourced from the checkout's root with
# $root set to it.
: "${root:?}"

san=build-sanitize

# Line tables only, as in the ThreadSanitizer build.
san_configure() {
  cmake -S . -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_SANITIZE=ON -DGE_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DGE_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

# The sanitizers' settings, with the suppression files in the given folder.
# Reports name functions and lines only through clang's symbolizer, from
# Debian's llvm-14 (install-deps.sh installs it: clang only recommends it).
# Leaks inside the packaged libraries are suppressed one by one in
# lsan.supp, each with the input that shows it. The sanitizer's own tracking
# of dynamic TLS goes wrong once the GL driver's libraries have been loaded
# and unloaded many times in one process, and the leak check's tracer then
# crashes at exit; leak scanning does not need it.
# The list of suppressions used is not printed at exit: a program the tests
# run (the client) would add it to the lines they read.
# A second argument adds to the AddressSanitizer's options.
symbolizer=/usr/bin/llvm-symbolizer-14
sanitizer_settings() {
  echo "ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$1/ubsan.supp" \
    "LSAN_OPTIONS=suppressions=$1/lsan.supp:print_suppressions=0 ASAN_OPTIONS=intercept_tls_get_addr=0${2:+:$2}"
}
# shellcheck disable=SC2046
export $(sanitizer_settings "$root/tests")

# What a fuzz target may take: its whole memory, the most one allocation may
# ask for, and the time of one input (generous: a slow machine must not turn a
# slow input into a finding). A few bytes that ask for more than an honest
# file of their kind would are a road no limit bounds yet: the run stops.
# The same for every target: the Lua API's, which drives the whole engine
# and its GL driver, peaks under 600 MB.
fuzz_rss_limit_mb=1024
fuzz_limits="-rss_limit_mb=$fuzz_rss_limit_mb -malloc_limit_mb=256 -timeout=120"
# A run's peak memory in MB, from the statistics -print_final_stats=1 ends
# its log with; empty when it printed none.
fuzz_peak_of() {
  sed -nE 's/^stat::peak_rss_mb:[[:space:]]*([0-9]+).*/\1/p' "$1" | tail -n 1
}
# Whether a peak leaves a quarter of the limit free: the same run peaks some
# tens of MB apart on two machines (their allocators, loads and GL drivers'
# threads differ), so a target nearer its limit passes or fails by the
# machine, and its margin must be seen before it is gone.
fuzz_peak_fits() {
  [ $(($1 * 4)) -le $((fuzz_rss_limit_mb * 3)) ]
}
export fuzz_rss_limit_mb fuzz_limits
export -f fuzz_peak_of fuzz_peak_fits

# How the test command runs a fuzz target, followed by its variables, the
# program and its arguments: from the checkout's root with paths relative to
# it, in an environment of nothing but the sanitizers' settings, and with the
# same addresses every time (no address-space randomization). The stack and
# the heap are then laid out alike in every run and on every machine, tables
# keyed by pointers hash alike and a target reaches the same code for the
# same input. The file utilities' resource root, the working directory
# otherwise, is a folder that does not exist: the targets find their inputs
# in scratch folders of their own, and a checkout's folder in the paths they
# build would change their lengths, the heap's layout and so the run.
# The GL driver draws with as many threads as it is told, not one per core,
# so what the driver allocates (and a target's peak memory against its
# limit) is the same on a machine of 2 cores and of 64.
# Addresses stay random where the machine forbids turning that off (a
# container's default seccomp profile); same_addresses is empty there.
same_addresses=
if setarch "$(uname -m)" -R true 2>/dev/null; then
  same_addresses="setarch $(uname -m) -R"
fi
# Freed memory waits in the sanitizer's quarantine before it is handed out
# again, so a late use of it is caught. In a fuzz run of thousands of inputs
# the default quarantine (256 MB, a quarter of a target's limit) would hold
# the frees of hundreds of earlier inputs and be the largest part of a
# target's peak; 64 MB still spans the input that freed the memory and many
# after it.
fuzz_asan_options=quarantine_size_mb=64
fuzz_env="env -i GE_RESOURCE_ROOT=/nonexistent LP_NUM_THREADS=2 $(sanitizer_settings tests "$fuzz_asan_options")"
export same_addresses fuzz_env fuzz_asan_options

# The fuzz targets and their columns, from the list in scripts/test.sh:
# "target seconds runs seeds" a line.
fuzz_list() {
  awk '/^fuzzers="/ {on = 1; sub(/^fuzzers="/, "")} on {line = $0; sub(/"$/, "", line); print line} on && /"$/ {exit}' \
    "$root/scripts/test.sh"
}

# The inputs a target once stopped on, kept in tests/data/fuzz/<its name
# without fuzz_>, in name order, relative to the checkout's root.
kept_inputs() {
  local dir="tests/data/fuzz/${1#fuzz_}"
  [ -d "$root/$dir" ] || return 0
  (cd "$root" && find "$dir" -type f | LC_ALL=C sort)
}

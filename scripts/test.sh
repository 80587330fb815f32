#!/usr/bin/env bash
# Builds everything in the build folder (set up by scripts/setup.sh) and runs
# the whole test suite with CTest. Tests that open windows get a private Xvfb
# display, started and stopped here.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" --parallel "$JOBS"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
# -noreset: by default the server resets whenever its last client leaves, and refuses the
# connections that arrive meanwhile; tests open and close connections of their own.
if command -v Xvfb >/dev/null; then
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  sleep 1
fi


# The audio, message and host threads at once, under ThreadSanitizer, in a
# build of its own: any data race fails the run.
TSAN_DIR=${TSAN_DIR:-$BUILD_DIR-tsan}
if [ ! -f "$TSAN_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORAN_SANITIZE=thread -DPELLORAN_BENCHMARKS=OFF
fi
cmake --build "$TSAN_DIR" --parallel "$JOBS" --target stress_tests
TSAN_OPTIONS="halt_on_error=1" "$TSAN_DIR/tests/stress_tests"

# The saved state and the vocal file under libFuzzer and AddressSanitizer, in a clang build
# of its own: a short run from a fixed seed over a fixed number of inputs, starting from
# small valid files that make_seeds writes. A crash, hang, leak or runaway allocation fails
# the run; keep the input it names in tests/fuzz/regressions/<target>/, where the plug-in
# tests replay it.
FUZZ_DIR=${FUZZ_DIR:-$BUILD_DIR-fuzz}
if [ ! -f "$FUZZ_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORAN_FUZZ=ON \
    -DPELLORAN_SANITIZE=address -DPELLORAN_TESTS=OFF -DPELLORAN_BENCHMARKS=OFF
fi
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target fuzz_state fuzz_vocal make_seeds
rm -rf "$FUZZ_DIR/seeds" "$FUZZ_DIR/corpus"
"$FUZZ_DIR/tests/fuzz/make_seeds" "$FUZZ_DIR/seeds"
fuzz() {
  local target=$1 runs=$2 max_len=$3
  mkdir -p "$FUZZ_DIR/corpus/$target"
  "$FUZZ_DIR/tests/fuzz/fuzz_$target" -seed=1 -runs="$runs" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=3072 -malloc_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/$target-" \
    "$FUZZ_DIR/corpus/$target" "$FUZZ_DIR/seeds/$target" "tests/fuzz/regressions/$target"
}
fuzz state 40000 4096
fuzz vocal 3000 16384

ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS"

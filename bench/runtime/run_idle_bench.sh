#!/usr/bin/env bash
# Idle loop benchmark: the runtime's GLUT window with an idle application at 20 frames per
# second against a bare freeglut program paced the same way, each for the same time under a
# private Xvfb. Prints both runs, the achieved rate against the 20 per second a 50 ms budget
# allows (and against the bare program, which shows what sleeping allows on this machine),
# and the CPU time per frame of the runtime relative to the bare program.
# With --callgrind both run under callgrind instead and the instructions per frame (frames
# after the first only) are compared: stable figures on a busy machine.
# Usage: bench/runtime/run_idle_bench.sh [--callgrind] <build dir> [seconds]   (default 10)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
callgrind=0
if [[ ${1:-} == --callgrind ]]; then callgrind=1; shift; fi
build=${1:?usage: run_idle_bench.sh [--callgrind] <build dir> [seconds]}
seconds=${2:-10}
display="$here/../../tests/with-display.sh"
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
app_bin="$build/bench/runtime/bench_runtime_idle_app"
bare_bin="$build/bench/runtime/bench_runtime_bare_glut"

cpu_ms() { sed -E 's/.*, ([0-9.]+) ms cpu per frame/\1/' <<<"$1"; }

if ((callgrind)); then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  run() {  # <name> <binary>: prints "<stats line> <instructions>"
    local line
    line=$("$display" valgrind --tool=callgrind --collect-atstart=yes \
      --callgrind-out-file="$out/$1.%p" "$2" "$seconds" 2>/dev/null | grep ' fps, ')
    # The part dumped at the end of the timed span holds only its frames.
    local part
    part=$(grep -l '^desc: Trigger: Client Request: frames' "$out/$1".* | head -1)
    echo "$line" "$(grep -E '^(summary|totals):' "$part" | head -1 | awk '{print $2}')"
  }
  app=$(run app "$app_bin")
  bare=$(run bare "$bare_bin")
  awk -v a="$app" -v b="$bare" 'BEGIN {
    na = split(a, x, " "); nb = split(b, y, " ")
    split(a, fa, "frames "); split(fa[2], ga, " "); split(b, fb, "frames "); split(fb[2], gb, " ")
    ia = x[na] / ga[1]; ib = y[nb] / gb[1]
    printf "runtime idle app: %d frames, %.0f instructions per frame\n", ga[1], ia
    printf "bare glut loop:   %d frames, %.0f instructions per frame\n", gb[1], ib
    printf "instructions per frame: %.2fx the bare loop (goal: at most 1.05x)\n", ia / ib
  }'
  exit 0
fi

app=$("$display" "$app_bin" "$seconds" | grep '^runtime idle app:')
bare=$("$display" "$bare_bin" "$seconds" | grep '^bare glut loop:')
echo "$app"
echo "$bare"
appRate=$(sed -E 's/.*s: ([0-9.]+) fps.*/\1/' <<<"$app")
bareRate=$(sed -E 's/.*s: ([0-9.]+) fps.*/\1/' <<<"$bare")
awk -v rate="$appRate" -v bare="$bareRate" -v a="$(cpu_ms "$app")" -v b="$(cpu_ms "$bare")" 'BEGIN {
  printf "achieved rate %.3f fps = %.2f %% of 20 (goal: within 2 %%), %.2f %% of the bare loop\n",
         rate, 100 * rate / 20, 100 * rate / bare
  printf "cpu per frame %.3f ms vs %.3f ms bare = %.2fx (goal: at most 1.05x)\n", a, b, a / b
}'

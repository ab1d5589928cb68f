#!/usr/bin/env bash
# CLI benchmark: a generated 1 GiB journal, parsed by varnel-cli with 1 and 2 threads against
# `wc -l` over the same files, plus the peak memory of a whole-folder parse against a parse of
# its largest file alone.
#
# usage: bench/cli/run.sh [DIR]        (DIR default /tmp/varnel-bench)
# env:   VARNEL_CLI   the varnel-cli binary (default: build-cli/cli/varnel-cli, then build/cli/varnel-cli)
#        BENCH_SIZE   journal size (default 1G);  BENCH_RUNS  timed runs per command (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."

DIR=${1:-/tmp/varnel-bench}
SIZE=${BENCH_SIZE:-1G}
RUNS=${BENCH_RUNS:-5}
CLI=${VARNEL_CLI:-}
if [[ -z "$CLI" ]]; then
  for candidate in build-cli/cli/varnel-cli build/cli/varnel-cli; do
    [[ -x "$candidate" ]] && CLI=$(realpath "$candidate") && break
  done
fi
[[ -x "$CLI" ]] || { echo "varnel-cli not found; set VARNEL_CLI" >&2; exit 1; }
for tool in hyperfine /usr/bin/time jq; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install hyperfine time jq)" >&2; exit 1; }
done

JOURNAL="$DIR/journal"
STAMP="$DIR/generated-with"
WANT="seed=1 size=$SIZE processes=2 hours=4"
if [[ ! -f "$STAMP" || "$(cat "$STAMP")" != "$WANT" ]]; then
  rm -rf "$JOURNAL"
  mkdir -p "$DIR"
  "$CLI" generate --out "$JOURNAL" --seed 1 --size "$SIZE" --processes 2 --hours 4
  echo "$WANT" > "$STAMP"
fi

mapfile -t FILES < <(find "$JOURNAL" -type f -iname '*.log' | LC_ALL=C sort)
BYTES=$(cat "${FILES[@]}" | wc -c)
LARGEST=$(ls -S "${FILES[@]}" | head -n 1)
echo "journal: $JOURNAL, ${#FILES[@]} files, $BYTES bytes; largest $(stat -c %s "$LARGEST") bytes"
cat "${FILES[@]}" > /dev/null # into the page cache: the runs measure parsing, not the disk

RESULTS="$DIR/hyperfine.json"
hyperfine --style basic --warmup 1 --runs "$RUNS" --export-json "$RESULTS" \
  -n "wc -l" "wc -l ${FILES[*]}" \
  -n "parse --threads 1" "$CLI parse --threads 1 $JOURNAL" \
  -n "parse --threads 2" "$CLI parse --threads 2 $JOURNAL" \
  -n "parse --jsonl --threads 1" "$CLI parse --jsonl --threads 1 $JOURNAL > /dev/null 2>&1" \
  -n "parse --jsonl --threads 2" "$CLI parse --jsonl --threads 2 $JOURNAL > /dev/null 2>&1" \
  > "$DIR/hyperfine.log"

median() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$RESULTS"; }
# Mean CPU seconds (user + system) of a command: what it costs whatever else runs on the machine.
cpu() { jq -r --arg n "$1" '.results[] | select(.command == $n) | (.user + .system)' "$RESULTS"; }
rate() { awk -v b="$BYTES" -v s="$1" 'BEGIN { printf "%.3f", b / s / 1073741824 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

WC=$(median "wc -l"); T1=$(median "parse --threads 1"); T2=$(median "parse --threads 2")
J1=$(median "parse --jsonl --threads 1"); J2=$(median "parse --jsonl --threads 2")
echo
echo "median wall seconds over $RUNS runs, mean CPU seconds (user+sys), GiB/s of the $BYTES input bytes:"
for name in "wc -l" "parse --threads 1" "parse --threads 2" "parse --jsonl --threads 1" "parse --jsonl --threads 2"; do
  w=$(median "$name"); c=$(cpu "$name")
  printf '  %-26s wall %8.3f s = %s GiB/s   cpu %8.3f s = %s GiB/s per CPU second\n' \
    "$name" "$w" "$(rate "$w")" "$c" "$(rate "$c")"
done
echo "ratios of wall-clock speed:"
echo "  1 thread / wc -l     = $(ratio "$WC" "$T1")   (goal >= 0.50)"
echo "  2 threads / 1 thread = $(ratio "$T1" "$T2")   (goal >= 1.70)"
echo "  --jsonl / summary, 1 thread = $(ratio "$T1" "$J1")"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
FOLDER_KB=$(peak "$CLI" parse --threads 1 "$JOURNAL")
FILE_KB=$(peak "$CLI" parse --threads 1 "$LARGEST")
FOLDER2_KB=$(peak "$CLI" parse --threads 2 "$JOURNAL")
JSONL_KB=$(peak "$CLI" parse --jsonl --threads 1 "$JOURNAL")
echo "peak RSS (summary mode unless noted):"
echo "  whole folder, 1 thread:        $FOLDER_KB KiB"
echo "  largest file alone, 1 thread:  $FILE_KB KiB"
echo "  whole folder, 2 threads:       $FOLDER2_KB KiB"
echo "  whole folder, --jsonl, 1 thread: $JSONL_KB KiB"
echo "  folder / largest file = $(ratio "$FOLDER_KB" "$FILE_KB")"

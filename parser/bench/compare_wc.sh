#!/bin/sh
# Engine throughput against `wc -l` on the same bytes, medians of five runs each.
#   parser/bench/compare_wc.sh BUILD_DIR [MB]
# BUILD_DIR holds parser/bench/varnel_engine_bench; the generated journal goes to /tmp.
# One `wc -l` run reads the file eight times over, so that its CPU time is long enough for the
# 10 ms resolution of /usr/bin/time; the rates are per byte read.
set -eu
bench="$1/parser/bench/varnel_engine_bench"
mb="${2:-256}"
file="/tmp/varnel-engine-bench-${mb}.log"
[ -f "$file" ] || VARNEL_BENCH_MB="$mb" VARNEL_BENCH_DUMP="$file" "$bench" \
  --benchmark_filter=BM_DecodeUtf8Generated --benchmark_min_time=0.01 >/dev/null
bytes=$(stat -c %s "$file")
repeat=8
echo "file: $file ($bytes bytes); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$file" >/dev/null # warm the page cache
walls=""
cpus=""
for i in 1 2 3 4 5; do
  t=$( { /usr/bin/time -f "%e %U %S" wc -l $(for k in $(seq $repeat); do echo "$file"; done) >/dev/null; } 2>&1 )
  walls="$walls $(echo "$t" | awk '{print $1}')"
  cpus="$cpus $(echo "$t" | awk '{print $2 + $3}')"
done
median() { echo "$@" | tr ' ' '\n' | grep -v '^$' | sort -g | sed -n 3p; }
w=$(median $walls)
c=$(median $cpus)
echo "wc -l x$repeat: median wall ${w}s, median cpu ${c}s"
awk -v b="$bytes" -v r="$repeat" -v w="$w" -v c="$c" \
  'BEGIN { printf "wc -l: %.2f GiB/s wall, %.2f GiB/s cpu\n", b * r / w / 2^30, (c > 0 ? b * r / c / 2^30 : 0) }'
VARNEL_BENCH_FILE="$file" "$bench" --benchmark_filter='BM_ParseAndFilterFile|BM_ParseAndFilterRealData' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

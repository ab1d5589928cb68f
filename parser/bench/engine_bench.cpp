// Engine throughput: parse + noise filter over one file's text, one thread.
//
//   varnel_engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// VARNEL_BENCH_FILE=path   also measures that file (bytes decoded first, as the pages do);
// VARNEL_BENCH_DUMP=path   writes the generated journal there (to compare with `wc -l`);
// VARNEL_BENCH_MB=n        size of the generated journal (default 128).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generator.h"
#include "varnel/parser.h"

namespace {

using namespace varnel;

// Built once per process on first use, so generation stays outside every timed loop.
// VARNEL_BENCH_MB gives MiB, e.g. "16" gives 16 << 20 = 16777216 bytes.
const std::string &generated() {
  static const std::string text = [] {
    const char *mb = std::getenv("VARNEL_BENCH_MB");
    const size_t bytes = static_cast<size_t>(mb ? std::atol(mb) : 128) << 20;
    std::string t = testgen::realisticJournal(2025, bytes);
    // The dump is written once, together with the single generation.
    if (const char *dump = std::getenv("VARNEL_BENCH_DUMP")) {
      std::ofstream out(dump, std::ios::binary);
      out.write(t.data(), static_cast<std::streamsize>(t.size()));
    }
    return t;
  }();
  return text;
}

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct NamedText {
  std::string name, text;
};

// Every .log file under VARNEL_REALDATA_DIR, decoded once. Iterator errors go to ec, so a missing
// directory yields an empty list instead of throwing.
const std::vector<NamedText> &realData() {
  static const std::vector<NamedText> files = [] {
    std::vector<NamedText> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(VARNEL_REALDATA_DIR, ec))
      if (e.is_regular_file() && e.path().extension() == ".log")
        out.push_back({e.path().filename().string(), decodeUtf8Lossy(readFile(e.path()))});
    // Sorted by file name so every run processes the files in the same order.
    std::sort(out.begin(), out.end(), [](auto &a, auto &b) { return a.name < b.name; });
    return out;
  }();
  return files;
}

// Fresh counters each iteration. kept sums the raw text of the kept records so the callback has a
// visible effect. Throughput counts the whole input per iteration, not only the kept bytes.
void runFiltered(benchmark::State &state, const std::string &text, const std::string &name) {
  JournalFileInfo info;
  info.name = name;
  size_t kept = 0;
  for (auto _ : state) {
    NoiseStats stats;
    parseAndFilter(text, info, stats, {}, [&](JournalEvent &&e) {
      kept += e.rawLog.size();
      benchmark::DoNotOptimize(e);
    });
    benchmark::DoNotOptimize(stats);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  benchmark::DoNotOptimize(kept);
}

void BM_ParseAndFilterGenerated(benchmark::State &state) {
  runFiltered(state, generated(), "25011512.log");
}
BENCHMARK(BM_ParseAndFilterGenerated)->Unit(benchmark::kMillisecond);

void BM_ParseJournalTextGenerated(benchmark::State &state) {
  JournalFileInfo info;
  info.name = "25011512.log";
  const std::string &text = generated();
  for (auto _ : state) {
    auto events = parseJournalText(text, info);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJournalTextGenerated)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Generated(benchmark::State &state) {
  const std::string &text = generated();
  for (auto _ : state) {
    std::string decoded = decodeUtf8Lossy(text);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8Generated)->Unit(benchmark::kMillisecond);

// The output buffer lives outside the loop, so after the first iteration the decode runs without
// growing it.
void BM_DecodeUtf8IntoReusedBuffer(benchmark::State &state) {
  const std::string &text = generated();
  std::string decoded;
  for (auto _ : state) {
    decodeUtf8LossyInto(text, decoded);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8IntoReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_ParseAndFilterRealData(benchmark::State &state) {
  const auto &files = realData();
  if (files.empty()) {
    state.SkipWithError("no real samples");
    return;
  }
  // Summed inside the loop, so it ends as iterations times the total size of all files.
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto &f : files) {
      NoiseStats stats;
      JournalFileInfo info;
      info.name = f.name;
      parseAndFilter(f.text, info, stats, {},
                     [](JournalEvent &&e) { benchmark::DoNotOptimize(e); });
      bytes += f.text.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseAndFilterRealData);

void BM_ParseAndFilterFile(benchmark::State &state) {
  // Loaded and decoded once; an unset variable or an empty file leads to the skip below.
  static const std::string text = [] {
    const char *p = std::getenv("VARNEL_BENCH_FILE");
    return p ? decodeUtf8Lossy(readFile(p)) : std::string();
  }();
  if (text.empty()) {
    state.SkipWithError("VARNEL_BENCH_FILE not set");
    return;
  }
  const char *p = std::getenv("VARNEL_BENCH_FILE");
  // The file name alone, not the full path, is passed as the journal file name.
  runFiltered(state, text, std::filesystem::path(p).filename().string());
}
BENCHMARK(BM_ParseAndFilterFile)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which parses the benchmark command-line flags and runs every registered
// benchmark.
BENCHMARK_MAIN();

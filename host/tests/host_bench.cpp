// Benchmarks of the host core: serving the largest built-in resource, and reading a 1 GiB
// journal file in 256 KiB steps through the command dispatch.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "varnel/host/commands.h"
#include "varnel/host/resources.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::host;

// Picks the resource with the largest rawSize, keeping the first one found on ties, and times
// serveResource on its path. Bytes processed count that raw size once per call.
void BM_ServeLargestResource(benchmark::State &state) {
  const EmbeddedResource *largest = nullptr;
  for (const EmbeddedResource &r : builtInResources())
    if (!largest || r.rawSize > largest->rawSize)
      largest = &r;
  std::string path(largest->path);
  for (auto _ : state) {
    auto served = serveResource(path);
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(path + " (" + std::to_string(largest->rawSize) + " bytes, " +
                 std::to_string(largest->brotliSize) + " compressed)");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largest->rawSize));
}
BENCHMARK(BM_ServeLargestResource)->Unit(benchmark::kMicrosecond);

// A journal-like file of 1 GiB with Cyrillic text, made once.
fs::path journalFile() {
  // VARNEL_BENCH_DIR chooses the folder, otherwise the system temporary folder is used. A file
  // already exactly 1 GiB long is reused as it is.
  const char *dir = std::getenv("VARNEL_BENCH_DIR");
  fs::path file =
      fs::path(dir ? dir : fs::temp_directory_path().string()) / "varnel-bench-1gib.log";
  constexpr uint64_t kSize = uint64_t{1} << 30;
  std::error_code ec;
  // file_size with an error_code does not throw. For a missing file it returns
  // static_cast<uintmax_t>(-1), which never equals kSize.
  if (fs::file_size(file, ec) == kSize)
    return file;
  std::string record = "27:03.123456-15,TLOCK,5,process=rphost,p:processName=База,"
                       "Usr=Иванов,Regions=AccumRg12345.DIMS,Locks='AccumRg12345.DIMS "
                       "Exclusive Fld1=123',WaitConnections=7\n";
  std::string block;
  // The record is repeated past 1 MiB and cut to exactly 1 MiB, so 1024 block writes make exactly
  // 1 GiB. The cut may split the last record or one of its multi-byte letters.
  while (block.size() < (1 << 20))
    block += record;
  block.resize(1 << 20);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (uint64_t written = 0; written < kSize; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return file;
}

// Reads the whole file from offset 0, each call continuing at the returned new_offset. total adds
// up the bytes of every pass.
void BM_ReadFileFromOffset1GiB(benchmark::State &state) {
  fs::path file = journalFile();
  std::string path = file.string();
  uint64_t total = 0;
  for (auto _ : state) {
    uint64_t offset = 0;
    for (;;) {
      CommandOutcome out = dispatchCommand(
          "read_file_from_offset", nlohmann::json{{"path", path}, {"offset", offset}}.dump(),
          HostPlatform{});
      uint64_t next = nlohmann::json::parse(out.value)["new_offset"].get<uint64_t>();
      // An unchanged offset means the end of the file has been reached.
      if (next == offset)
        break;
      total += next - offset;
      offset = next;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
// The iterations are fixed at three, since one pass reads a whole gibibyte.
BENCHMARK(BM_ReadFileFromOffset1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reads without parsing the answer, to show the command's own cost.
void BM_ReadFileFromOffsetChunk(benchmark::State &state) {
  fs::path file = journalFile();
  std::string args = nlohmann::json{{"path", file.string()}, {"offset", 12345}}.dump();
  for (auto _ : state) {
    CommandOutcome out = dispatchCommand("read_file_from_offset", args, HostPlatform{});
    benchmark::DoNotOptimize(out);
  }
  // Each call is counted as 262144 bytes, the 256 KiB step, since offset 12345 lies far from the
  // end of the file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 262144));
}
BENCHMARK(BM_ReadFileFromOffsetChunk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

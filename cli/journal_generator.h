#pragma once
// Synthetic technological journals: folders rphost_<pid>/ and rmngr_<pid>/ of hourly
// yymmddhh.log files with a realistic mix of records. Deterministic for a seed: the same options
// give byte-identical files on every platform (own PRNG, no std distributions).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::cli {

struct HourStamp {
  int year = 2025; // four digits
  int month = 1;
  int day = 15;
  int hour = 10;
};

struct GeneratorOptions {
  std::string outDir;
  uint64_t seed = 1;
  uint64_t totalBytes = 64ull << 20; // about, counted with LF breaks; files end on whole records
  int processes = 2;                 // rphost folders; one rmngr folder is always added
  int hours = 4;                     // hourly files per folder
  bool crlf = false;
  bool bom = false;
  HourStamp start;
};

struct GeneratedFile {
  std::string relativePath; // e.g. rphost_4242/25011510.log
  uint64_t bytes = 0;
  uint64_t records = 0;
};

struct GenerateResult {
  bool ok = false;
  std::string error; // path and the system's reason when !ok
  std::vector<GeneratedFile> files;
  uint64_t bytes = 0;
  uint64_t records = 0;
};

GenerateResult generateJournal(const GeneratorOptions &options);

// One hourly file's text in memory (for tests and benchmarks): `rmngr` picks the manager's mix.
std::string generateJournalText(uint64_t seed, uint64_t bytes, bool rmngr = false,
                                bool crlf = false, bool bom = false);

// "64M", "1G", "512K", "1000" (binary multiples); nullopt when malformed or zero.
std::optional<uint64_t> parseByteSize(std::string_view text);
// "2025-01-15T10" (the hour may be omitted: 00); nullopt when malformed or out of range.
std::optional<HourStamp> parseHourStamp(std::string_view text);
// The stamp moved by `hours` hours, calendar-correct.
HourStamp addHours(const HourStamp &stamp, int64_t hours);
// yymmddhh.log
std::string hourFileName(const HourStamp &stamp);

} // namespace varnel::cli

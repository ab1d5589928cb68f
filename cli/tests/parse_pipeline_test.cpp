// The parse pipeline against the plain road (decode the whole file, parse it, filter it): same
// records, same order, same counters, whatever the threads, piece and output sizes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli_test_support.h"
#include "file_walk.h"
#include "journal_generator.h"
#include "parse_pipeline.h"
#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Records everything the pipeline hands over: the output text joined in call order, the relative
// path of each file reported done, and the summed per-file counts; any non-empty file error fails
// the current test case.
class CollectingSink : public PipelineSink {
public:
  explicit CollectingSink(bool slow) : slow_(slow) {}
  bool output(std::string_view data) override {
    if (slow_) // a slow reader, so that the workers run into the queue limit
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    out.append(data);
    // Returning true keeps the run going; FailingSink below returns false to stop it.
    return true;
  }
  void fileDone(const JournalFile &file, const ParseCounts &counts,
                const std::string &error) override {
    order.push_back(file.relativePath);
    // Counts from all files are summed so they can be compared with the single reference tally.
    totals += counts;
    EXPECT_EQ(error, "");
  }
  std::string out;
  std::vector<std::string> order;
  ParseCounts totals;

private:
  bool slow_;
};

// Expected results: kept holds one JSON line per record after noise filtering, all holds one per
// parsed record, and noise holds the filter counters.
struct Reference {
  std::string kept, all;
  NoiseStats noise;
};

// Builds the expected output the plain way, one whole file at a time: read, lossy UTF-8 decode,
// parse, then write every event before the events are moved into filterNoise, which is why the all
// pass must come first.
Reference plainRoad(const std::vector<JournalFile> &files) {
  Reference ref;
  for (const JournalFile &file : files) {
    JournalFileInfo info;
    // The name after the last slash, e.g. "journal/rphost_1/25011510.log" gives "25011510.log";
    // with no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is used.
    info.name = file.path.substr(file.path.rfind('/') + 1);
    std::vector<JournalEvent> events = parseJournalText(decodeUtf8Lossy(readFile(file.path)), info);
    for (const JournalEvent &event : events) {
      appendEventJson(ref.all, event);
      ref.all += '\n';
    }
    // Every file passes the same ref.noise, so one NoiseStats serves the whole set of files.
    for (const JournalEvent &event : filterNoise(std::move(events), ref.noise)) {
      appendEventJson(ref.kept, event);
      ref.kept += '\n';
    }
  }
  return ref;
}

TEST(ParsePipeline, SameAsDecodingParsingAndFilteringEachWholeFile) {
  TempDir dir;
  GeneratorOptions options;
  options.outDir = dir / "journal";
  // 3 << 20 is 3 MiB of generated journal text.
  options.totalBytes = 3 << 20;
  options.processes = 2;
  options.hours = 2;
  options.crlf = true;
  ASSERT_TRUE(generateJournal(options).ok);
  // Invalid bytes, a byte-order mark and lines before the first record in one more file.
  writeFile(dir / "journal/rphost_1/25011510.log",
            "\xEF\xBB\xBFstray\n00:00.000001-5,CALL,0,Usr=\xD0\n00:00.000002-5,EXCP,0,"
            "Descr='a\xFF\n\xEF\xBB\xBF"
            "b'\n");
  // An empty file, and one cut off inside its byte-order mark.
  writeFile(dir / "journal/rphost_1/25011511.log", "");
  writeFile(dir / "journal/rphost_1/25011512.log", "\xEF\xBB");
  const std::vector<JournalFile> files = collectJournalFiles({options.outDir}).files;
  // The count includes the three files written by hand above.
  ASSERT_EQ(files.size(), 9u);
  const Reference ref = plainRoad(files);
  // Enough output that the small piece and chunk sizes below force many cuts and many chunks.
  ASSERT_GT(ref.kept.size(), 100000u);

  struct Case {
    const char *name;
    int threads;
    size_t pieceBytes, chunkBytes, queuedChunks;
    bool noiseFilter, slow;
  };
  // Each case changes thread count, piece size, chunk size and queue length; sizes of 1 push cuts
  // and chunks to their smallest, and the slow cases fill the queue.
  const Case cases[] = {
      {"defaults", 1, 2u << 20, 4u << 20, 4, true, false},
      {"record-sized pieces, one-line chunks, slow reader", 3, 1, 1, 1, true, true},
      {"small pieces, two threads", 2, 3000, 64 << 10, 2, true, false},
      {"no noise filter, many threads", 8, 50000, 10000, 1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PipelineOptions pipeline;
    pipeline.jsonl = true;
    pipeline.threads = c.threads;
    pipeline.pieceBytes = c.pieceBytes;
    pipeline.chunkBytes = c.chunkBytes;
    pipeline.queuedChunks = c.queuedChunks;
    pipeline.noiseFilter = c.noiseFilter;
    CollectingSink sink(c.slow);
    ASSERT_TRUE(runParsePipeline(files, pipeline, sink));
    // The output must match the reference byte for byte: the filtered text when the filter is on,
    // every record otherwise.
    EXPECT_TRUE(sink.out == (c.noiseFilter ? ref.kept : ref.all));
    std::vector<std::string> expectedOrder;
    for (const JournalFile &file : files)
      expectedOrder.push_back(file.relativePath);
    // Files must be reported done in input order, however many threads parse them.
    EXPECT_EQ(sink.order, expectedOrder);
    const NoiseStats &n = sink.totals.noise;
    // The counters are checked against the reference even in the case without the noise filter, so
    // they are expected to be tallied either way.
    EXPECT_EQ(n.totalParsed, ref.noise.totalParsed);
    EXPECT_EQ(n.kept, ref.noise.kept);
    EXPECT_EQ(n.tlockOk, ref.noise.tlockOk);
    EXPECT_EQ(n.sdblBegin, ref.noise.sdblBegin);
    EXPECT_EQ(n.sdblCommit, ref.noise.sdblCommit);
    EXPECT_EQ(n.sqlFast, ref.noise.sqlFast);
    // records counts what was written: the kept records with the filter, every parsed record
    // without it.
    EXPECT_EQ(sink.totals.records, c.noiseFilter ? n.kept : n.totalParsed);
  }
}

class FailingSink : public PipelineSink {
public:
  // Accepts the first two calls and refuses from the third on: ++calls gives 1, 2, 3, and 3 < 3 is
  // false.
  bool output(std::string_view) override { return ++calls < 3; }
  void fileDone(const JournalFile &, const ParseCounts &, const std::string &) override { ++files; }
  int calls = 0, files = 0;
};

TEST(ParsePipeline, FailedOutputStopsTheRunWithoutHanging) {
  TempDir dir;
  GeneratorOptions options;
  options.outDir = dir / "journal";
  options.totalBytes = 2 << 20;
  options.processes = 3;
  options.hours = 3;
  ASSERT_TRUE(generateJournal(options).ok);
  const std::vector<JournalFile> files = collectJournalFiles({options.outDir}).files;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    PipelineOptions pipeline;
    pipeline.jsonl = true;
    pipeline.threads = threads;
    // 1000-byte chunks and a one-chunk queue make many output calls and keep workers waiting on a
    // full queue when the output fails.
    pipeline.chunkBytes = 1000;
    pipeline.queuedChunks = 1;
    FailingSink sink;
    // With any thread count the run must return false, make no output call after the refusal, and
    // report no file done.
    EXPECT_FALSE(runParsePipeline(files, pipeline, sink));
    EXPECT_EQ(sink.calls, 3);
    EXPECT_EQ(sink.files, 0);
  }
}

} // namespace
} // namespace varnel::cli

#pragma once
// Parses journal files on N threads with a bounded window of files in flight and hands their
// output and counts back strictly in file order, so the result never depends on N.

#include <string>
#include <string_view>
#include <vector>

#include "file_walk.h"
#include "parse_summary.h"

namespace varnel::cli {

struct PipelineOptions {
  bool jsonl = false;      // serialise each written record as one JSON line
  bool noiseFilter = true; // false: every record is written out, the filter only counts
  int threads = 1;
  size_t pieceBytes = 4u << 20; // journal text read and parsed at a time
  size_t chunkBytes = 4u << 20; // JSON lines handed to the writer at a time
  size_t queuedChunks = 4;      // output pieces a file may have waiting for the writer
};

class PipelineSink {
public:
  virtual ~PipelineSink() = default;
  // A piece of JSON lines of the file being written; false stops the run (output failed).
  virtual bool output(std::string_view data) = 0;
  // The file's counts, after all its output; `error` is empty when it was read.
  virtual void fileDone(const JournalFile &file, const ParseCounts &counts,
                        const std::string &error) = 0;
};

// Runs all files through the sink. False when the sink stopped the run.
bool runParsePipeline(const std::vector<JournalFile> &files, const PipelineOptions &options,
                      PipelineSink &sink);

} // namespace varnel::cli

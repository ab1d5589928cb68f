#include "parse_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "file_bytes.h"
#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

// One file in flight: its output pieces stream to the writer while the file is parsed.
struct Job {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> chunks;
  bool finished = false;
  ParseCounts counts;
  std::string error;

  void reset() {
    chunks.clear();
    finished = false;
    counts = ParseCounts{};
    error.clear();
  }
};

class Pipeline {
public:
  Pipeline(const std::vector<JournalFile> &files, const PipelineOptions &options)
      : files_(files), options_(options),
        window_(static_cast<size_t>(options.threads > 0 ? options.threads : 1) + 1) {
    for (size_t i = 0; i < window_; ++i)
      jobs_.push_back(std::make_unique<Job>());
  }

  bool run(PipelineSink &sink) {
    std::vector<std::thread> workers;
    const size_t threads = std::min<size_t>(window_ - 1, files_.size());
    for (size_t i = 0; i < threads; ++i)
      workers.emplace_back([this] { work(); });
    const bool ok = write(sink);
    for (auto &worker : workers)
      worker.join();
    return ok;
  }

private:
  // Takes the next file when the window allows; false when there is none left.
  bool take(size_t &index) {
    std::unique_lock lock(mutex_);
    windowMoved_.wait(lock, [&] { return cancelled_ || nextTake_ < nextWrite_ + window_; });
    if (cancelled_ || nextTake_ >= files_.size())
      return false;
    index = nextTake_++;
    return true;
  }

  void work() {
    JournalFileReader reader(options_.pieceBytes);
    std::string decoded;
    size_t index;
    while (take(index))
      parseFile(index, reader, decoded);
  }

  void parseFile(size_t index, JournalFileReader &reader, std::string &decoded) {
    Job &job = *jobs_[index % window_];
    const JournalFile &file = files_[index];
    ParseCounts counts;
    counts.files = 1;
    std::string error;
    if (!reader.open(file.path, error)) {
      counts.failedFiles = 1;
      finish(job, std::move(counts), std::move(error));
      return;
    }

    JournalFileInfo info;
    const size_t slash = file.path.find_last_of('/');
    info.name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    info.lastModified = reader.lastModifiedMs();
    info.webkitRelativePath = file.relativePath;

    std::string out;
    auto emit = [&](const JournalEvent &event) {
      counts.countRecord(event);
      if (!options_.jsonl)
        return;
      appendEventJson(out, event);
      out += '\n';
      if (out.size() >= options_.chunkBytes) {
        push(job, std::move(out));
        out = std::string();
        out.reserve(options_.chunkBytes + (64u << 10));
      }
    };
    if (options_.jsonl)
      out.reserve(options_.chunkBytes + (64u << 10));
    // Piece by piece: each piece is checked and parsed while it is still in the cache, and
    // the records of all pieces are those of the whole file.
    for (;;) {
      std::string_view piece;
      if (!reader.next(piece, error)) {
        counts.failedFiles = 1;
        break;
      }
      if (piece.empty())
        break;
      const std::string_view text = pieceText(piece, decoded);
      if (options_.noiseFilter) {
        parseAndFilter(text, info, counts.noise, NoiseOptions{},
                       [&](JournalEvent &&event) { emit(event); });
      } else {
        for (const JournalEvent &event : parseJournalText(text, info)) {
          countNoiseVerdict(counts.noise, event);
          emit(event);
        }
      }
    }
    counts.bytes = reader.bytesRead();
    if (!out.empty())
      push(job, std::move(out));
    finish(job, std::move(counts), std::move(error));
  }

  // Waits while the file already has a few pieces queued, so a slow reader of the output
  // holds back the parse instead of letting the output of a whole file pile up.
  void push(Job &job, std::string &&chunk) {
    {
      std::unique_lock lock(job.mutex);
      job.changed.wait(
          lock, [&] { return job.chunks.size() < std::max<size_t>(options_.queuedChunks, 1); });
      job.chunks.push_back(std::move(chunk));
    }
    job.changed.notify_all();
  }

  void finish(Job &job, ParseCounts &&counts, std::string &&error) {
    {
      std::lock_guard lock(job.mutex);
      job.counts = std::move(counts);
      job.error = std::move(error);
      job.finished = true;
    }
    job.changed.notify_all();
  }

  // The calling thread writes every file's output and counts in file order.
  bool write(PipelineSink &sink) {
    bool ok = true;
    std::deque<std::string> ready;
    for (size_t index = 0;; ++index) {
      {
        std::lock_guard lock(mutex_);
        // After a failed output only the files already taken are drained.
        if (index >= (cancelled_ ? nextTake_ : files_.size()))
          break;
      }
      Job &job = *jobs_[index % window_];
      for (bool finished = false; !finished;) {
        {
          std::unique_lock lock(job.mutex);
          job.changed.wait(lock, [&] { return job.finished || !job.chunks.empty(); });
          ready.swap(job.chunks);
          finished = job.finished && ready.empty();
        }
        job.changed.notify_all(); // room again for a worker waiting to queue output
        for (const std::string &chunk : ready) {
          if (ok && !sink.output(chunk)) {
            ok = false;
            std::lock_guard lock(mutex_);
            cancelled_ = true;
          }
        }
        ready.clear();
        if (!finished) {
          std::lock_guard lock(job.mutex);
          finished = job.finished && job.chunks.empty();
        }
      }
      if (ok)
        sink.fileDone(files_[index], job.counts, job.error);
      {
        std::lock_guard lock(job.mutex);
        job.reset();
      }
      {
        std::lock_guard lock(mutex_);
        ++nextWrite_;
      }
      windowMoved_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    windowMoved_.notify_all();
    return ok;
  }

  const std::vector<JournalFile> &files_;
  PipelineOptions options_;
  size_t window_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::mutex mutex_;
  std::condition_variable windowMoved_;
  size_t nextTake_ = 0;
  size_t nextWrite_ = 0;
  bool cancelled_ = false;
};

} // namespace

bool runParsePipeline(const std::vector<JournalFile> &files, const PipelineOptions &options,
                      PipelineSink &sink) {
  Pipeline pipeline(files, options);
  return pipeline.run(sink);
}

} // namespace varnel::cli

// varnel-cli parse, driven as a program: file walk and order, errors, JSON lines, threads,
// encodings, and the summary of the bundled sample journal.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "cli_test_support.h"
#include "journal_generator.h"

namespace varnel::cli {
namespace {

using nlohmann::json;
using test::runCli;
using test::splitLines;
using test::summaryNumber;
using test::TempDir;
using test::writeFile;

// One kept record whose user names the file it came from.
std::string callRecord(const std::string &user) {
  // The record has a fixed time, a 25000-microsecond duration and the given user. Because the user
  // is the file's path, the output order shows which file each record came from.
  return "10:00.000001-25000,CALL,0,process=rphost,t:connectID=7,Usr=" + user +
         ",Context='Модуль : 1 : Вызов();'\n";
}

// Each stdout line must be one JSON object. json::parse throws on a malformed line, which fails
// the test.
std::vector<json> jsonLines(const std::string &out) {
  std::vector<json> records;
  for (const std::string &line : splitLines(out))
    records.push_back(json::parse(line));
  return records;
}

// The order is the byte order of the relative path: "A.LOG" (0x41) precedes "a.log" (0x61), and
// "a/b/c.Log" precedes "a/z.log" and "b.log". The .log extension matches in any case, while
// notes.txt and "a/log" are skipped.
TEST(ParseCommand, FolderFilesInByteOrderOfRelativePathAnyDepthAnyCase) {
  TempDir dir;
  const std::string root = dir / "journal";
  for (const char *file :
       {"b.log", "A.LOG", "a.log", "a/z.log", "a/b/c.Log", "rphost_1/deep/x/y.lOg"})
    writeFile(root + "/" + file, callRecord(file));
  writeFile(root + "/notes.txt", callRecord("notes.txt"));
  writeFile(root + "/a/log", callRecord("a/log"));
  // A link back to the root would loop if followed; a link to a folder is never entered.
  ASSERT_EQ(::symlink(".", (root + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("a", (root + "/linked-a").c_str()), 0);
  ASSERT_EQ(::symlink("b.log", (root + "/linked-b.log").c_str()), 0);

  const auto run = runCli({"parse", "--jsonl", root});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> users, fileNames;
  for (const json &record : jsonLines(run.out)) {
    users.push_back(record["user"]);
    fileNames.push_back(record["fileName"]);
  }
  EXPECT_EQ(users, (std::vector<std::string>{"A.LOG", "a.log", "a/b/c.Log", "a/z.log", "b.log",
                                             "b.log", "rphost_1/deep/x/y.lOg"}));
  EXPECT_EQ(fileNames, (std::vector<std::string>{"A.LOG", "a.log", "c.Log", "z.log", "b.log",
                                                 "linked-b.log", "y.lOg"}));
  // Seven files include the one reached through the file link.
  EXPECT_EQ(summaryNumber(run.err, "Файлов"), 7u);

  // Several paths keep the order they were given in; a file path is taken whatever its name.
  const auto two = runCli({"parse", "--jsonl", root + "/notes.txt", root + "/a"});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  users.clear();
  for (const json &record : jsonLines(two.out))
    users.push_back(record["user"]);
  EXPECT_EQ(users, (std::vector<std::string>{"notes.txt", "a/b/c.Log", "a/z.log"}));
}

TEST(ParseCommand, ArgumentAndPathErrors) {
  TempDir dir;
  writeFile(dir / "ok/25011510.log", callRecord("ok"));
  std::filesystem::create_directories(dir / "empty/sub");
  writeFile(dir / "empty/sub/readme.txt", "no journal here\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errText; // expected in stderr
    std::string outText; // expected in stdout ("" = stdout must be empty)
  };
  // Runtime failures exit with 1 and usage errors with 2. In the second case the missing path
  // makes stdout empty even though a valid folder comes first, so no records are printed before
  // the paths are checked.
  const Case cases[] = {
      {{"parse", dir / "missing"}, 1, dir / "missing: No such file or directory", ""},
      {{"parse", "--jsonl", dir / "ok", dir / "missing"}, 1, "No such file or directory", ""},
      {{"parse", dir / "ok/25011510.log/inner"}, 1, "Not a directory", ""},
      {{"parse"}, 2, "usage: varnel-cli parse", ""},
      {{"parse", "--threads", "0", dir / "ok"}, 2, "--threads", ""},
      {{"parse", "--threads", "x", dir / "ok"}, 2, "--threads", ""},
      {{"parse", "--threads"}, 2, "--threads", ""},
      {{"parse", "--bogus", dir / "ok"}, 2, "unknown option --bogus", ""},
      {{"parse", dir / "empty"}, 0, "", "Файлов: 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto run = runCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.errText), std::string::npos) << run.err;
    if (c.outText.empty())
      EXPECT_EQ(run.out, "");
    else
      EXPECT_NE(run.out.find(c.outText), std::string::npos) << run.out;
  }
}

// /dev/full opens normally but fails every write with ENOSPC, so both the JSON stream and the
// summary must report the write error and exit with 1.
TEST(ParseCommand, FailedOutputIsAnErrorNotASuccess) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  writeFile(dir / "j/25011512.log", callRecord("a"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"parse", "--jsonl", dir / "j"}, "ошибка записи в стандартный вывод"},
      {{"parse", dir / "j"}, "ошибка записи сводки"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.size());
    // Standard output goes straight to /dev/full instead of a capture file.
    const auto run = runCli(c.args, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message + ": No space left on device"), std::string::npos) << run.err;
  }
}

// An unreadable file is reported with its path and reason and makes the run exit with 1, yet the
// other files are still parsed and written.
TEST(ParseCommand, UnreadableFileIsNamedAndFailsTheRunWithoutStoppingIt) {
  struct Case {
    const char *name;
    std::string reason;
    bool needsNonRoot;
  };
  // /proc/self/mem opens but fails at the first read: a read error even for root.
  const Case cases[] = {{"proc-mem", "Input/output error", false},
                        {"no-permission", "Permission denied", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // File permissions do not bind the root user, so the permission case would not fail there and
    // is skipped.
    if (c.needsNonRoot && ::geteuid() == 0)
      continue; // file permissions do not bind root
    TempDir dir;
    writeFile(dir / "j/b.log", callRecord("b"));
    writeFile(dir / "j/c.log", callRecord("c"));
    if (c.needsNonRoot) {
      writeFile(dir / "j/a.log", callRecord("a"));
      std::filesystem::permissions(dir / "j/a.log", std::filesystem::perms::none);
    } else {
      ASSERT_EQ(::symlink("/proc/self/mem", (dir / "j/a.log").c_str()), 0);
    }
    const auto run = runCli({"parse", "--jsonl", "--threads", "2", dir / "j"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(dir / "j/a.log: " + c.reason), std::string::npos) << run.err;
    std::vector<std::string> users;
    for (const json &record : jsonLines(run.out))
      users.push_back(record["user"]);
    // a.log sorts first, so this shows that its failure stops neither b.log nor c.log, even with
    // two threads.
    EXPECT_EQ(users, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(summaryNumber(run.err, "Файлов не прочитано"), 1u);
  }
}

// Five records with durations in microseconds. They are a TLOCK with no waiters (1520 µs), a TLOCK
// waiting on connection 11 (2 s), a 400 µs DBMSSQL, a lock-conflict EXCP whose quoted description
// spans two lines, and a 30 ms CALL.
const char *kFixture =
    "45:31.831006-1520,TLOCK,4,t:connectID=11,Regions=InfoRg1.DIMS,Locks='InfoRg1.DIMS "
    "Exclusive',WaitConnections=\n"
    "45:32.000000-2000000,TLOCK,4,t:connectID=12,Usr=Иванов И.И.,Regions=InfoRg1.DIMS,"
    "Locks='InfoRg1.DIMS Exclusive',WaitConnections=11\n"
    "45:33.000000-400,DBMSSQL,5,t:connectID=13,Sql='SELECT 1',Rows=1\n"
    "45:34.000000-0,EXCP,1,Exception=DataBaseException,Descr='Конфликт блокировок:\n"
    "Превышено время ожидания захвата блокировки'\n"
    "45:35.000000-30000,CALL,0,t:connectID=14,Context='Модуль : 1 : Вызов();'\n";

// The expected key order of every JSON line, checked as increasing positions in the raw text.
const std::vector<std::string> kFieldOrder = {"dateTime",
                                              "dateStr",
                                              "timeStr",
                                              "eventId",
                                              "eventName",
                                              "eventType",
                                              "level",
                                              "user",
                                              "computer",
                                              "application",
                                              "durationSec",
                                              "durationMicros",
                                              "sql",
                                              "planSQLText",
                                              "context",
                                              "summary",
                                              "aiPrompt",
                                              "fullDate",
                                              "connectId",
                                              "waitConnections",
                                              "regions",
                                              "locks",
                                              "deadlockIntersections",
                                              "processName",
                                              "sessionId",
                                              "dbms",
                                              "trans",
                                              "rowsAffected",
                                              "sdblFunc",
                                              "isLockIncident",
                                              "rawLog",
                                              "fileName",
                                              "parseIncomplete",
                                              "parseErrors",
                                              "parseRepairedByLlm"};

TEST(ParseCommand, JsonLinesCarryEveryFieldInOrderAndSummaryGoesToStderr) {
  TempDir dir;
  writeFile(dir / "j/25011512.log", kFixture);
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> eventIds;
  };
  // By default the TLOCK without waiters and the fast DBMSSQL are dropped, leaving 3 records. With
  // --no-noise-filter, all 5 come out in file order.
  const Case cases[] = {
      {{}, {"45:32.000000-2000000", "45:34.000000-0", "45:35.000000-30000"}},
      {{"--no-noise-filter"},
       {"45:31.831006-1520", "45:32.000000-2000000", "45:33.000000-400", "45:34.000000-0",
        "45:35.000000-30000"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags.size());
    std::vector<std::string> args = {"parse", "--jsonl"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(dir / "j");
    const auto run = runCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The JSON stream must end with a newline after its last record.
    ASSERT_EQ(run.out.back(), '\n');
    std::vector<std::string> ids;
    for (const json &record : jsonLines(run.out)) {
      std::vector<std::string> keys;
      for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
      ids.push_back(record["eventId"]);
      EXPECT_EQ(record["fileName"], "25011512.log");
      EXPECT_EQ(record["dateStr"], "2025-01-15");
    }
    // nlohmann sorts keys of an object; the order on the wire is checked on the raw text.
    const std::string first = splitLines(run.out).front();
    size_t at = 0;
    for (const std::string &key : kFieldOrder) {
      // Each key is searched from the previous key's position, so a key out of order or missing
      // fails the check.
      const size_t found = first.find("\"" + key + "\":", at);
      ASSERT_NE(found, std::string::npos) << key;
      at = found;
    }
    EXPECT_EQ(ids, c.eventIds);
    // The counters are those of the filter in both modes.
    EXPECT_EQ(summaryNumber(run.err, "totalParsed"), 5u);
    EXPECT_EQ(summaryNumber(run.err, "kept"), 3u);
    EXPECT_EQ(summaryNumber(run.err, "tlockOk"), 1u);
    EXPECT_EQ(summaryNumber(run.err, "sqlFast"), 1u);
    EXPECT_EQ(summaryNumber(run.err, "TLOCK с ожиданием"), 1u);
    EXPECT_EQ(summaryNumber(run.err, "EXCP, связанные с блокировками"), 1u);
  }
  // The first kept record is the waiting TLOCK, whose 2000000-microsecond duration becomes
  // durationSec 2.
  const auto lines = jsonLines(runCli({"parse", "--jsonl", dir / "j"}).out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["user"], "Иванов И.И.");
  EXPECT_EQ(lines[0]["waitConnections"], "11");
  EXPECT_EQ(lines[0]["durationSec"], 2);
  EXPECT_EQ(lines[1]["isLockIncident"], true);

  // Without --jsonl the summary is the only output and goes to stdout.
  const auto summary = runCli({"parse", dir / "j"});
  ASSERT_EQ(summary.exitCode, 0);
  EXPECT_EQ(summary.err, "");
  EXPECT_EQ(summaryNumber(summary.out, "kept"), 3u);
}

// A generated multi-megabyte journal plus a tiny fixture file must produce byte-identical JSON and
// the same summary counters for 1, 2, 3 and 8 threads.
TEST(ParseCommand, OutputDoesNotDependOnThreadCount) {
  TempDir dir;
  GeneratorOptions options;
  options.outDir = dir / "journal";
  options.totalBytes = 6 << 20;
  options.processes = 3;
  options.hours = 3;
  options.seed = 99;
  ASSERT_TRUE(generateJournal(options).ok);
  // Files of very different sizes make the parallel workers finish out of order.
  writeFile(dir / "journal/rphost_1/25011510.log", kFixture);

  const auto reference = runCli({"parse", "--jsonl", "--threads", "1", options.outDir});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  ASSERT_GT(reference.out.size(), 1000000u);
  const auto referenceKept = summaryNumber(reference.err, "kept");
  ASSERT_TRUE(referenceKept);
  // With the filter on, each kept record yields exactly one JSON line.
  EXPECT_EQ(splitLines(reference.out).size(), *referenceKept);
  for (const char *threads : {"2", "3", "8"}) {
    SCOPED_TRACE(threads);
    const auto run = runCli({"parse", "--jsonl", "--threads", threads, options.outDir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == reference.out);
    const auto summary = runCli({"parse", "--threads", threads, options.outDir});
    // The summary-only run prints to stdout, while the reference run printed its summary to
    // stderr, so the two streams are compared label by label.
    for (const char *label : {"Файлов", "totalParsed", "kept", "dropped", "tlockOk", "sqlFast",
                              "TDEADLOCK", "TTIMEOUT", "TLOCK с ожиданием"})
      EXPECT_EQ(summaryNumber(summary.out, label), summaryNumber(reference.err, label)) << label;
  }
}

TEST(ParseCommand, ByteOrderMarkLineBreaksAndInvalidUtf8) {
  // The lambda inserts a CR before every LF to build CRLF text.
  auto crlf = [](const std::string &text) {
    std::string out;
    for (char c : text) {
      if (c == '\n')
        out += '\r';
      out += c;
    }
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  TempDir dir;
  writeFile(dir / "plain/25011512.log", kFixture);
  const auto reference = runCli({"parse", "--jsonl", "--no-noise-filter", dir / "plain"});
  ASSERT_EQ(reference.exitCode, 0);
  ASSERT_EQ(jsonLines(reference.out).size(), 5u);
  struct Case {
    const char *name;
    std::string bytes;
  };
  // A BOM, CRLF line breaks, or both together must yield JSON byte-identical to the plain file.
  const Case same[] = {
      {"bom", bom + kFixture},
      {"crlf", crlf(kFixture)},
      {"bom-crlf", bom + crlf(kFixture)},
  };
  for (const Case &c : same) {
    SCOPED_TRACE(c.name);
    writeFile(dir / (std::string(c.name) + "/25011512.log"), c.bytes);
    const auto run = runCli({"parse", "--jsonl", "--no-noise-filter", dir / c.name});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, reference.out);
  }

  // Invalid bytes become U+FFFD; the rest of the record and file is untouched.
  std::string broken = kFixture;
  const size_t user = broken.find("Иванов");
  broken.insert(user, "\xFF\xC3");
  writeFile(dir / "broken/25011512.log", bom + broken);
  const auto run = runCli({"parse", "--jsonl", dir / "broken"});
  ASSERT_EQ(run.exitCode, 0);
  const auto lines = jsonLines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["user"], "\xEF\xBF\xBD\xEF\xBF\xBDИванов И.И.");
  EXPECT_EQ(lines[0]["eventId"], "45:32.000000-2000000");
  EXPECT_EQ(lines[2]["eventId"], "45:35.000000-30000");
}

// On the bundled sample, the file count must equal the number of .log files. Kept plus dropped
// must equal the total, and the six buckets must sum to dropped. Every incident kind must be
// present, the JSON line count must equal kept, and some slow DBMSSQL record must carry plan text.
TEST(ParseCommand, SummaryOfTheBundledSampleJournal) {
  const std::string sample = VARNEL_SAMPLE_DIR;
  size_t logFiles = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(sample))
    logFiles += entry.is_regular_file() && entry.path().extension() == ".log";
  ASSERT_GT(logFiles, 3u);

  const auto run = runCli({"parse", sample});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string &s = run.out;
  EXPECT_EQ(summaryNumber(s, "Файлов"), logFiles);
  const auto total = summaryNumber(s, "totalParsed"), kept = summaryNumber(s, "kept"),
             dropped = summaryNumber(s, "dropped");
  ASSERT_TRUE(total && kept && dropped);
  EXPECT_EQ(*total, *kept + *dropped);
  uint64_t buckets = 0;
  for (const char *bucket :
       {"tlockOk", "sdblBegin", "sdblCommit", "sdblOther", "sqlFast", "otherNoise"}) {
    const auto value = summaryNumber(s, bucket);
    ASSERT_TRUE(value) << bucket;
    buckets += *value;
  }
  EXPECT_EQ(buckets, *dropped);
  for (const char *incident :
       {"TTIMEOUT", "TDEADLOCK", "TLOCK с ожиданием", "EXCP, связанные с блокировками"})
    EXPECT_GT(summaryNumber(s, incident).value_or(0), 0u) << incident;

  const auto jsonl = runCli({"parse", "--jsonl", "--threads", "2", sample});
  ASSERT_EQ(jsonl.exitCode, 0);
  EXPECT_EQ(splitLines(jsonl.out).size(), *kept);
  size_t slowSql = 0;
  for (const json &record : jsonLines(jsonl.out))
    slowSql +=
        record["eventName"] == "DBMSSQL" && !record["planSQLText"].get<std::string>().empty();
  EXPECT_GT(slowSql, 0u);
}

} // namespace
} // namespace varnel::cli

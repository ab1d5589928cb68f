// Whatever the receiver of the filtered parse does with the record it is handed (takes it whole,
// takes some fields, writes over every field), the next records come out the same as those of
// the full parse filtered afterwards.

#include <gtest/gtest.h>

#include "generator.h"
#include "test_util.h"

using namespace varnel;

namespace {

// Writes a string longer than typical small-string storage into every string field, sets each
// optional number, flips both flags and fills the error list. Any state the parser kept in the
// handed record and read afterwards would then show up in the following records' JSON.
void scribble(JournalEvent &e) {
  for (std::string *s : {&e.dateStr,         &e.timeStr,   &e.eventId,     &e.eventName,
                         &e.eventType,       &e.level,     &e.user,        &e.computer,
                         &e.application,     &e.sql,       &e.planSQLText, &e.context,
                         &e.summary,         &e.aiPrompt,  &e.fullDate,    &e.connectId,
                         &e.waitConnections, &e.regions,   &e.locks,       &e.deadlockIntersections,
                         &e.processName,     &e.sessionId, &e.dbms,        &e.trans,
                         &e.sdblFunc,        &e.rawLog,    &e.fileName})
    *s = "left over from the previous record, long enough to live on the heap";
  e.dateTime = 1;
  e.durationSec = 2;
  e.durationMicros = 3;
  e.rowsAffected = 4;
  // Flipping rather than setting covers whichever value the parser left.
  e.isLockIncident = !e.isLockIncident;
  e.parseIncomplete = !e.parseIncomplete;
  e.parseErrors.assign(3, "left_over");
  e.parseRepairedByLlm = true;
}

// The expected output comes from the two-step path: parse the whole text, then filterNoise.
// parseAndFilter then runs once per receiver behaviour and must give the same kept records and the
// same counters, compared as JSON.
TEST(FilteredParse, SameRecordsWhateverTheReceiverDoesWithThem) {
  enum class Receiver { TakesWhole, TakesSomeFields, WritesOverEverything };
  const JournalFileInfo info = testutil::fileNamed("2025011512.log");
  // A fixed seed makes the adversarial texts the same on every run, so a failure reproduces.
  testgen::Rng rng{9};
  // Two realistic journals of at least 1 << 20 = 1048576 bytes each; the second uses CR LF breaks.
  std::vector<std::string> texts = {testgen::realisticJournal(3, 1 << 20),
                                    testgen::realisticJournal(4, 1 << 20, true)};
  // 200 token soups; below(60) yields 0..59, so each has 1 to 60 tokens.
  for (int k = 0; k < 200; ++k)
    texts.push_back(testgen::adversarialJournal(rng, 1 + rng.below(60)));
  for (const std::string &text : texts) {
    // The counters are fresh for each text, because filterNoise adds to whatever it is given.
    NoiseStats expectedStats;
    const std::string expected =
        testutil::toJson(filterNoise(parseJournalText(text, info), expectedStats));
    for (Receiver receiver :
         {Receiver::TakesWhole, Receiver::TakesSomeFields, Receiver::WritesOverEverything}) {
      std::vector<JournalEvent> got;
      NoiseStats stats;
      parseAndFilter(text, info, stats, {}, [&](JournalEvent &&e) {
        switch (receiver) {
        case Receiver::TakesWhole:
          got.push_back(std::move(e));
          break;
        case Receiver::TakesSomeFields: {
          // The record is copied before fields are moved out of it, so got keeps the full record
          // while the handed one is left partly moved-from.
          got.push_back(e);
          std::string taken = std::move(e.rawLog);
          taken = std::move(e.context);
          std::vector<std::string> errors = std::move(e.parseErrors);
          break;
        }
        case Receiver::WritesOverEverything:
          // The copy is taken first, then the handed record is overwritten.
          got.push_back(e);
          scribble(e);
          break;
        }
      });
      ASSERT_EQ(testutil::toJson(got), expected) << "receiver " << static_cast<int>(receiver);
      ASSERT_EQ(testutil::toJson(stats), testutil::toJson(expectedStats));
    }
  }
}

} // namespace

// The quoted-aware rule: double quotes first, then single, then the plain characters; doubled
// quotes belong to the value and never end it.

#include <gtest/gtest.h>

#include "oracle.h"
#include "properties.h"
#include "test_util.h"

using namespace varnel;

namespace {

// One row of the table: the text goes after a fixed first-line prefix, and sql is the value that
// both the engine and the oracle must give for the Sql key.
struct QuotedCase {
  const char *name;
  std::string text; // the record text after the first line's prefix
  std::string sql;
};

} // namespace

// Each case is checked against both the engine's one-pass parse and the per-key oracle, so the
// table holds the two to the same answers. Example: six quotes after Sql= are the opening quote,
// two doubled pairs and the closing quote, which leaves four quotes as the value.
TEST(QuotedValue, DoubledQuotesAndForms) {
  const std::vector<QuotedCase> cases = {
      {"plain double-quoted", "Sql=\"select 1\",x=1", "select 1"},
      {"ends at the very end of the record", "Sql=\"select 1\"", "select 1"},
      {"line breaks allowed", "Sql=\"a,\nb\",x=1", "a,\nb"},
      {"doubled quote kept as written", "Sql=\"a \"\"b\"\" c\",x=1", "a \"\"b\"\" c"},
      {"doubled quote followed by a comma does not end the value", "Sql=\"a \"\",b\",x=1",
       "a \"\",b"},
      {"three quotes then a comma: doubled quote, then the closing one", "Sql=\"a \"\"\",x=1",
       "a \"\""},
      {"four quotes then a comma stay in the value", "Sql=\"a\"\"\"\",b\",c", "a\"\"\"\",b"},
      {"five quotes then a comma: two doubled, then the closing one", "Sql=\"\"\"\"\"\",c",
       "\"\"\"\""},
      {"empty quoted value", "Sql=\"\",x=1", ""},
      {"doubled quote alone at the end is no closing quote", "Sql=\"a\"\"", "\"a\"\""},
      {"single quote not followed by a comma stays", "Sql=\"a\"b\",c", "a\"b"},
      {"unterminated double quote falls back to the plain characters", "Sql=\"abc,d=1", "\"abc"},
      {"a later double-quoted occurrence beats an earlier plain one", "Sql=plain,Sql=\"q\"", "q"},
      {"double quotes beat an earlier single-quoted occurrence", "Sql='s',Sql=\"d\"", "d"},
      {"single quotes when no double-quoted value closes", "Sql=\"x,Sql='s''t',y", "s''t"},
      {"quotes that look like another opening stay in the value", "Sql=\"ab Sql=\"\"\",z",
       "ab Sql=\"\""},
      {"a later opening closes inside its leading run of quotes", "Sql=\"ab Sql=\"\",z", ""},
      {"the plain form may be empty", "Sql=,x=1", ""},
      {"key matched inside another key", "xSql='in',Sql=out", "in"},
      {"no key", "Text=1", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix has the record-start form, so each case forms a single record. parseOne gives an
    // empty event for any other count, which would read as an empty sql.
    const std::string record = "45:31.831006-1520,CALL,1," + c.text;
    EXPECT_EQ(testutil::parseOne(record).sql, c.sql) << record;
    EXPECT_EQ(oracle::quotedProperty(record, "Sql"), c.sql) << record;
  }
}

TEST(QuotedValue, MultiLineContextWithSingleQuotes) {
  // The value's second line does not start like a record, so it stays inside the quoted Context,
  // and Usr after the closing quote is still found.
  const JournalEvent e = testutil::parseOne(
      "45:31.831006-1520,CALL,1,Context='Форма.Вызов : Модуль\n  Документ.Модуль : 12',Usr=a");
  EXPECT_EQ(e.context, "Форма.Вызов : Модуль\n  Документ.Модуль : 12");
  EXPECT_EQ(e.user, "a");
}

// findClosingQuote starts at the index after the opening quote and skips doubled pairs. It answers
// the index of a quote followed by a comma or the end. For a quote, x and five quotes, the pairs
// at 2-3 and 4-5 are skipped and 6 closes. For a quote, a, one pair and a comma, nothing closes.
TEST(QuotedValue, ClosingQuoteScanner) {
  struct Case {
    std::string text;
    size_t from;
    size_t expected;
  };
  constexpr size_t npos = std::string_view::npos;
  const std::vector<Case> cases = {
      {"\"ab\",", 1, 3},   {"\"ab\"", 1, 3},   {"\"a\"\"\",", 1, 4}, {"\"a\"\",", 1, npos},
      {"\"a\"b", 1, npos}, {"\"\"\"\"", 1, 3}, {"\"", 1, npos},      {"\"x\"\"\"\"\"", 1, 6},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detail::findClosingQuote(c.text, c.from, '"'), c.expected) << c.text;
}

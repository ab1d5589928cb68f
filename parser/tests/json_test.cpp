// Records and counters as JSON, numbers and strings as JSON.stringify writes them.

#include <cmath>

#include <gtest/gtest.h>

#include "js_number.h"
#include "test_util.h"

using namespace varnel;

TEST(Json, NumbersAsJavaScriptWritesThem) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.002, "0.002"},
      {1.5, "1.5"},
      {123.457, "123.457"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {-2.5, "-2.5"},
      {9007199254740993.0, "9007199254740992"},
      {std::nan(""), "null"},
  };
  for (const auto &[value, text] : cases) {
    std::string out;
    detail::appendJsNumber(out, value);
    EXPECT_EQ(out, text);
  }
}

TEST(Json, EventWithEveryField) {
  const auto events = testutil::parse(
      "45:31.831006-1520,TLOCK,4,Usr=\"И\\в\",t:connectID=7,WaitConnections=9,Regions=R,"
      "Locks='L\tx',Context='a\x01\x1f',RowsAffected=3\r\n");
  ASSERT_EQ(events.size(), 1u);
  std::string out;
  appendEventJson(out, events[0]);
  EXPECT_EQ(out,
            "{\"dateTime\":1736945131831,\"dateStr\":\"2025-01-15\",\"timeStr\":\"45:31.831006\","
            "\"eventId\":\"45:31.831006-1520\",\"eventName\":\"TLOCK\",\"eventType\":\"TLOCK\","
            "\"level\":\"4\",\"user\":\"\\\"И\\\\в\\\"\",\"computer\":\"\",\"application\":\"\","
            "\"durationSec\":0.002,\"durationMicros\":1520,\"sql\":\"\",\"planSQLText\":\"\","
            "\"context\":\"a\\u0001\\u001f\",\"summary\":\"\",\"aiPrompt\":\"\","
            "\"fullDate\":\"2025-01-15 12:45:31.831006\",\"connectId\":\"7\","
            "\"waitConnections\":\"9\",\"regions\":\"R\",\"locks\":\"L\\tx\","
            "\"deadlockIntersections\":\"\",\"processName\":\"\",\"sessionId\":\"\","
            "\"dbms\":\"\",\"trans\":\"\",\"rowsAffected\":3,\"sdblFunc\":\"\","
            "\"isLockIncident\":true,\"rawLog\":\"45:31.831006-1520,TLOCK,4,Usr=\\\"И\\\\в\\\","
            "t:connectID=7,WaitConnections=9,Regions=R,Locks='L\\tx',"
            "Context='a\\u0001\\u001f',RowsAffected=3\",\"fileName\":\"25011512.log\","
            "\"parseIncomplete\":false,\"parseErrors\":[],\"parseRepairedByLlm\":false}");
}

// In a default record the unset optional numbers print as null. \b, \f, \n and \r get short
// escapes, while the DEL byte and the three-byte sequence pass through raw.
TEST(Json, NullsAndErrorList) {
  JournalEvent e;
  e.context = "\b\f\n\r\x7f\xE2\x80\xA8";
  e.parseErrors = {"orphan_fragment", "context_present_but_unparsed"};
  std::string out;
  appendEventJson(out, e);
  EXPECT_NE(out.find("\"dateTime\":null,"), std::string::npos);
  EXPECT_NE(out.find("\"durationSec\":null,\"durationMicros\":null,"), std::string::npos);
  EXPECT_NE(out.find("\"rowsAffected\":null,"), std::string::npos);
  EXPECT_NE(out.find("\"context\":\"\\b\\f\\n\\r\x7f\xE2\x80\xA8\""), std::string::npos);
  EXPECT_NE(out.find("\"parseErrors\":[\"orphan_fragment\",\"context_present_but_unparsed\"]"),
            std::string::npos);
}

// Records and counters as JSON, written as JSON.stringify would write them.

#include "varnel/event_json.h"

#include <charconv>

#include "js_number.h"

namespace varnel {

namespace {

void appendString(std::string &out, std::string_view s) {
  out += '"';
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(s.data() + from, i - from);
    from = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    }
  }
  out.append(s.data() + from, s.size() - from);
  out += '"';
}

// Writes one JSON object into out, one field at a time. The first key opens the object with '{'
// and each later key adds a ',' first. close writes '}', or '{}' when no key was written, so it
// must be called last and only once.
struct ObjectWriter {
  std::string &out;
  bool first = true;
  void key(const char *name) {
    out += first ? "{\"" : ",\"";
    first = false;
    out += name;
    out += "\":";
  }
  void str(const char *name, std::string_view v) {
    key(name);
    appendString(out, v);
  }
  void boolean(const char *name, bool v) {
    key(name);
    out += v ? "true" : "false";
  }
  void number(const char *name, double v) {
    key(name);
    detail::appendJsNumber(out, v);
  }
  // An empty optional is written as JSON null; a value is converted to double and printed the way
  // JavaScript prints numbers.
  template <class T> void optionalNumber(const char *name, const std::optional<T> &v) {
    key(name);
    if (v)
      detail::appendJsNumber(out, static_cast<double>(*v));
    else
      out += "null";
  }
  void close() { out += first ? "{}" : "}"; }
};

} // namespace

// The fields are written in a fixed order, which is the key order of the output.
void appendEventJson(std::string &out, const JournalEvent &e) {
  ObjectWriter w{out};
  w.key("dateTime");
  // dateTime is written directly with to_chars rather than through appendJsNumber; a missing value
  // is written as null.
  if (e.dateTime) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, *e.dateTime);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
  } else {
    out += "null";
  }
  w.str("dateStr", e.dateStr);
  w.str("timeStr", e.timeStr);
  w.str("eventId", e.eventId);
  w.str("eventName", e.eventName);
  w.str("eventType", e.eventType);
  w.str("level", e.level);
  w.str("user", e.user);
  w.str("computer", e.computer);
  w.str("application", e.application);
  w.optionalNumber("durationSec", e.durationSec);
  w.optionalNumber("durationMicros", e.durationMicros);
  w.str("sql", e.sql);
  w.str("planSQLText", e.planSQLText);
  w.str("context", e.context);
  w.str("summary", e.summary);
  w.str("aiPrompt", e.aiPrompt);
  w.str("fullDate", e.fullDate);
  w.str("connectId", e.connectId);
  w.str("waitConnections", e.waitConnections);
  w.str("regions", e.regions);
  w.str("locks", e.locks);
  w.str("deadlockIntersections", e.deadlockIntersections);
  w.str("processName", e.processName);
  w.str("sessionId", e.sessionId);
  w.str("dbms", e.dbms);
  w.str("trans", e.trans);
  w.optionalNumber("rowsAffected", e.rowsAffected);
  w.str("sdblFunc", e.sdblFunc);
  w.boolean("isLockIncident", e.isLockIncident);
  w.str("rawLog", e.rawLog);
  w.str("fileName", e.fileName);
  w.boolean("parseIncomplete", e.parseIncomplete);
  // The array is written by hand: key supplies only the comma and the name, then each error is
  // written as an escaped string.
  w.key("parseErrors");
  out += '[';
  for (size_t i = 0; i < e.parseErrors.size(); ++i) {
    if (i)
      out += ',';
    appendString(out, e.parseErrors[i]);
  }
  out += ']';
  w.boolean("parseRepairedByLlm", e.parseRepairedByLlm);
  w.close();
}

// Each counter is converted to double so it is printed the way JavaScript prints numbers.
void appendNoiseStatsJson(std::string &out, const NoiseStats &s) {
  ObjectWriter w{out};
  w.number("totalParsed", static_cast<double>(s.totalParsed));
  w.number("kept", static_cast<double>(s.kept));
  w.number("dropped", static_cast<double>(s.dropped));
  w.number("tlockOk", static_cast<double>(s.tlockOk));
  w.number("sdblBegin", static_cast<double>(s.sdblBegin));
  w.number("sdblCommit", static_cast<double>(s.sdblCommit));
  w.number("sdblOther", static_cast<double>(s.sdblOther));
  w.number("sqlFast", static_cast<double>(s.sqlFast));
  w.number("otherNoise", static_cast<double>(s.otherNoise));
  w.close();
}

} // namespace varnel

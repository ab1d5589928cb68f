#pragma once
// The record every later stage reads: one parsed journal record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the caller tells the parser about the file the text came from.
struct JournalFileInfo {
  std::string name = "log.log";
  std::optional<double> lastModified;  // ms since the epoch
  std::string webkitRelativePath;      // carried, not used
  std::optional<std::string> fileDate; // yyyy-mm-dd; when present it is the file date
  // The moment taken as "now" when nothing else gives a file date (ms since the epoch). When
  // absent the system clock is read; the WebAssembly build has no clock and takes the epoch.
  std::optional<double> nowMs;
};

struct JournalEvent {
  std::optional<int64_t> dateTime; // ms since the epoch, UTC
  std::string dateStr;
  std::string timeStr;
  std::string eventId;
  std::string eventName;
  std::string eventType;
  std::string level;
  std::string user;
  std::string computer;
  std::string application;
  std::optional<double> durationSec;
  std::optional<int64_t> durationMicros;
  std::string sql;
  std::string planSQLText;
  std::string context;
  std::string summary;
  std::string aiPrompt;
  std::string fullDate;
  std::string connectId;
  std::string waitConnections;
  std::string regions;
  std::string locks;
  std::string deadlockIntersections;
  std::string processName;
  std::string sessionId;
  std::string dbms;
  std::string trans;
  std::optional<int64_t> rowsAffected;
  std::string sdblFunc;
  bool isLockIncident = false;
  std::string rawLog;
  std::string fileName;
  bool parseIncomplete = false;
  std::vector<std::string> parseErrors;
  bool parseRepairedByLlm = false;
};

} // namespace varnel

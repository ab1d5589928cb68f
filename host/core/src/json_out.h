#pragma once
// Results as compact one-line JSON with the fields in the order they are set.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "varnel/host/commands.h"

namespace varnel::host {

using Json = nlohmann::ordered_json;

inline CommandOutcome okJson(const Json &value) {
  return {true, value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

inline CommandOutcome fail(std::string text) {
  return {false, std::move(text)};
}

// Whole milliseconds since 1970-01-01T00:00:00Z; 0 before 1970.
inline uint64_t unixMillis(std::filesystem::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ms = std::chrono::floor<std::chrono::milliseconds>(sys).time_since_epoch().count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

} // namespace varnel::host

#pragma once
// Results as compact one-line JSON with the fields in the order they are set.

#include <cstdint>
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

} // namespace varnel::host

#pragma once
// Straightforward per-key implementations of the property rules: one search per key over the
// whole record text. The engine's one-pass scan must give exactly the same results.

#include <string>
#include <string_view>

#include "properties.h"

namespace varnel::oracle {

std::string_view plainProperty(std::string_view text, std::string_view key);
std::string_view quotedProperty(std::string_view text, std::string_view key);
bool containsMarker(std::string_view text, std::string_view key);
void properties(std::string_view text, detail::RecordProperties &out);

} // namespace varnel::oracle

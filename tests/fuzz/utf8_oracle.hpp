#pragma once

// Whether bytes are valid UTF-8, decided by Boost.JSON's strict parser rather than by the code
// under test: ASCII bytes are replaced by a letter (which keeps the answer) and the result is
// parsed as a JSON string.

#include <boost/json/parse.hpp>
#include <string>
#include <string_view>

namespace velbrook::fuzz {

inline bool validUtf8(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes)
    text += static_cast<unsigned char>(c) < 0x80 ? 'a' : c;
  text += '"';
  boost::system::error_code error;
  boost::json::parse(text, error);
  return !error;
}

}  // namespace velbrook::fuzz

/*
 * Wraps one text in a single-member JSON object, leaving separators and escaping to Writer.
 */
#include "json/envelope.hpp"

#include "json/writer.hpp"

namespace velbrook::json {

namespace {

std::string envelope(std::string_view key, std::string_view text) {
  std::string out;
  // The temporary Writer appends straight into `out`, so `out` must be declared first.
  Writer(out).beginObject().member(key, text).endObject();
  return out;
}

}  // namespace

std::string errorEnvelope(std::string_view text) {
  return envelope("error", text);
}

std::string messageEnvelope(std::string_view text) {
  return envelope("message", text);
}

}  // namespace velbrook::json

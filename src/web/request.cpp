/*
 * Takes request targets and queries apart and undoes their percent-encoding. splitTarget() keeps
 * the raw path beside the decoded one, while the query stays encoded until queryValue() decodes it
 * pair by pair, so an escaped "&" or "=" cannot be taken for a separator.
 */
#include "web/request.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/url_view.hpp>

namespace velbrook::web {

namespace {

// Checks the escapes before decoding. Only query components read "+" as a space; in a path it
// stays a plus sign.
std::optional<std::string> decode(std::string_view text, bool plusAsSpace) {
  auto valid = boost::urls::make_pct_string_view(text);
  if (!valid) return std::nullopt;
  boost::urls::encoding_opts options;
  options.space_as_plus = plusAsSpace;
  return valid->decode(options);
}

}  // namespace

std::optional<Target> splitTarget(std::string_view target) {
  Target parts;
  if (target.starts_with('/')) {
    std::size_t question = target.find('?');
    parts.rawPath = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
      parts.rawQuery = std::string(target.substr(question + 1));
  } else {
    auto url = boost::urls::parse_absolute_uri(target);
    if (!url) return std::nullopt;
    parts.rawPath = std::string(url->encoded_path());
    // assign() rather than = "/": g++ 12 warns falsely (-Wrestrict) on the latter when optimising.
    if (parts.rawPath.empty()) parts.rawPath.assign(1, '/');
    // A URL without an authority may have a path with no leading slash, as "mailto:a" does.
    if (!parts.rawPath.starts_with('/')) return std::nullopt;
    parts.rawQuery = std::string(url->encoded_query());
  }
  std::optional<std::string> path = decode(parts.rawPath, false);
  if (!path) return std::nullopt;
  parts.path = std::move(*path);
  return parts;
}

std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view name) {
  while (!rawQuery.empty()) {
    std::size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::optional<std::string> key = decodeQueryComponent(pair.substr(0, eq));
    if (!key || *key != name) continue;
    std::optional<std::string> value = decodeQueryComponent(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // A broken value does not end the search: for "a", "a=%zz&a=2" gives "2". A bare "a" counts as
    // present with an empty value.
    if (value) return value;
  }
  return std::nullopt;
}

std::optional<std::string> decodeQueryComponent(std::string_view text) {
  return decode(text, true);
}

}  // namespace velbrook::web

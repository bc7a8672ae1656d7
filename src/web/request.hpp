#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbrook::web {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// One HTTP request as it arrived on a connection.
struct Request {
  std::string method;
  std::string target;  // as on the request line: path and query, still percent-encoded
  Headers headers;     // in arrival order, names as sent
  std::string body;
  std::string peer;       // IP address of the connection's peer
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
};

// A request target taken apart: the path as sent, the path percent-decoded, and the query
// as sent (without the "?").
struct Target {
  std::string rawPath;
  std::string path;
  std::string rawQuery;
};

// Nothing when the target is neither an absolute path nor an absolute URL, or when its path
// holds a broken percent escape.
std::optional<Target> splitTarget(std::string_view target);

// The first value of the query parameter, percent-decoded with "+" read as a space. Pairs
// whose escapes are broken are ignored.
std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view name);

// A query parameter's name or value percent-decoded with "+" read as a space; nothing when an
// escape is broken.
std::optional<std::string> decodeQueryComponent(std::string_view text);

}  // namespace velbrook::web

#pragma once

// What the Swagger 2.0 and the OpenAPI 3.1 documents write alike: paths, reason phrases, the
// properties of request records and the order of operations.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "docs/operation.hpp"
#include "json/writer.hpp"

namespace velbrook::docs {

std::string lowerCase(std::string_view text);

// Throws std::invalid_argument for a status without one.
std::string_view reasonPhrase(int status);

// The type of a request field: "string", "integer", …
std::string_view typeName(json::Kind kind);

// A parameter's type: as declared, else an integer in the path and a text in the query.
std::string_view paramType(const Param& param);

// A request record's property (its key written before): type, item type and bounds.
void writeProperty(json::Writer& w, const Property& property);

// The keys of the request record's required fields.
std::vector<std::string_view> requiredKeys(const Definition& definition);

// The routes by path, in alphabetical order, and by method within a path in a fixed order.
std::map<std::string, std::vector<const Route*>> routesByPath(const Routes& routes);

// The request records that the routes carry, by name; throws std::invalid_argument for two
// records of one name.
std::map<std::string_view, Definition> definitionsOf(const Routes& routes);

}  // namespace velbrook::docs

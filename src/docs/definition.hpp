#pragma once

// A request record as the API document shows it: its name and, per field, the JSON key, the kind
// and the validation rules, read from the record's one declaration.

#include <string>
#include <string_view>
#include <vector>

#include "json/request.hpp"

namespace velbrook::docs {

struct Property {
  std::string_view key;
  json::Kind kind = json::Kind::Text;
  json::Rules rules;
};

struct Definition {
  std::string_view name;
  std::vector<Property> properties;
};

template <class R>
Definition definitionOf() {
  const auto& model = R::model();
  Definition definition{model.name, {}};
  for (const auto& field : model.fields) {
    definition.properties.push_back({field.key, field.kind, field.rules});
  }
  return definition;
}

}  // namespace velbrook::docs

#pragma once

#include <string_view>

namespace velbrook::crypto {

// Whether two secrets are equal, taking the same time wherever they differ (only their lengths
// may show).
bool equalSecrets(std::string_view a, std::string_view b);

}  // namespace velbrook::crypto

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "db/session.hpp"

namespace velbrook::app::blog {

// Makes the live post's category and tag links those the lists name (see db::replaceLinks: no
// list leaves that kind alone, [] removes it); the first failure is returned, a missing post
// included. Not one transaction: category links may be replaced when the tags then fail.
core::Result<void> assignPostRelations(db::Session& session, std::uint64_t postID,
                                       const std::optional<std::vector<std::uint64_t>>& categoryIDs,
                                       const std::optional<std::vector<std::uint64_t>>& tagIDs);

}  // namespace velbrook::app::blog

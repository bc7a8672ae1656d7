/*
 * Replaces a post's links by loading the post first, so that a missing one stops the call before
 * any link is touched, and then handling categories before tags.
 */
#include "app/blog/controllers/post_relations.hpp"

#include "app/blog/models/blog.hpp"
#include "db/link_replacement.hpp"
#include "db/operations.hpp"

namespace velbrook::app::blog {

core::Result<void> assignPostRelations(db::Session& session, std::uint64_t postID,
                                       const std::optional<std::vector<std::uint64_t>>& categoryIDs,
                                       const std::optional<std::vector<std::uint64_t>>& tagIDs) {
  auto post = db::findByID<Post>(session, postID);
  if (!post) return std::unexpected(post.error());
  // Bound by position: Post::relations() must keep categories first and tags second.
  const auto [categories, tags] = Post::relations();
  if (auto linked = db::replaceLinks(session, *post, categories, categoryIDs); !linked) {
    return linked;
  }
  return db::replaceLinks(session, *post, tags, tagIDs);
}

}  // namespace velbrook::app::blog

/*
 * Serves the tag routes through the same resource templates as categories and posts, driven by the
 * kTags constant. Tags declare no relations, links or get answer, so there is no handler for a
 * single tag.
 */
#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/listings.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

namespace velbrook::app::blog {

namespace {

// Answered like categories: a failed lookup ends as the update's 409, a delete never as 500.
constexpr Resource<Tag, UpsertTagRequest> kTags{
    .listing = kTagListing,
    .notFound = {404, "tag not found"},
    .list = {500, "failed to fetch tags"},
    .create = {409, "failed to create tag"},
    .fetch = {409, "failed to update tag"},
    .update = {409, "failed to update tag"},
    .remove = {404, "tag not found"},
    .deleted = "tag deleted",
};

}  // namespace

void ListTags(db::Database& database, web::Context& ctx) {
  listRecords<kTags>(ctx, database);
}
void CreateTag(db::Database& database, web::Context& ctx) {
  createRecord<kTags>(ctx, database);
}
// Takes the same body as CreateTag, so a name of at most 254 is required here too.
void UpdateTag(db::Database& database, web::Context& ctx) {
  updateRecord<kTags>(ctx, database);
}
void DeleteTag(db::Database& database, web::Context& ctx) {
  deleteRecord<kTags>(ctx, database);
}

}  // namespace velbrook::app::blog

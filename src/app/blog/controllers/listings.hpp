/*
 * Declares, as compile-time constants, the sort keys and filters each blog list offers. The
 * resource tables of the handlers take them as their listing, and the members they point to are
 * those of the blog models.
 */
#pragma once

// What the blog's lists accept besides the whole list: read by the handlers and shown in the
// API document.

#include "app/blog/models/blog.hpp"
#include "app/common/listing.hpp"
#include "db/relation.hpp"

namespace velbrook::app::blog {

inline constexpr Listing<Category> kCategoryListing{
    .sortable = {{{"title", &Category::Title}}},
    .filters = {{{.param = "slug",
                  .description = "the category with this slug",
                  .member = &Category::Slug}}},
};

// No filters are declared, so name is the one thing this listing adds.
inline constexpr Listing<Tag> kTagListing{.sortable = {{{"name", &Tag::Name}}}};

// The two link filters go through the relations of Post, not a column of posts. For q, Title and
// Content must remain the pair under the full-text index idx_posts_search, since MySQL matches
// only against an index on exactly those columns.
inline constexpr Listing<Post> kPostListing{
    .sortable = {{{"title", &Post::Title}}},
    .filters = {{
        {.param = "slug", .description = "the post with this slug", .member = &Post::Slug},
        {.param = "category_id",
         .description = "posts in this live category",
         .test = db::Test::LinkedTo,
         .relation = db::relation(&Post::Categories)},
        {.param = "tag_id",
         .description = "posts with this live tag",
         .test = db::Test::LinkedTo,
         .relation = db::relation(&Post::Tags)},
        {.param = "q",
         .description = "words in the title or content (at least 3 characters)",
         .test = db::Test::Matches,
         .index = {&Post::Title, &Post::Content}},
    }},
};

}  // namespace velbrook::app::blog

/*
 * Compares the schema that RunAutoMigrate builds with one written out by hand, then checks that
 * running it again repairs a changed schema and leaves a correct one alone. Small readers query
 * information_schema and turn each row into a line joined with '|', the same form as the expected
 * lists, so a schema check is a comparison of strings. FreshSchema looks at the result of
 * migration alone, while RepairedSchema alters tables first and then calls migrateAgain, which
 * also inspects the log. A change to a declared table needs the matching change in the expected
 * lists here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/statement_log.hpp"
#include "support/captured_stdout.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::startup {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

using Lines = std::vector<std::string>;

// The schema as the server reports it, one line per column, index or key, written out by hand.
// Columns: name|COLUMN_TYPE|IS_NULLABLE|COLUMN_DEFAULT ("-" for SQL NULL)|EXTRA.
Lines withBaseColumns(const Lines& own) {
  // These four come first because columnsOf lists columns by position and the comparison keeps
  // that order. The server reports the text NULL as the default of a nullable column, but SQL
  // NULL, shown as "-", for id, which has no default. An empty EXTRA leaves the line ending in
  // '|'.
  Lines all = {
      "id|bigint(20) unsigned|NO|-|auto_increment",
      "created_at|datetime(3)|YES|NULL|",
      "updated_at|datetime(3)|YES|NULL|",
      "deleted_at|datetime(3)|YES|NULL|",
  };
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// A join table: its two keys, nothing else.
Lines linkColumns(const std::string& own, const std::string& other) {
  // The order of the arguments is the order of the columns in the table: post_categories has
  // post_id first, then category_id. Both are NOT NULL, as columns of a primary key must be.
  return {own + "|bigint(20) unsigned|NO|-|", other + "|bigint(20) unsigned|NO|-|"};
}

// Does two jobs: its keys are the full set of tables the database may hold, and its values are
// their columns in order. Text defaults keep the quotes the server reports, as in 'avif', and
// decimals keep their scale, as in 0.00. The map is built on the first call and shared by later
// ones.
const std::map<std::string, Lines>& expectedColumns() {
  static const std::map<std::string, Lines> tables = {
      {"users", withBaseColumns({
                    "user_name|varchar(255)|YES|NULL|",
                    "email|varchar(255)|NO|-|",
                    "password|varchar(255)|YES|NULL|",
                    "email_verified|tinyint(1)|YES|0|",
                    "email_verify_token|varchar(255)|YES|NULL|",
                    "email_verified_at|datetime(3)|YES|NULL|",
                    "is_admin|tinyint(1)|YES|0|",
                    "tokens_valid_after|datetime(3)|YES|NULL|",
                })},
      {"social_accounts", withBaseColumns({
                              "user_id|bigint(20) unsigned|NO|-|",
                              "provider|varchar(32)|NO|-|",
                              "provider_id|varchar(191)|NO|-|",
                              "email|varchar(255)|YES|NULL|",
                              "name|varchar(255)|YES|NULL|",
                              "avatar_url|varchar(255)|YES|NULL|",
                          })},
      {"profiles", withBaseColumns({
                       "user_id|bigint(20) unsigned|NO|-|",
                       "avatar_url|varchar(255)|YES|NULL|",
                       "first_name|varchar(255)|YES|NULL|",
                       "last_name|varchar(255)|YES|NULL|",
                   })},
      {"password_resets", withBaseColumns({
                              "user_id|bigint(20) unsigned|NO|-|",
                              "token_digest|varchar(64)|NO|-|",
                              "expires_at|datetime(3)|NO|-|",
                          })},
      {"settings", withBaseColumns({
                       "title|varchar(254)|NO|-|",
                       "meta_title|varchar(254)|NO|-|",
                       "meta_description|varchar(254)|NO|-|",
                       "phone|varchar(254)|NO|-|",
                       "url|varchar(254)|NO|-|",
                       "email|varchar(254)|NO|-|",
                       "facebook|varchar(254)|YES|NULL|",
                       "x|varchar(254)|YES|NULL|",
                       "instagram|varchar(254)|YES|NULL|",
                       "whatsapp|varchar(254)|YES|NULL|",
                       "pinterest|varchar(254)|YES|NULL|",
                       "linkedin|varchar(254)|YES|NULL|",
                       "slogan|varchar(254)|YES|NULL|",
                       "address|text|YES|NULL|",
                       "copyright|varchar(254)|YES|NULL|",
                       "map_embed|text|YES|NULL|",
                       "w_logo|text|YES|NULL|",
                       "b_logo|text|YES|NULL|",
                       "is_active|tinyint(1)|YES|0|",
                       "w_width|bigint(20)|YES|0|",
                       "w_height|bigint(20)|YES|0|",
                       "w_quality|bigint(20)|YES|0|",
                       "w_format|varchar(10)|YES|NULL|",
                       "b_width|bigint(20)|YES|0|",
                       "b_height|bigint(20)|YES|0|",
                       "b_quality|bigint(20)|YES|0|",
                       "b_format|varchar(10)|YES|NULL|",
                   })},
      {"heros", withBaseColumns({
                    "color|varchar(32)|NO|-|",
                    "title|varchar(254)|YES|NULL|",
                    "text1|varchar(254)|YES|NULL|",
                    "text2|varchar(254)|YES|NULL|",
                    "text4|varchar(254)|YES|NULL|",
                    "text5|varchar(254)|YES|NULL|",
                    "image|varchar(254)|YES|NULL|",
                    "is_active|tinyint(1)|YES|1|",
                    "width|bigint(20)|YES|0|",
                    "height|bigint(20)|YES|0|",
                    "quality|bigint(20)|YES|0|",
                    "format|varchar(10)|YES|NULL|",
                })},
      {"cors_whitelists", withBaseColumns({
                              "origin|varchar(255)|NO|-|",
                              "description|varchar(255)|YES|NULL|",
                              "is_active|tinyint(1)|YES|1|",
                              "created_by|varchar(255)|YES|NULL|",
                          })},
      {"cors_blacklists", withBaseColumns({
                              "origin|varchar(255)|NO|-|",
                              "reason|varchar(255)|YES|NULL|",
                              "is_active|tinyint(1)|YES|1|",
                              "created_by|varchar(255)|YES|NULL|",
                          })},
      {"rate_limit_settings", withBaseColumns({
                                  "name|varchar(100)|NO|-|",
                                  "description|varchar(255)|YES|NULL|",
                                  "max_requests|bigint(20)|NO|-|",
                                  "window_seconds|bigint(20)|NO|-|",
                                  "is_active|tinyint(1)|YES|1|",
                                  "updated_by|varchar(255)|YES|NULL|",
                              })},
      {"categories", withBaseColumns({
                         "title|varchar(254)|NO|-|",
                         "slug|varchar(254)|NO|-|",
                         "description|longtext|YES|NULL|",
                         "parent_id|bigint(20) unsigned|YES|NULL|",
                     })},
      {"tags", withBaseColumns({"name|varchar(254)|NO|-|"})},
      {"posts", withBaseColumns({
                    "title|varchar(254)|NO|-|",
                    "images|text|NO|-|",
                    "images_mid|text|NO|-|",
                    "images_min|text|NO|-|",
                    "width|bigint(20)|YES|0|",
                    "height|bigint(20)|YES|0|",
                    "quality|bigint(20)|YES|0|",
                    "format|varchar(10)|YES|NULL|",
                    "content|text|YES|NULL|",
                    "slug|varchar(254)|NO|-|",
                })},
      {"comments", withBaseColumns({
                       "user_id|bigint(20) unsigned|YES|NULL|",
                       "post_id|bigint(20) unsigned|YES|NULL|",
                       "body|text|YES|NULL|",
                   })},
      {"category_views", withBaseColumns({
                             "category_id|bigint(20) unsigned|YES|NULL|",
                             "ip_address|varchar(45)|YES|NULL|",
                         })},
      {"post_categories", linkColumns("post_id", "category_id")},
      {"post_tags", linkColumns("post_id", "tag_id")},
      {"product_categories", withBaseColumns({
                                 "title|varchar(254)|NO|-|",
                                 "slug|varchar(254)|NO|-|",
                                 "description|longtext|YES|NULL|",
                                 "keywords|longtext|YES|NULL|",
                                 "parent_id|bigint(20) unsigned|YES|NULL|",
                             })},
      {"product_tags", withBaseColumns({"name|varchar(254)|NO|-|"})},
      {"products", withBaseColumns({
                       "title|varchar(254)|NO|-|",
                       "images|text|NO|-|",
                       "price|decimal(10,2)|YES|0.00|",
                       "width|bigint(20)|YES|0|",
                       "height|bigint(20)|YES|0|",
                       "quality|bigint(20)|YES|0|",
                       "format|varchar(10)|YES|'avif'|",
                       "content|text|YES|NULL|",
                       "slug|varchar(254)|NO|-|",
                   })},
      {"product_comments", withBaseColumns({
                               "user_id|bigint(20) unsigned|YES|NULL|",
                               "product_id|bigint(20) unsigned|YES|NULL|",
                               "body|text|YES|NULL|",
                           })},
      {"product_category_views", withBaseColumns({
                                     "category_id|bigint(20) unsigned|YES|NULL|",
                                     "ip_address|varchar(45)|YES|NULL|",
                                 })},
      {"product_product_categories", linkColumns("product_id", "product_category_id")},
      {"product_product_tags", linkColumns("product_id", "product_tag_id")},
      {"carts", withBaseColumns({"user_id|bigint(20) unsigned|NO|-|"})},
      {"cart_items", withBaseColumns({
                         "cart_id|bigint(20) unsigned|NO|-|",
                         "product_id|bigint(20) unsigned|NO|-|",
                         "quantity|bigint(20)|YES|1|",
                     })},
  };
  return tables;
}

// Indexes: table|index|unique, fulltext or index|columns in order. The server gives a foreign key
// column that no index begins with an index of its own, named after the key.
const Lines& expectedIndexes() {
  // The order of the lines is free, since they are compared as a set. In post_categories the
  // primary key begins with post_id, so only category_id gets an index named after its foreign
  // key; social_accounts needs none because idx_social_accounts_user_id already begins with its
  // key column. Two literals without a comma between them form one line.
  static const Lines indexes = {
      "users|PRIMARY|unique|id",
      "users|idx_users_deleted_at|index|deleted_at",
      "users|idx_users_email|unique|email",
      "users|idx_users_email_verify_token|index|email_verify_token",
      "social_accounts|PRIMARY|unique|id",
      "social_accounts|idx_social_accounts_deleted_at|index|deleted_at",
      "social_accounts|idx_social_accounts_user_id|index|user_id",
      "social_accounts|idx_social_provider_identity|unique|provider,provider_id",
      "profiles|PRIMARY|unique|id",
      "profiles|idx_profiles_deleted_at|index|deleted_at",
      "profiles|idx_profiles_user_id|index|user_id",
      "password_resets|PRIMARY|unique|id",
      "password_resets|idx_password_resets_deleted_at|index|deleted_at",
      "password_resets|idx_password_resets_user|unique|user_id",
      "password_resets|idx_password_resets_token_digest|unique|token_digest",
      "settings|PRIMARY|unique|id",
      "settings|idx_settings_deleted_at|index|deleted_at",
      "heros|PRIMARY|unique|id",
      "heros|idx_heros_deleted_at|index|deleted_at",
      "cors_whitelists|PRIMARY|unique|id",
      "cors_whitelists|idx_cors_whitelists_deleted_at|index|deleted_at",
      "cors_whitelists|idx_cors_whitelists_origin|unique|origin",
      "cors_blacklists|PRIMARY|unique|id",
      "cors_blacklists|idx_cors_blacklists_deleted_at|index|deleted_at",
      "cors_blacklists|idx_cors_blacklists_origin|unique|origin",
      "rate_limit_settings|PRIMARY|unique|id",
      "rate_limit_settings|idx_rate_limit_settings_deleted_at|index|deleted_at",
      "rate_limit_settings|idx_rate_limit_settings_name|unique|name",
      "categories|PRIMARY|unique|id",
      "categories|idx_categories_deleted_at|index|deleted_at",
      "categories|idx_categories_slug|unique|slug",
      "categories|fk_categories_children|index|parent_id",
      "tags|PRIMARY|unique|id",
      "tags|idx_tags_deleted_at|index|deleted_at",
      "posts|PRIMARY|unique|id",
      "posts|idx_posts_deleted_at|index|deleted_at",
      "posts|idx_posts_slug|unique|slug",
      "posts|idx_posts_search|fulltext|title,content",
      "posts|idx_posts_created_at|index|created_at",
      "posts|idx_posts_updated_at|index|updated_at",
      "posts|idx_posts_title|index|title",
      "comments|PRIMARY|unique|id",
      "comments|idx_comments_deleted_at|index|deleted_at",
      "category_views|PRIMARY|unique|id",
      "category_views|idx_category_views_deleted_at|index|deleted_at",
      "post_categories|PRIMARY|unique|post_id,category_id",
      "post_categories|fk_post_categories_category|index|category_id",
      "post_tags|PRIMARY|unique|post_id,tag_id",
      "post_tags|fk_post_tags_tag|index|tag_id",
      "product_categories|PRIMARY|unique|id",
      "product_categories|idx_product_categories_deleted_at|index|deleted_at",
      "product_categories|idx_product_categories_slug|unique|slug",
      "product_categories|fk_product_categories_children|index|parent_id",
      "product_tags|PRIMARY|unique|id",
      "product_tags|idx_product_tags_deleted_at|index|deleted_at",
      "products|PRIMARY|unique|id",
      "products|idx_products_deleted_at|index|deleted_at",
      "products|idx_products_slug|unique|slug",
      "products|idx_products_search|fulltext|title,content",
      "products|idx_products_price|index|price",
      "products|idx_products_created_at|index|created_at",
      "products|idx_products_updated_at|index|updated_at",
      "products|idx_products_title|index|title",
      "product_comments|PRIMARY|unique|id",
      "product_comments|idx_product_comments_deleted_at|index|deleted_at",
      "product_category_views|PRIMARY|unique|id",
      "product_category_views|idx_product_category_views_deleted_at|index|deleted_at",
      "product_product_categories|PRIMARY|unique|product_id,product_category_id",
      "product_product_categories|fk_product_product_categories_product_category|index|"
      "product_category_id",
      "product_product_tags|PRIMARY|unique|product_id,product_tag_id",
      "product_product_tags|fk_product_product_tags_product_tag|index|product_tag_id",
      "carts|PRIMARY|unique|id",
      "carts|idx_carts_deleted_at|index|deleted_at",
      "carts|idx_carts_user_id|index|user_id",
      "cart_items|PRIMARY|unique|id",
      "cart_items|idx_cart_items_deleted_at|index|deleted_at",
      "cart_items|idx_cart_items_cart_id|index|cart_id",
      "cart_items|idx_cart_items_product_id|index|product_id",
  };
  return indexes;
}

// Foreign keys: table|name|column|referenced table|referenced column|on delete|on update.
const Lines& expectedForeignKeys() {
  // RESTRICT on both sides is the rule except for fk_cart_items_product, where removing a
  // product's row removes its cart items too. Soft deletion is an update of the row and sets off
  // no such cascade. A key on a long line is split over two literals that join into one, so a
  // comma in between would make two wrong entries.
  static const Lines keys = {
      "social_accounts|fk_users_social_accounts|user_id|users|id|RESTRICT|RESTRICT",
      "profiles|fk_users_profile|user_id|users|id|RESTRICT|RESTRICT",
      "password_resets|fk_users_password_resets|user_id|users|id|RESTRICT|RESTRICT",
      "categories|fk_categories_children|parent_id|categories|id|RESTRICT|RESTRICT",
      "post_categories|fk_post_categories_post|post_id|posts|id|RESTRICT|RESTRICT",
      "post_categories|fk_post_categories_category|category_id|categories|id|RESTRICT|RESTRICT",
      "post_tags|fk_post_tags_post|post_id|posts|id|RESTRICT|RESTRICT",
      "post_tags|fk_post_tags_tag|tag_id|tags|id|RESTRICT|RESTRICT",
      "product_categories|fk_product_categories_children|parent_id|product_categories|id|"
      "RESTRICT|RESTRICT",
      "product_product_categories|fk_product_product_categories_product|product_id|products|id|"
      "RESTRICT|RESTRICT",
      "product_product_categories|fk_product_product_categories_product_category|"
      "product_category_id|product_categories|id|RESTRICT|RESTRICT",
      "product_product_tags|fk_product_product_tags_product|product_id|products|id|RESTRICT|"
      "RESTRICT",
      "product_product_tags|fk_product_product_tags_product_tag|product_tag_id|product_tags|id|"
      "RESTRICT|RESTRICT",
      "cart_items|fk_carts_items|cart_id|carts|id|RESTRICT|RESTRICT",
      "cart_items|fk_cart_items_product|product_id|products|id|CASCADE|CASCADE",
  };
  return keys;
}

// Keeps SQL NULL apart from the text NULL, which the server uses for a default, and from an empty
// string, which stays empty.
std::string text(const db::Value& value) {
  return db::isNull(value) ? "-" : db::asText(value);
}

// Joins the values of one row, so that red and kept give "red|kept". The separator is added once
// the line holds text, so the first selected column must not be empty; later ones may be, as EXTRA
// often is.
std::string joined(const db::Row& row) {
  std::string line;
  for (const db::Value& value : row) {
    if (!line.empty()) line += '|';
    line += text(value);
  }
  return line;
}

// Runs a query and gives one line per row, in the order the server returns them. A failed query is
// recorded as a test failure and gives an empty list, so callers need no check of their own.
Lines lines(const std::string& sql, const db::Params& params = {}) {
  auto rows = MigratedDatabase::db().query(sql, params);
  EXPECT_TRUE(rows) << rows.error().message;
  Lines out;
  if (rows) {
    for (const db::Row& row : *rows)
      out.push_back(joined(row));
  }
  return out;
}

// DATABASE() limits the answer to the schema this connection uses; without it the tables of other
// databases on the server would be listed too.
Lines tableNames() {
  return lines(
      "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
      "ORDER BY TABLE_NAME");
}

// Sorting by ORDINAL_POSITION lets the tests check where a column stands and not just that it
// exists. An unknown table gives an empty list, not an error.
Lines columnsOf(const std::string& table) {
  return lines(
      "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA "
      "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
      "ORDER BY ORDINAL_POSITION",
      {table});
}

// The '|' after the name makes the match exact: "email" must not find the line of
// "email_verified". An absent column gives "(missing)", which no real line equals, so a test can
// expect the absence as well.
std::string columnOf(const std::string& table, const std::string& column) {
  for (const std::string& line : columnsOf(table)) {
    if (line.starts_with(column + "|")) return line;
  }
  return "(missing)";
}

// The server has one row per column of an index, so the rows are grouped and the names joined by
// their place in the index: idx_social_provider_identity becomes "provider,provider_id". A
// full-text index is not unique, which is why its type is asked for only after NON_UNIQUE. No
// order is requested, so the result must be compared as a set.
Lines indexes() {
  return lines(
      "SELECT TABLE_NAME, INDEX_NAME, "
      "IF(NON_UNIQUE = 0, 'unique', IF(INDEX_TYPE = 'FULLTEXT', 'fulltext', 'index')), "
      "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR ',') "
      "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
      "GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE, INDEX_TYPE");
}

// The column and its target come from one view and the delete and update rules from the other,
// matched by schema, constraint and table. Primary and unique keys also appear in
// KEY_COLUMN_USAGE; they reference no table, and the last condition drops them.
Lines foreignKeys() {
  return lines(
      "SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, "
      "k.REFERENCED_COLUMN_NAME, r.DELETE_RULE, r.UPDATE_RULE "
      "FROM information_schema.KEY_COLUMN_USAGE k JOIN information_schema.REFERENTIAL_CONSTRAINTS "
      "r "
      "ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
      "AND r.TABLE_NAME = k.TABLE_NAME "
      "WHERE k.TABLE_SCHEMA = DATABASE() AND k.REFERENCED_TABLE_NAME IS NOT NULL");
}

// The second column of the reply holds the statement. A table name can't be bound as a parameter,
// so it is put into the text. A table whose statement could not be read is left out of the map,
// which the caller can notice by the map's size.
std::map<std::string, std::string> showCreateTables() {
  std::map<std::string, std::string> all;
  for (const std::string& table : tableNames()) {
    auto rows = MigratedDatabase::db().query("SHOW CREATE TABLE `" + table + "`");
    EXPECT_TRUE(rows && rows->size() == 1) << table;
    if (rows && rows->size() == 1) all[table] = db::asText(rows->front()[1]);
  }
  return all;
}

// DDL statements run so far on the connection (the suite's statements all run on one, since
// they run one after another).
std::int64_t schemaChanges() {
  // These session counters include the DDL of earlier migrations on the connection, so a single
  // value says little: compare one taken before a step with one taken after it. A failed read
  // gives -1.
  auto rows = MigratedDatabase::db().query(
      "SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME IN "
      "('COM_ALTER_TABLE', 'COM_CREATE_TABLE', 'COM_CREATE_INDEX')");
  EXPECT_TRUE(rows && rows->size() == 1);
  return rows && rows->size() == 1 ? db::asSigned(rows->front()[0]) : -1;
}

// No migration statement failed. A busy machine may make one slow, which the log notes too;
// that is not a fault of the migration.
core::Result<void> migrateAgain() {
  ::testing::internal::CaptureStdout();
  // Output is captured just around this call, so what the migration prints is all that the loop
  // below has to judge. An empty log skips the loop.
  auto migrated = RunAutoMigrate(MigratedDatabase::db(), MigratedDatabase::db().dialect());
  std::string log = test::capturedStdout();
  std::size_t start = 0;
  while (start < log.size()) {
    // An entry begins with "\r\n", so the search starts two characters further on; from start
    // itself it would find the same entry again and never advance. The last entry has no successor
    // and runs to the end of the log.
    std::size_t next = log.find("\r\n", start + 2);
    if (next == std::string::npos) next = log.size();
    std::string entry = log.substr(start, next - start);
    // The heading is the entry's first line of text. The search starts at 2 because the '\n' of
    // the leading "\r\n" is at position 1; when no further '\n' follows, the whole entry is taken.
    std::string heading = entry.substr(0, entry.find('\n', 2));
    // Whatever is printed without the slow-statement text counts as a failed statement. The check
    // doesn't end the function, so the caller still gets the migration's own result.
    EXPECT_THAT(heading, ::testing::HasSubstr(db::kSlowStatementText))
        << "a migration statement failed:" << entry;
    start = next;
  }
  return migrated;
}

// Migration handles tables() one by one, so this is the order in which an empty database gets
// its tables.
TEST(CreationOrder, EachTableComesAfterTheTablesItReferences) {
  // A join table stands after both of its sides: product_product_categories follows
  // product_categories and products. When adding a table, place it after those its foreign keys
  // name, or creating the key would fail on an empty database. The test reads tables() alone and
  // needs no connection.
  const Lines order = {
      "users",
      "social_accounts",
      "profiles",
      "password_resets",
      "settings",
      "heros",
      "cors_whitelists",
      "cors_blacklists",
      "rate_limit_settings",
      "product_categories",
      "products",
      "product_product_categories",
      "product_tags",
      "product_product_tags",
      "product_category_views",
      "product_comments",
      "carts",
      "cart_items",
      "categories",
      "posts",
      "post_categories",
      "tags",
      "post_tags",
      "category_views",
      "comments",
  };
  Lines names;
  for (const db::TableSpec& table : tables())
    names.emplace_back(table.name);
  EXPECT_THAT(names, ElementsAreArray(order));
}

// Its tests alter nothing by hand, so they see the schema just as migration makes it.
class FreshSchema : public MigratedDatabase {};

TEST_F(FreshSchema, HasTheTablesWithTheirColumnsIndexesAndKeys) {
  Lines names;
  for (const auto& [table, columns] : expectedColumns())
    names.push_back(table);
  // Compared as a whole set, so a table that is absent here fails the test as surely as one that
  // was not created.
  EXPECT_THAT(tableNames(), UnorderedElementsAreArray(names));
  for (const auto& [table, columns] : expectedColumns()) {
    SCOPED_TRACE(table);
    // Unlike the indexes and keys below, columns must match in order too.
    EXPECT_THAT(columnsOf(table), ElementsAreArray(columns));
  }
  EXPECT_THAT(indexes(), UnorderedElementsAreArray(expectedIndexes()));
  EXPECT_THAT(foreignKeys(), UnorderedElementsAreArray(expectedForeignKeys()));
}

TEST_F(FreshSchema, SecondMigrationChangesNothing) {
  auto before = showCreateTables();
  // A table that could not be read is absent from the map; without this check two equally
  // incomplete maps could pass as equal.
  ASSERT_EQ(before.size(), expectedColumns().size());
  std::int64_t changes = schemaChanges();
  // Taken after the readers above because they run statements of their own, which would otherwise
  // count as the migration's.
  std::uint64_t statements = MigratedDatabase::db().statementCount();
  auto migrated = migrateAgain();
  ASSERT_TRUE(migrated) << migrated.error().message;
  // Must stay ahead of the next two checks, whose queries would raise the count beyond the three
  // that the migration needs.
  EXPECT_EQ(MigratedDatabase::db().statementCount() - statements, 3u)
      << "the schema is read in one statement each for columns, indexes and foreign keys";
  EXPECT_EQ(schemaChanges(), changes) << "the second migration ran DDL statements";
  EXPECT_EQ(showCreateTables(), before);
}

// Each test changes its own table by hand, then migrates.
class RepairedSchema : public MigratedDatabase {
 protected:
  // Runs a statement that must succeed; some tests pass INSERT or DELETE as well. A failed
  // assertion leaves only this function, so the test that called it goes on.
  static void alter(const std::string& sql) {
    auto done = MigratedDatabase::db().exec(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
  }
};

TEST_F(RepairedSchema, KeepsAColumnNoRecordDeclares) {
  alter("ALTER TABLE heros ADD COLUMN note varchar(20) NOT NULL DEFAULT 'kept'");
  // The insert names just color, so note takes its default. The row is there to show that the
  // column's data survives, not only its definition.
  ASSERT_TRUE(MigratedDatabase::db().exec("INSERT INTO heros (color) VALUES ('red')"));
  auto migrated = migrateAgain();
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_EQ(columnOf("heros", "note"), "note|varchar(20)|NO|'kept'|");
  EXPECT_EQ(lines("SELECT color, note FROM heros"), Lines{"red|kept"});
}

TEST_F(RepairedSchema, BringsChangedColumnsBackToTheirDeclaration) {
  struct Change {
    const char* table;
    const char* column;
    const char* alter;
  };
  // Each entry alters one aspect of a column: length, default value, integer type, an added
  // default, time precision, nullability and a dropped default. They all go into one table, and a
  // single migration has to restore the seven of them.
  const Change changes[] = {
      {"settings", "w_format", "MODIFY w_format varchar(20) NULL"},
      {"settings", "is_active", "MODIFY is_active tinyint(1) NULL DEFAULT 1"},
      {"settings", "w_width", "MODIFY w_width int NULL DEFAULT 0"},
      {"settings", "title", "MODIFY title varchar(254) NOT NULL DEFAULT 'untitled'"},
      {"settings", "created_at", "MODIFY created_at datetime NULL"},
      {"settings", "slogan", "MODIFY slogan varchar(254) NOT NULL"},
      {"settings", "w_quality", "MODIFY w_quality bigint NULL"},
  };
  // The lines to return to are read from the migrated table before it is altered, one per change
  // and in the same order, so that declared[i] belongs to changes[i].
  Lines declared;
  for (const Change& change : changes)
    declared.push_back(columnOf(change.table, change.column));
  for (const Change& change : changes) {
    alter(std::string("ALTER TABLE ") + change.table + " " + change.alter);
  }
  auto migrated = migrateAgain();
  ASSERT_TRUE(migrated) << migrated.error().message;
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    EXPECT_EQ(columnOf(changes[i].table, changes[i].column), declared[i]);
  }
}

TEST_F(RepairedSchema, LeavesANullableColumnNullableWhenDeclaredNotNull) {
  // Migration loosens a column but doesn't tighten it: slogan, declared nullable, loses its NOT
  // NULL in the test above, while max_requests, declared NOT NULL, stays nullable here. The
  // expected line therefore differs from the one in expectedColumns.
  alter("ALTER TABLE rate_limit_settings MODIFY max_requests bigint NULL");
  auto migrated = migrateAgain();
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_EQ(columnOf("rate_limit_settings", "max_requests"), "max_requests|bigint(20)|YES|NULL|");
}

TEST_F(RepairedSchema, AddsMissingColumnsIndexesAndKeys) {
  // The key has to go before idx_social_accounts_user_id, because the server refuses to drop an
  // index that a foreign key still needs.
  alter("ALTER TABLE social_accounts DROP FOREIGN KEY fk_users_social_accounts");
  alter("ALTER TABLE social_accounts DROP INDEX idx_social_provider_identity");
  alter("ALTER TABLE social_accounts DROP INDEX idx_social_accounts_user_id");
  // name and avatar_url are the last two columns, so adding them back at the end in declared order
  // restores their positions. A column dropped from the middle would return in another place and
  // fail the ordered comparison.
  alter("ALTER TABLE social_accounts DROP COLUMN avatar_url");
  alter("ALTER TABLE social_accounts DROP COLUMN name");
  // This is the key with CASCADE rules, so the comparison at the end also shows that it comes back
  // with them and not with RESTRICT.
  alter("ALTER TABLE cart_items DROP FOREIGN KEY fk_cart_items_product");
  alter("ALTER TABLE post_tags DROP FOREIGN KEY fk_post_tags_tag");
  auto migrated = migrateAgain();
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_THAT(columnsOf("social_accounts"),
              ElementsAreArray(expectedColumns().at("social_accounts")));
  // Only the lines of social_accounts are compared, since the other tables lost no index; the '|'
  // ends the table name, so no longer name can match.
  Lines wanted;
  for (const std::string& line : expectedIndexes()) {
    if (line.starts_with("social_accounts|")) wanted.push_back(line);
  }
  Lines found;
  for (const std::string& line : indexes()) {
    if (line.starts_with("social_accounts|")) found.push_back(line);
  }
  EXPECT_THAT(found, UnorderedElementsAreArray(wanted));
  // Covers the keys of every table, including the two dropped from cart_items and post_tags.
  EXPECT_THAT(foreignKeys(), UnorderedElementsAreArray(expectedForeignKeys()));
}

TEST_F(RepairedSchema, StopsAtTheFirstFailingStatement) {
  // Duplicate origins make the unique index impossible to build; the table after it in the
  // migration order is left as it is.
  alter("ALTER TABLE cors_blacklists DROP INDEX idx_cors_blacklists_origin");
  // The two equal origins can be inserted only because the unique index was dropped first.
  alter("INSERT INTO cors_blacklists (origin) VALUES ('https://a.example'), ('https://a.example')");
  // rate_limit_settings comes right after cors_blacklists in tables(), so its lost column shows
  // whether migration went on after the failure.
  alter("ALTER TABLE rate_limit_settings DROP COLUMN updated_by");
  ::testing::internal::CaptureStdout();
  // Called directly because migrateAgain would report the failed statement, which is expected
  // here, as a test failure.
  auto migrated = RunAutoMigrate(MigratedDatabase::db(), MigratedDatabase::db().dialect());
  std::string log = test::capturedStdout();
  ASSERT_FALSE(migrated);
  // The migration puts its own prefix before the server's message. Only the beginning is compared,
  // as the server goes on to name the index.
  EXPECT_THAT(migrated.error().message,
              ::testing::StartsWith("auto-migrate failed: Duplicate entry 'https://a.example'"));
  EXPECT_THAT(log, ::testing::HasSubstr("CREATE UNIQUE INDEX `idx_cors_blacklists_origin`"));
  // Still absent, so no table after the failing one was handled.
  EXPECT_EQ(columnOf("rate_limit_settings", "updated_by"), "(missing)");

  // The rows are really deleted: soft-deleted duplicates would remain in the table and block the
  // unique index just the same.
  alter("DELETE FROM cors_blacklists");
  // With the duplicates gone, the next run gets past the index and reaches the table it had not
  // handled, so a migration that stopped halfway can simply be run again.
  auto repaired = migrateAgain();
  ASSERT_TRUE(repaired) << repaired.error().message;
  EXPECT_EQ(columnOf("rate_limit_settings", "updated_by"), "updated_by|varchar(255)|YES|NULL|");
}

}  // namespace
}  // namespace velbrook::startup

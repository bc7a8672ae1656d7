/*
 * Brings the tables of the current database up to their declared specs. It reads the existing
 * schema once, then creates each absent table whole, or adds and modifies columns of a present one
 * before adding the indexes and foreign keys whose names it lacks. Nothing is dropped, so whatever
 * the specs don't mention stays. The first failing statement ends the run and leaves earlier
 * changes in place; a later run compares afresh and continues from there. Tables are handled in
 * the order given, so with foreign key checks on, a referenced table must come before those that
 * refer to it.
 */
#include "db/migrate.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"
#include "db/schema_compare.hpp"
#include "db/sql.hpp"

namespace velbrook::db {

namespace {

struct ExistingColumn {
  std::string name;
  std::string type;
  bool nullable = true;
  // Unset when COLUMN_DEFAULT is NULL, which keeps that case apart from a default of empty text.
  std::optional<std::string> defaultValue;
};

// Keeps the given order, which matters for a key over several columns: it decides which leading
// columns a lookup can use.
std::string quotedList(const std::vector<std::string_view>& names) {
  std::string list;
  for (std::string_view name : names) {
    if (!list.empty()) list += ',';
    list += quoteIdentifier(name);
  }
  return list;
}

// `nullable` is passed separately from the spec because alterColumns may have to keep a column
// more permissive than declared. An auto-increment "bigint unsigned" that is not nullable gives
// the quoted name followed by "bigint unsigned NOT NULL AUTO_INCREMENT".
std::string columnDefinition(const ColumnSpec& column, const Dialect& dialect, bool nullable) {
  std::string text = quoteIdentifier(column.name);
  text.append(" ").append(dialect.columnType(column.type));
  text.append(nullable ? " NULL" : " NOT NULL");
  if (column.autoIncrement) text += " AUTO_INCREMENT";
  // The default is inserted as SQL text, so a string default must bring its own quotes; an empty
  // one means no DEFAULT clause.
  if (!column.defaultValue.empty()) text.append(" DEFAULT ").append(column.defaultValue);
  return text;
}

// `unique` wins when both flags are set. The trailing space is part of the keyword, as callers
// append the index name directly.
std::string_view indexKeyword(const IndexSpec& index) {
  if (index.unique) return "UNIQUE INDEX ";
  return index.fullText ? "FULLTEXT INDEX " : "INDEX ";
}

std::string indexDefinition(const IndexSpec& index) {
  return std::string(indexKeyword(index)) + quoteIdentifier(index.name) + " (" +
         quotedList(index.columns) + ")";
}

std::string foreignKeyDefinition(const ForeignKeySpec& key) {
  std::string text = "CONSTRAINT " + quoteIdentifier(key.name) + " FOREIGN KEY (" +
                     quoteIdentifier(key.column) + ") REFERENCES " + quoteIdentifier(key.refTable) +
                     "(" + quoteIdentifier(key.refColumn) + ")";
  // Without a clause the server applies its default, which refuses to delete or change a
  // referenced row.
  if (!key.onDelete.empty()) text.append(" ON DELETE ").append(key.onDelete);
  if (!key.onUpdate.empty()) text.append(" ON UPDATE ").append(key.onUpdate);
  return text;
}

// Keys go into the same statement as the columns because the server rejects an AUTO_INCREMENT
// column that is not part of a key.
std::string createTable(const TableSpec& table, const Dialect& dialect) {
  std::string sql = "CREATE TABLE " + quoteIdentifier(table.name) + " (";
  bool firstColumn = true;
  for (const ColumnSpec& column : table.columns) {
    if (!firstColumn) sql += ',';
    firstColumn = false;
    sql += columnDefinition(column, dialect, column.nullable);
  }
  // From here on each part brings its own leading comma, so the table must declare at least one
  // column.
  if (!table.primaryKey.empty()) {
    sql.append(",PRIMARY KEY (").append(quotedList(table.primaryKey)).append(")");
  }
  for (const IndexSpec& index : table.indexes)
    sql.append(",").append(indexDefinition(index));
  for (const ForeignKeySpec& key : table.foreignKeys)
    sql.append(",").append(foreignKeyDefinition(key));
  sql += ")";
  return sql;
}

// What the database holds already, by table name.
struct ExistingTable {
  std::vector<ExistingColumn> columns;
  std::vector<std::string> indexes;
  std::vector<std::string> foreignKeys;
};
using ExistingSchema = std::unordered_map<std::string, ExistingTable>;

// The whole schema in three statements, read before any change, rather than three lookups per
// table: fewer round trips, and fewer information_schema statements, which have now and then
// crashed MariaDB 10.11 (in ha_maria::drop_table, freeing the statement's temporary table).
core::Result<ExistingSchema> existingSchema(Session& session) {
  ExistingSchema schema;
  auto columns = session.query(
      "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT FROM "
      "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
      "ORDER BY TABLE_NAME, ORDINAL_POSITION");
  if (!columns) return std::unexpected(columns.error());
  for (const Row& row : *columns) {
    ExistingColumn column{asText(row[1]), asText(row[2]), asText(row[3]) == "YES", std::nullopt};
    if (!isNull(row[4])) column.defaultValue = asText(row[4]);
    schema[asText(row[0])].columns.push_back(std::move(column));
  }
  // Indexes and foreign keys: statements answering (table, name) rows, and where the names go.
  const std::pair<std::string_view, std::vector<std::string> ExistingTable::*> nameLists[] = {
      {"SELECT DISTINCT TABLE_NAME, INDEX_NAME FROM information_schema.STATISTICS "
       "WHERE TABLE_SCHEMA = DATABASE()",
       &ExistingTable::indexes},
      {"SELECT TABLE_NAME, CONSTRAINT_NAME FROM information_schema.TABLE_CONSTRAINTS "
       "WHERE TABLE_SCHEMA = DATABASE() AND CONSTRAINT_TYPE = 'FOREIGN KEY'",
       &ExistingTable::foreignKeys},
  };
  // The member pointer in each pair selects the list to fill. STATISTICS has one row per indexed
  // column, so without DISTINCT an index over two columns would be listed twice.
  for (const auto& [sql, list] : nameLists) {
    auto rows = session.query(sql);
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      (schema[asText(row[0])].*list).push_back(asText(row[1]));
  }
  return schema;
}

// Ignores case as the server does for index names; otherwise a name differing only in case would
// seem absent and creating it would fail as a duplicate.
bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& existing : names) {
    if (core::equalsIgnoreCase(existing, name)) return true;
  }
  return false;
}

// The declared type passes through the dialect first: on a server without fractions "datetime(3)"
// is compared as "datetime", so it does not look changed on each run. Nullability counts one way
// only: a column declared NOT NULL that now accepts NULL is not by itself a difference.
// Auto-increment is not compared.
bool differs(const ColumnSpec& column, const ExistingColumn& existing, const Dialect& dialect) {
  return canonicalType(dialect.columnType(column.type)) != canonicalType(existing.type) ||
         !sameDefault(column.defaultValue, existing.defaultValue) ||
         (column.nullable && !existing.nullable);
}

core::Result<void> run(Session& session, const std::string& sql) {
  auto done = session.exec(sql);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Sends one ALTER TABLE per column that is absent or differs, so a failure leaves the columns
// before it changed. MODIFY COLUMN replaces the whole definition, which is why the complete text
// is sent even if only the default differs.
core::Result<void> alterColumns(Session& session, const TableSpec& table,
                                const std::vector<ExistingColumn>& existing,
                                const Dialect& dialect) {
  std::string alter = "ALTER TABLE " + quoteIdentifier(table.name);
  for (const ColumnSpec& column : table.columns) {
    const ExistingColumn* found = nullptr;
    for (const ExistingColumn& candidate : existing) {
      if (core::equalsIgnoreCase(candidate.name, column.name)) found = &candidate;
    }
    // Starts out as success, so a column that already matches passes the check below without a
    // statement.
    core::Result<void> done;
    if (!found) {
      done =
          run(session, alter + " ADD COLUMN " + columnDefinition(column, dialect, column.nullable));
    } else if (differs(column, *found, dialect)) {
      // A column that accepts NULL keeps accepting it: only the reverse is a declared change.
      done =
          run(session, alter + " MODIFY COLUMN " +
                           columnDefinition(column, dialect, column.nullable || found->nullable));
    }
    if (!done) return done;
  }
  return {};
}

core::Result<void> addIndexesAndKeys(Session& session, const TableSpec& table,
                                     const ExistingTable& existing) {
  // Only names are compared: an index that exists under the declared name is left as it is,
  // whatever its columns.
  for (const IndexSpec& index : table.indexes) {
    if (contains(existing.indexes, index.name)) continue;
    std::string sql = "CREATE " + std::string(indexKeyword(index)) + quoteIdentifier(index.name) +
                      " ON " + quoteIdentifier(table.name) + " (" + quotedList(index.columns) + ")";
    if (auto done = run(session, sql); !done) return done;
  }
  // Keys follow the indexes so that the server can use a declared index on the column instead of
  // creating its own.
  for (const ForeignKeySpec& key : table.foreignKeys) {
    if (contains(existing.foreignKeys, key.name)) continue;
    std::string sql =
        "ALTER TABLE " + quoteIdentifier(table.name) + " ADD " + foreignKeyDefinition(key);
    if (auto done = run(session, sql); !done) return done;
  }
  return {};
}

core::Result<void> migrateTable(Session& session, const TableSpec& table,
                                const ExistingSchema& schema, const Dialect& dialect) {
  auto existing = schema.find(std::string(table.name));
  // Index or key rows can create an entry too, so one without columns counts as an absent table.
  if (existing == schema.end() || existing->second.columns.empty()) {
    return run(session, createTable(table, dialect));
  }
  // Columns come first because a new index or key may cover a column added here.
  if (auto done = alterColumns(session, table, existing->second.columns, dialect); !done) {
    return done;
  }
  return addIndexesAndKeys(session, table, existing->second);
}

}  // namespace

core::Result<void> migrate(Session& session, const std::vector<TableSpec>& tables,
                           const Dialect& dialect) {
  // Changes made below do not show in this snapshot, so each table should be listed once: an
  // absent one listed twice would be created twice, and the second CREATE TABLE would fail.
  auto schema = existingSchema(session);
  if (!schema) return std::unexpected(schema.error());
  for (const TableSpec& table : tables) {
    if (auto done = migrateTable(session, table, *schema, dialect); !done) return done;
  }
  return {};
}

}  // namespace velbrook::db

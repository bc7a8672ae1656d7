#pragma once

// The handlers of a stored resource over the common operations: list, get, create, update and
// delete, each answering as the resource declares once. A resource is a constant, and each
// operation names it as a template argument, so an operation whose answers the resource does not
// declare refuses to compile. An area's handler is then one line:
//
//   void UpdateHero(db::Database& database, web::Context& ctx) {
//     app::updateRecord<kHeroes>(ctx, database);
//   }

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/common/failure.hpp"
#include "app/common/listing.hpp"
#include "app/common/path_id.hpp"
#include "core/error.hpp"
#include "db/link_replacement.hpp"
#include "db/live_relations.hpp"
#include "db/operations.hpp"
#include "db/page.hpp"
#include "db/relation.hpp"
#include "db/relation_loading.hpp"
#include "json/answer.hpp"
#include "json/apply.hpp"
#include "json/bind.hpp"
#include "json/record.hpp"
#include "web/context.hpp"

namespace velbrook::app {

// Relations by path (db::relation); unused places stay empty.
using Relations = std::array<db::RelationPath, 2>;

// A many-to-many relation of the stored record whose links are those the request's id list
// names, when it names them.
template <class R>
struct Link {
  db::RelationPath relation{};
  std::optional<std::vector<std::uint64_t>> R::*ids = nullptr;
};

// A stored record T written through request record R, with the answers of each step. An answer
// left out is not declared: the operations that need it do not compile.
template <class T, class R>
struct Resource {
  using Record = T;
  using Request = R;

  // The path parameter holding the record id.
  std::string_view idParam = "id";
  // Relations loaded on every record answered (list, get, and after a write).
  Relations relations{};
  // Further relations loaded on the list alone (a category's children).
  Relations listRelations{};
  // What the list accepts besides answering the whole table (paging, sort, filters).
  Listing<T> listing{};
  // No live row with the id: lookups, updates and deletes.
  Answer notFound{};
  Answer list{};    // reading the list failed
  Answer get{};     // reading one record failed
  Answer create{};  // the insert failed
  Answer fetch{};   // reading the record to update failed
  Answer update{};  // the update failed
  // Reading the updated record again failed; none: the record is answered as written.
  std::optional<Answer> refetch{};
  Answer remove{};             // the soft delete failed
  std::string_view deleted{};  // the message of a delete
  // Links made after an insert or update; the record is then read back with its relations.
  std::array<Link<R>, 2> links{};
  Answer linksFailed{};

  constexpr bool hasLinks() const { return !links[0].relation.empty(); }
};

template <class T>
void respondRecord(web::Context& ctx, int status, const T& record) {
  json::respond(ctx, status, [&](json::Writer& w) { json::writeRecord(w, record); });
}

namespace detail {

template <const auto& resource>
using RecordOf = typename std::remove_cvref_t<decltype(resource)>::Record;
template <const auto& resource>
using RequestOf = typename std::remove_cvref_t<decltype(resource)>::Request;

// The relation paths of `relations` that are in use.
inline std::vector<std::string_view> pathsOf(const Relations& relations) {
  std::vector<std::string_view> paths;
  for (const db::RelationPath& path : relations) {
    if (!path.empty()) paths.push_back(path.text());
  }
  return paths;
}

// `found` (records of T) with the resource's relations loaded; the first failure replaces it.
template <const auto& resource, class Found>
Found withRelations(db::Session& session, Found found) {
  if constexpr (db::HasRelations<RecordOf<resource>>) {
    for (const db::RelationPath& path : resource.relations) {
      if (!found) break;
      if (path.empty()) continue;
      if (auto loaded = db::loadRelation(session, *found, path.text()); !loaded) {
        return std::unexpected(loaded.error());
      }
    }
  }
  return found;
}

template <const auto& resource>
core::Result<RecordOf<resource>> readOne(db::Session& session, std::uint64_t id) {
  return withRelations<resource>(session, db::findByID<RecordOf<resource>>(session, id));
}

// The record's links become those the request names, on the live record read again.
template <const auto& resource>
core::Result<void> link(db::Session& session, std::uint64_t id,
                        const RequestOf<resource>& request) {
  auto stored = db::findByID<RecordOf<resource>>(session, id);
  if (!stored) return std::unexpected(stored.error());
  for (const auto& link : resource.links) {
    if (link.relation.empty()) continue;
    if (auto linked = db::replaceLinks(session, *stored, link.relation, request.*link.ids);
        !linked) {
      return linked;
    }
  }
  return {};
}

template <const auto& resource>
consteval bool declaresWrites() {
  return !resource.hasLinks() || resource.linksFailed.declared();
}

}  // namespace detail

namespace detail {

template <const auto& resource>
std::vector<std::string_view> listedRelations() {
  std::vector<std::string_view> names = pathsOf(resource.relations);
  for (std::string_view path : pathsOf(resource.listRelations))
    names.push_back(path);
  return names;
}

// 200 with one page: its rows (one statement), how many rows match (one more), and each
// relation for the page's rows alone (one statement each), whatever the page's depth.
template <const auto& resource>
void listPage(web::Context& ctx, db::Session& session,
              const PageRequest<RecordOf<resource>>& page) {
  using T = RecordOf<resource>;
  auto rows = db::readPage(session, page.query);
  if (!rows) return respondFailure(ctx, rows.error(), resource.list);
  const bool more = rows->size() > page.query.limit;
  if (more) rows->pop_back();
  auto total = db::countMatching(session, page.query.conditions);
  if (!total) return respondFailure(ctx, total.error(), resource.list);
  if constexpr (db::HasRelations<T>) {
    for (std::string_view path : listedRelations<resource>()) {
      if (auto loaded = db::loadRelation(session, *rows, path); !loaded) {
        return respondFailure(ctx, loaded.error(), resource.list);
      }
    }
  }
  json::respond(ctx, 200, [&](json::Writer& w) {
    w.beginArray();
    for (const T& record : *rows)
      json::writeRecord(w, record);
    w.endArray();
  });
  ctx.setHeader(kTotalCountHeader, std::to_string(*total));
  std::optional<std::uint64_t> lastID;
  if (!rows->empty()) lastID = rows->back().ID;
  ctx.setHeader(kLinkHeader,
                pageLinks(ctx, page.query.limit, page.byOffset, page.query.offset, lastID, more));
}

}  // namespace detail

// 200 with every live record, newest first. The relations are read first, one statement each
// for the whole list, then the records are written into the answer as their rows arrive, so a
// long list is never held whole. With paging, sort or filter parameters, one page of the
// matching records instead (see listing.hpp); an invalid parameter answers 400.
template <const auto& resource>
void listRecords(web::Context& ctx, db::Session& session) {
  static_assert(resource.list.declared(), "a listed resource declares its list answer");
  using T = detail::RecordOf<resource>;
  auto page = readPageRequest(ctx, resource.listing);
  if (!page) return json::respondError(ctx, 400, page.error().message);
  if (*page) return detail::listPage<resource>(ctx, session, **page);
  std::vector<std::string_view> names = detail::listedRelations<resource>();
  auto relations = db::LiveRelations<T>::load(session, names);
  if (!relations) return respondFailure(ctx, relations.error(), resource.list);
  core::Result<std::int64_t> rows;
  // A list's answer is usually about as long as its last one: room for that and an eighth more.
  static std::atomic<std::size_t> lastSize{0};
  const std::size_t last = lastSize.load(std::memory_order_relaxed);
  json::respond(
      ctx, 200,
      [&](json::Writer& w) {
        w.beginArray();
        rows = db::eachLive<T>(session, [&](T&& record) {
          relations->attach(record);
          json::writeRecord(w, record);
        });
        w.endArray();
      },
      last + last / 8);
  // Replaces whatever part of the list was already written.
  if (!rows) return respondFailure(ctx, rows.error(), resource.list);
  lastSize.store(ctx.responseBody().size(), std::memory_order_relaxed);
}

// 200 with the live record of the path id.
template <const auto& resource>
void getRecord(web::Context& ctx, db::Session& session) {
  static_assert(resource.get.declared() && resource.notFound.declared(),
                "a resource read by id declares its get and not-found answers");
  auto id = readPathID(ctx, resource.idParam);
  if (!id) return;
  auto record = detail::readOne<resource>(session, *id);
  if (!record) return respondFailure(ctx, record.error(), resource.get, resource.notFound);
  respondRecord(ctx, 200, *record);
}

// 201 with the record inserted from an accepted request (read back with its relations when the
// resource has links).
template <const auto& resource>
void createFrom(web::Context& ctx, db::Session& session,
                const detail::RequestOf<resource>& request) {
  static_assert(resource.create.declared() && detail::declaresWrites<resource>(),
                "a created resource declares its create answer (and its links answer)");
  auto record = json::recordFrom(request);
  if (auto created = db::create(session, record); !created) {
    return respondFailure(ctx, created.error(), resource.create);
  }
  if constexpr (resource.hasLinks()) {
    if (auto linked = detail::link<resource>(session, record.ID, request); !linked) {
      return respondFailure(ctx, linked.error(), resource.linksFailed);
    }
    // The insert is stored either way: a failed read answers the record as inserted.
    if (auto stored = detail::readOne<resource>(session, record.ID)) record = std::move(*stored);
  }
  respondRecord(ctx, 201, record);
}

// 200 with `record`, a live record just read, after every column the request writes was
// replaced.
template <const auto& resource>
void updateFrom(web::Context& ctx, db::Session& session, detail::RecordOf<resource> record,
                const detail::RequestOf<resource>& request) {
  static_assert(resource.update.declared() && resource.notFound.declared() &&
                    detail::declaresWrites<resource>(),
                "an updated resource declares its update and not-found answers (and its links "
                "answer)");
  json::applyRequest(request, record);
  auto updated =
      db::updateColumns(session, record, json::writtenColumns<detail::RequestOf<resource>>());
  if (!updated) return respondFailure(ctx, updated.error(), resource.update);
  // Deleted since it was read: nothing was written.
  if (*updated == 0) return respondAnswer(ctx, resource.notFound);
  if constexpr (resource.hasLinks()) {
    if (auto linked = detail::link<resource>(session, record.ID, request); !linked) {
      return respondFailure(ctx, linked.error(), resource.linksFailed);
    }
  }
  auto stored = detail::readOne<resource>(session, record.ID);
  if (stored) {
    record = std::move(*stored);
  } else if (resource.refetch) {
    return respondFailure(ctx, stored.error(), *resource.refetch);
  }
  respondRecord(ctx, 200, record);
}

// 200 with the resource's message once its live record `id` is soft-deleted.
template <const auto& resource>
void deleteFrom(web::Context& ctx, db::Session& session, std::uint64_t id) {
  static_assert(
      resource.remove.declared() && resource.notFound.declared() && !resource.deleted.empty(),
      "a deleted resource declares its remove and not-found answers and its message");
  auto removed = db::softDelete<detail::RecordOf<resource>>(session, id);
  if (!removed) return respondFailure(ctx, removed.error(), resource.remove);
  if (*removed == 0) return respondAnswer(ctx, resource.notFound);
  json::respondMessage(ctx, 200, resource.deleted);
}

// createFrom with the body.
template <const auto& resource>
void createRecord(web::Context& ctx, db::Session& session) {
  auto request = json::bindBody<detail::RequestOf<resource>>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  createFrom<resource>(ctx, session, *request);
}

// updateFrom with the body, on the live record of the path id.
template <const auto& resource>
void updateRecord(web::Context& ctx, db::Session& session) {
  static_assert(resource.fetch.declared(), "an updated resource declares its fetch answer");
  auto id = readPathID(ctx, resource.idParam);
  if (!id) return;
  auto request = json::bindBody<detail::RequestOf<resource>>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  auto record = db::findByID<detail::RecordOf<resource>>(session, *id);
  if (!record) return respondFailure(ctx, record.error(), resource.fetch, resource.notFound);
  updateFrom<resource>(ctx, session, std::move(*record), *request);
}

// deleteFrom on the live record of the path id.
template <const auto& resource>
void deleteRecord(web::Context& ctx, db::Session& session) {
  auto id = readPathID(ctx, resource.idParam);
  if (!id) return;
  deleteFrom<resource>(ctx, session, *id);
}

}  // namespace velbrook::app

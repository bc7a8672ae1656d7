#pragma once

// The handlers of a stored resource over the common operations: list, get, create, update and
// delete, each answering as the resource declares once. An area's handler is then one line:
//
//   void UpdateHero(web::Context& ctx) { app::updateRecord(ctx, kHeroes); }

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/common/failure.hpp"
#include "config/database.hpp"
#include "core/error.hpp"
#include "db/live_relations.hpp"
#include "db/operations.hpp"
#include "db/relation_loading.hpp"
#include "json/answer.hpp"
#include "json/apply.hpp"
#include "json/bind.hpp"
#include "json/record.hpp"
#include "web/context.hpp"

namespace velbrook::app {

// A stored record T written through request record R, with the answers of each step.
template <class T, class R>
struct Resource {
  // Reads the path id, answering 400 "invalid id" itself when there is none.
  std::optional<std::uint64_t> (*readID)(web::Context&) = nullptr;
  // Relations loaded on every record answered (list, get, and after a write).
  std::vector<std::string_view> relations{};
  // Further relations loaded on the list alone (a category's children).
  std::vector<std::string_view> listRelations{};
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
  // Makes the record's links those the request names; runs after an insert or update, and the
  // record is then read back with its relations.
  core::Result<void> (*links)(db::Session&, const T&, const R&) = nullptr;
  Answer linksFailed{};
};

template <class T>
void respondRecord(web::Context& ctx, int status, const T& record) {
  json::respond(ctx, status, [&](json::Writer& w) { json::writeRecord(w, record); });
}

namespace detail {

// `found` (records of T) with the named relations loaded; the first failure replaces it.
template <class T, class Found>
Found withRelations(db::Session& session, Found found,
                    const std::vector<std::string_view>& relations) {
  if constexpr (db::HasRelations<T>) {
    for (std::string_view relation : relations) {
      if (!found) break;
      if (auto loaded = db::loadRelation(session, *found, relation); !loaded) {
        return std::unexpected(loaded.error());
      }
    }
  }
  return found;
}

template <class T, class R>
core::Result<T> readOne(db::Session& session, const Resource<T, R>& resource, std::uint64_t id) {
  return withRelations<T>(session, db::findByID<T>(session, id), resource.relations);
}

}  // namespace detail

// 200 with every live record, newest first. The relations are read first, one statement each
// for the whole list, then the records are written into the answer as their rows arrive, so a
// long list is never held whole.
template <class T, class R>
void listRecords(web::Context& ctx, const Resource<T, R>& resource) {
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), resource.list);
  std::vector<std::string_view> names = resource.relations;
  names.insert(names.end(), resource.listRelations.begin(), resource.listRelations.end());
  auto relations = db::LiveRelations<T>::load(*database, names);
  if (!relations) return respondFailure(ctx, relations.error(), resource.list);
  core::Result<std::int64_t> rows;
  // A list's answer is usually about as long as its last one: room for that and an eighth more.
  static std::atomic<std::size_t> lastSize{0};
  const std::size_t last = lastSize.load(std::memory_order_relaxed);
  json::respond(
      ctx, 200,
      [&](json::Writer& w) {
        w.beginArray();
        rows = db::eachLive<T>(*database, [&](T&& record) {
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
template <class T, class R>
void getRecord(web::Context& ctx, const Resource<T, R>& resource) {
  auto id = resource.readID(ctx);
  if (!id) return;
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), resource.get);
  auto record = detail::readOne(*database, resource, *id);
  if (!record) return respondFailure(ctx, record.error(), resource.get, resource.notFound);
  respondRecord(ctx, 200, *record);
}

// 201 with the record inserted from an accepted request (read back with its relations when the
// resource has links).
template <class T, class R>
void createFrom(web::Context& ctx, const Resource<T, R>& resource, db::Session& session,
                const R& request) {
  T record = json::recordFrom(request);
  if (auto created = db::create(session, record); !created) {
    return respondFailure(ctx, created.error(), resource.create);
  }
  if (resource.links) {
    if (auto linked = resource.links(session, record, request); !linked) {
      return respondFailure(ctx, linked.error(), resource.linksFailed);
    }
    // The insert is stored either way: a failed read answers the record as inserted.
    if (auto stored = detail::readOne(session, resource, record.ID)) record = std::move(*stored);
  }
  respondRecord(ctx, 201, record);
}

// 200 with `record`, a live record just read, after every column the request writes was
// replaced.
template <class T, class R>
void updateFrom(web::Context& ctx, const Resource<T, R>& resource, db::Session& session, T record,
                const R& request) {
  json::applyRequest(request, record);
  auto updated = db::updateColumns(session, record, json::writtenColumns<R>());
  if (!updated) return respondFailure(ctx, updated.error(), resource.update);
  // Deleted since it was read: nothing was written.
  if (*updated == 0)
    return json::respondError(ctx, resource.notFound.status, resource.notFound.text);
  if (resource.links) {
    if (auto linked = resource.links(session, record, request); !linked) {
      return respondFailure(ctx, linked.error(), resource.linksFailed);
    }
  }
  auto stored = detail::readOne(session, resource, record.ID);
  if (stored) {
    record = std::move(*stored);
  } else if (resource.refetch) {
    return respondFailure(ctx, stored.error(), *resource.refetch);
  }
  respondRecord(ctx, 200, record);
}

// createFrom with the body.
template <class T, class R>
void createRecord(web::Context& ctx, const Resource<T, R>& resource) {
  auto request = json::bindBody<R>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), resource.create);
  createFrom(ctx, resource, *database, *request);
}

// updateFrom with the body, on the live record of the path id.
template <class T, class R>
void updateRecord(web::Context& ctx, const Resource<T, R>& resource) {
  auto id = resource.readID(ctx);
  if (!id) return;
  auto request = json::bindBody<R>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), resource.fetch);
  auto record = db::findByID<T>(*database, *id);
  if (!record) return respondFailure(ctx, record.error(), resource.fetch, resource.notFound);
  updateFrom(ctx, resource, *database, std::move(*record), *request);
}

// 200 with the resource's message once the live record of the path id is soft-deleted.
template <class T, class R>
void deleteRecord(web::Context& ctx, const Resource<T, R>& resource) {
  auto id = resource.readID(ctx);
  if (!id) return;
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), resource.remove);
  auto removed = db::softDelete<T>(*database, *id);
  if (!removed) return respondFailure(ctx, removed.error(), resource.remove);
  if (*removed == 0)
    return json::respondError(ctx, resource.notFound.status, resource.notFound.text);
  json::respondMessage(ctx, 200, resource.deleted);
}

}  // namespace velbrook::app

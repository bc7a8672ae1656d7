// The HTTP engine fed raw bytes as a connection carries them, through the service's route table
// and guards (without a database: every database step answers its failure). Every answer must be
// a well-formed HTTP response, JSON answers must hold valid JSON, and no fault may escape into
// the recovery's empty 500.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/background_queue.hpp"
#include "fuzz/check.hpp"
#include "routes/route_table.hpp"
#include "web/engine.hpp"
#include "web/raw_exchange.hpp"
#include "web/recovery.hpp"

using namespace velbrook;
namespace http = boost::beast::http;

namespace {

const web::Engine& engine() {
  static web::Engine* engine = [] {
    auto* built = new web::Engine;
    built->use(web::recovery());
    (void)built->setTrustedProxies({"127.0.0.1"});
    // Handlers that reach for the database find it closed: nothing leaves the process.
    routes::Setup(*built, *db::Database::closed().release(), *new mailer::Mailer,
                  *new core::BackgroundQueue);
    return built;
  }();
  return *engine;
}

void checkAnswers(std::string_view rest) {
  while (!rest.empty()) {
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    fuzz::check(!ec && parser.is_done(), "an answer is no complete HTTP response");
    rest.remove_prefix(used);
    const auto& answer = parser.get();
    fuzz::check(!(answer.result_int() == 500 && answer.body().empty()),
                "a fault escaped into the recovery's empty 500");
    if (answer[http::field::content_type].starts_with("application/json")) {
      boost::system::error_code error;
      boost::json::parse(answer.body(), error);
      fuzz::check(!error, "a JSON answer holds no valid JSON");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("JWT_SECRET", "fuzz access secret", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string answers = web::serveRaw(engine(), bytes, "127.0.0.1");
  // A HEAD answer announces a body it leaves out, which a response parser cannot tell.
  if (bytes.find("HEAD") == std::string_view::npos) checkAnswers(answers);
  return 0;
}

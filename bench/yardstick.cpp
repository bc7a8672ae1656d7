// The yardstick of the load benchmark: a bare MariaDB Connector/C client that runs, prepared, the
// statements the service needs for one request, on as many threads as the benchmark has
// connections. What it spends is what any service would spend on the database client alone.
//
//   yardstick policy   THREADS SECONDS ORIGIN PATH   (origin lists with the rule, heroes list)
//   yardstick products THREADS SECONDS               (products, their categories, their tags)
//   yardstick floor    WORKERS PORT ORIGIN PATH BYTES
//
// The floor answers HTTP on 127.0.0.1:PORT the way the service is built, and nothing more: one
// thread waits for requests on epoll and hands each to one of WORKERS threads, which runs the
// policy statements on its own connection and writes a fixed answer of BYTES bytes. No parsing,
// routing, policy decisions, JSON or log; it runs until killed. What the service spends beyond
// it is what its own code costs.
//
// Connection settings come from DB_HOST, DB_PORT, DB_USER, DB_PASSWORD, DB_NAME. Prints one line
// of key=value figures: sequences per second, p50/p99 latency in ms, CPU µs per sequence.

#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "yardstick: %s\n", what.c_str());
  std::exit(1);
}

MYSQL* connect() {
  MYSQL* mysql = mysql_init(nullptr);
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(mysql, env("DB_HOST").c_str(), env("DB_USER").c_str(),
                          env("DB_PASSWORD").c_str(), env("DB_NAME").c_str(),
                          static_cast<unsigned>(std::atoi(env("DB_PORT").c_str())), nullptr, 0)) {
    die(mysql_error(mysql));
  }
  return mysql;
}

// A prepared statement whose parameters are texts and integers, and whose rows are fetched in
// full, each column in its own type as the service reads it (integers, doubles, date-times,
// text), and thrown away.
class Statement {
 public:
  Statement(MYSQL* mysql, const std::string& sql) : handle_(mysql_stmt_init(mysql)) {
    if (mysql_stmt_prepare(handle_, sql.data(), sql.size()) != 0) die(mysql_stmt_error(handle_));
    params_.resize(mysql_stmt_param_count(handle_));
    texts_.resize(params_.size());
    numbers_.resize(params_.size());
    lengths_.resize(params_.size());
    MYSQL_RES* meta = mysql_stmt_result_metadata(handle_);
    std::size_t columns = meta ? mysql_num_fields(meta) : 0;
    results_.resize(columns);
    buffers_.assign(columns, std::vector<char>(512));
    resultLengths_.resize(columns);
    nulls_.resize(columns);
    for (std::size_t i = 0; i < columns; ++i) {
      MYSQL_BIND& result = results_[i];
      std::memset(&result, 0, sizeof(MYSQL_BIND));
      result.buffer_type = bufferType(mysql_fetch_field_direct(meta, static_cast<unsigned>(i)));
      result.buffer = buffers_[i].data();
      result.buffer_length = buffers_[i].size();
      result.length = &resultLengths_[i];
      result.is_null = &nulls_[i];
    }
    if (meta) mysql_free_result(meta);
  }
  ~Statement() { mysql_stmt_close(handle_); }

  void text(std::size_t i, const std::string& value) {
    texts_[i] = value;
    lengths_[i] = value.size();
    std::memset(&params_[i], 0, sizeof(MYSQL_BIND));
    params_[i].buffer_type = MYSQL_TYPE_STRING;
    params_[i].buffer = texts_[i].data();
    params_[i].buffer_length = value.size();
    params_[i].length = &lengths_[i];
  }
  void number(std::size_t i, long long value) {
    numbers_[i] = value;
    std::memset(&params_[i], 0, sizeof(MYSQL_BIND));
    params_[i].buffer_type = MYSQL_TYPE_LONGLONG;
    params_[i].buffer = &numbers_[i];
  }

  static enum_field_types bufferType(const MYSQL_FIELD* field) {
    switch (field->type) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_LONGLONG:
      case MYSQL_TYPE_YEAR:
        return MYSQL_TYPE_LONGLONG;
      case MYSQL_TYPE_FLOAT:
      case MYSQL_TYPE_DOUBLE:
        return MYSQL_TYPE_DOUBLE;
      case MYSQL_TYPE_DATE:
      case MYSQL_TYPE_DATETIME:
      case MYSQL_TYPE_TIMESTAMP:
        return MYSQL_TYPE_DATETIME;
      default:
        return MYSQL_TYPE_STRING;
    }
  }

  std::size_t run() {
    if (!params_.empty() && mysql_stmt_bind_param(handle_, params_.data()) != 0) {
      die(mysql_stmt_error(handle_));
    }
    if (mysql_stmt_execute(handle_) != 0) die(mysql_stmt_error(handle_));
    if (!results_.empty() && mysql_stmt_bind_result(handle_, results_.data()) != 0) {
      die(mysql_stmt_error(handle_));
    }
    std::size_t rows = 0;
    while (true) {
      int status = mysql_stmt_fetch(handle_);
      if (status == MYSQL_NO_DATA) break;
      if (status == 1) die(mysql_stmt_error(handle_));
      ++rows;
    }
    mysql_stmt_free_result(handle_);
    return rows;
  }

 private:
  MYSQL_STMT* handle_;
  std::vector<MYSQL_BIND> params_;
  std::vector<std::string> texts_;
  std::vector<long long> numbers_;
  std::vector<unsigned long> lengths_;
  std::vector<MYSQL_BIND> results_;
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> resultLengths_;
  std::vector<my_bool> nulls_;
};

const char* kHeroColumns =
    "`id`,`created_at`,`updated_at`,`deleted_at`,`color`,`title`,`text1`,`text2`,`text4`,"
    "`text5`,`image`,`is_active`,`width`,`height`,`quality`,`format`";
const char* kRuleColumns = "`name`,`max_requests`,`window_seconds`";
const char* kProductColumns =
    "`products`.`id`,`products`.`created_at`,`products`.`updated_at`,`products`.`deleted_at`,"
    "`products`.`title`,`products`.`images`,`products`.`price`,`products`.`width`,"
    "`products`.`height`,`products`.`quality`,`products`.`format`,`products`.`content`,"
    "`products`.`slug`";

// One request's statements on one connection.
class Sequence {
 public:
  virtual ~Sequence() = default;
  virtual void run() = 0;
};

class PolicySequence final : public Sequence {
 public:
  PolicySequence(MYSQL* mysql, const std::string& origin, const std::string& path)
      : policy_(mysql,
                std::string("(SELECT 0, ") + kRuleColumns +
                    " FROM `rate_limit_settings` WHERE `name` IN (?, ?) AND `is_active` = ? AND "
                    "`deleted_at` IS NULL ORDER BY `name` = ? DESC, `id` LIMIT 1) UNION ALL "
                    "(SELECT 1, '', 0, 0 FROM `cors_blacklists` WHERE `origin` = ? AND "
                    "`is_active` = ? AND `deleted_at` IS NULL LIMIT 1) UNION ALL (SELECT 2, '', "
                    "0, 0 FROM `cors_whitelists` WHERE `origin` = ? AND `is_active` = ? AND "
                    "`deleted_at` IS NULL LIMIT 1)"),
        heroes_(mysql, std::string("SELECT ") + kHeroColumns +
                           " FROM `heros` WHERE `deleted_at` IS NULL ORDER BY `id` DESC") {
    policy_.text(0, path);
    policy_.text(1, "api");
    policy_.number(2, 1);
    policy_.text(3, path);
    policy_.text(4, origin);
    policy_.number(5, 1);
    policy_.text(6, origin);
    policy_.number(7, 1);
  }
  void run() override {
    policy_.run();
    heroes_.run();
  }

 private:
  Statement policy_, heroes_;
};

// The product list as the service reads it: the live categories and the live tags of all live
// products, each by one statement joining the products, then the products themselves.
class ProductsSequence final : public Sequence {
 public:
  explicit ProductsSequence(MYSQL* mysql)
      : categories_(mysql, relation("product_categories", "product_product_categories",
                                    "product_category_id")),
        tags_(mysql, relation("product_tags", "product_product_tags", "product_tag_id")),
        products_(mysql, std::string("SELECT ") + kProductColumns +
                             " FROM `products` WHERE `deleted_at` IS NULL ORDER BY `id` DESC") {}
  void run() override {
    categories_.run();
    tags_.run();
    products_.run();
  }

 private:
  static std::string relation(const std::string& table, const std::string& join,
                              const std::string& otherKey) {
    return "SELECT `owner`.`id`,`" + table + "`.* FROM `" + table + "` JOIN `" + join + "` ON `" +
           join + "`.`" + otherKey + "` = `" + table + "`.`id` JOIN `products` AS `owner` ON " +
           "`owner`.`id` = `" + join + "`.`product_id` WHERE `owner`.`deleted_at` IS NULL AND `" +
           table + "`.`deleted_at` IS NULL ORDER BY `" + table + "`.`id`";
  }
  Statement categories_, tags_, products_;
};

// The floor server; see the top of this file.
class Floor {
 public:
  Floor(int workers, int port, const std::string& origin, const std::string& path,
        std::size_t bytes)
      : pending_(kDescriptors) {
    answer_ =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(bytes) + "\r\n\r\n" + std::string(bytes, ' ');
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0) {
      die("cannot listen on port " + std::to_string(port));
    }
    poller_ = epoll_create1(0);
    watch(listener_, EPOLL_CTL_ADD, EPOLLIN);
    for (int i = 0; i < workers; ++i) {
      MYSQL* mysql = connect();
      workers_.emplace_back([this, mysql, origin, path] { work(mysql, origin, path); });
    }
  }

  [[noreturn]] void run() {
    std::vector<epoll_event> events(128);
    std::vector<char> buffer(8192);
    while (true) {
      int ready = epoll_wait(poller_, events.data(), static_cast<int>(events.size()), -1);
      for (int i = 0; i < ready; ++i) {
        int fd = events[i].data.fd;
        if (fd == listener_) {
          accept();
          continue;
        }
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          pending_[fd].clear();
          close(fd);
          continue;
        }
        pending_[fd].append(buffer.data(), static_cast<std::size_t>(n));
        if (pending_[fd].find("\r\n\r\n") == std::string::npos) {
          watch(fd, EPOLL_CTL_MOD, EPOLLIN | EPOLLONESHOT);
          continue;
        }
        {
          std::lock_guard lock(mutex_);
          queue_.push(fd);
        }
        ready_.notify_one();
      }
    }
  }

 private:
  static constexpr std::size_t kDescriptors = 65536;

  void watch(int fd, int operation, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(poller_, operation, fd, &event);
  }

  void accept() {
    int fd;
    while ((fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
      if (static_cast<std::size_t>(fd) >= kDescriptors) {
        close(fd);
        continue;
      }
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      watch(fd, EPOLL_CTL_ADD, EPOLLIN | EPOLLONESHOT);
    }
  }

  // Requests of one connection are answered in turn, and it is watched again once none is left.
  void work(MYSQL* mysql, const std::string& origin, const std::string& path) {
    PolicySequence statements(mysql, origin, path);
    while (true) {
      int fd;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        fd = queue_.front();
        queue_.pop();
      }
      std::string& pending = pending_[fd];
      for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
        pending.erase(0, end + 4);
        statements.run();
        send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      watch(fd, EPOLL_CTL_MOD, EPOLLIN | EPOLLONESHOT);
    }
  }

  std::string answer_;
  int listener_ = -1;
  int poller_ = -1;
  // What each connection has sent and is not answered yet, by descriptor; a connection is
  // either watched by the epoll thread or held by one worker, never both.
  std::vector<std::string> pending_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::queue<int> queue_;
  std::vector<std::thread> workers_;
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) die("usage: yardstick policy|products THREADS SECONDS [ORIGIN PATH]");
  const std::string scenario = argv[1];
  if (scenario == "floor") {
    if (argc < 7) die("usage: yardstick floor WORKERS PORT ORIGIN PATH BYTES");
    mysql_library_init(0, nullptr, nullptr);
    Floor(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5],
          static_cast<std::size_t>(std::atol(argv[6])))
        .run();
  }
  const int threads = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  if (scenario == "policy" && argc < 6) die("policy needs ORIGIN and PATH");
  mysql_library_init(0, nullptr, nullptr);

  std::vector<std::unique_ptr<Sequence>> sequences;
  std::vector<MYSQL*> connections;
  for (int i = 0; i < threads; ++i) {
    connections.push_back(connect());
    if (scenario == "policy") {
      sequences.push_back(std::make_unique<PolicySequence>(connections.back(), argv[4], argv[5]));
    } else if (scenario == "products") {
      sequences.push_back(std::make_unique<ProductsSequence>(connections.back()));
    } else {
      die("unknown scenario " + scenario);
    }
  }

  std::atomic<bool> stop{false};
  std::vector<std::vector<double>> latencies(threads);
  const double cpuBefore = cpuSeconds();
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      while (!stop.load(std::memory_order_relaxed)) {
        auto begin = Clock::now();
        sequences[i]->run();
        latencies[i].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& worker : workers)
    worker.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuBefore;

  std::vector<double> all;
  for (const auto& one : latencies)
    all.insert(all.end(), one.begin(), one.end());
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
  };
  std::printf("sequences=%zu per_second=%.1f p50_ms=%.3f p99_ms=%.3f cpu_us_per_sequence=%.1f\n",
              all.size(), all.size() / elapsed, percentile(0.50), percentile(0.99),
              all.empty() ? 0.0 : cpu * 1e6 / all.size());
  sequences.clear();
  for (MYSQL* mysql : connections)
    mysql_close(mysql);
  mysql_library_end();
}

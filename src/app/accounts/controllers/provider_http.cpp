/*
 * Sends one HTTPS request with libcurl and collects the status and body. The caller's deadline,
 * which several requests may share, is turned into curl's time limits just before sending, so
 * later requests get only the time that is left.
 */
#include "app/accounts/controllers/provider_http.hpp"

#include <algorithm>
#include <memory>

#include "pkg/curl/handles.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr std::chrono::milliseconds kConnectLimit{10'000};

using curl::Ptr;

// curl may call this several times per answer; returning anything but the full byte count would
// abort the transfer.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

}  // namespace

// Negative once the end has passed; a fraction of a millisecond is cut to zero.
std::chrono::milliseconds ProviderDeadline::remaining() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end_ -
                                                               std::chrono::steady_clock::now());
}

core::Result<ProviderReply> sendProviderRequest(const ProviderRequest& request,
                                                const ProviderDeadline& deadline,
                                                const std::string& extraRoots) {
  std::chrono::milliseconds left = deadline.remaining();
  // Must come before the timeouts are set: curl takes a total limit of 0 as no limit at all.
  if (left <= std::chrono::milliseconds::zero()) return core::fail("provider call timed out");
  curl::initOnce();
  Ptr<CURL> curl(curl_easy_init());
  if (!curl) return core::fail("provider call: out of memory");
  Ptr<curl_slist> headers;
  for (const std::string& line : request.headers) {
    // On failure the old list is untouched and still owned by `headers`. On success the returned
    // pointer takes over the list, so the old owner must let go first or reset would free it.
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) return core::fail("provider call: out of memory");
    (void)headers.release();
    headers.reset(appended);
  }

  ProviderReply reply;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps curl from using signals for timeouts, which do not suit a process with many threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extraRoots.empty()) {
    curl_blob roots{const_cast<char*>(extraRoots.data()), extraRoots.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
  }
  // With 30 s left connecting gets 10 s; with 4 s left it gets 4 s.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(left, kConnectLimit).count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  if (!request.form.empty()) {
    // curl does not copy this text, so request.form must stay unchanged until the transfer ends.
    // Setting it also turns the request into a POST.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.form.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.form.size()));
  }

  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OPERATION_TIMEDOUT) return core::fail("provider call timed out");
  if (code != CURLE_OK)
    return core::fail(std::string("provider call: ") + curl_easy_strerror(code));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace velbrook::app::accounts

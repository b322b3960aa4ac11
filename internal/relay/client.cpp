// The HTTP transport of the relay client, on libcurl. One easy handle per
// client, reset after every request (a reset keeps open connections), so
// the connection to the relay is reused for all requests of a command.
// Redirects are not followed: an upload must never turn silently into some
// other request; a 3xx answer reaches the caller as it is.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

#include "internal/relay/relay.h"

namespace ploven::relay {
namespace {

void initCurlOnce() {
  // curl_global_init is not thread-safe; a function-local static is.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

std::string stripTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// "GET" -> "Get", the way transport errors name the request.
std::string methodWord(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// The URL as shown in messages: a password in it is masked.
std::string redactURL(const std::string& url) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  size_t at = url.rfind('@', end);
  if (at == std::string::npos || at < start) return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "xxxxx" + url.substr(at);
}

// A header value must not carry control characters (a tab aside): a line
// break in the token would let it forge further headers.
bool validHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  static_cast<Answer*>(user)->body.append(data, size * n);
  return size * n;
}

// Keeps the status text of the last status line: the code, a blank and the
// reason phrase, as the server sent them. Interim (1xx) answers and a
// proxy's CONNECT answer come first and are overwritten.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    size_t sp = line.find(' ');
    std::string_view status = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    while (status.starts_with(' ')) status.remove_prefix(1);
    static_cast<Answer*>(user)->status_text = std::string(status);
  }
  return size * n;
}

}  // namespace

struct Client::Transport {
  CURL* curl = nullptr;
  ~Transport() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

Client::Client(std::string_view base, std::string token, std::chrono::milliseconds timeout)
    : base_(stripTrailingSlashes(base)),
      token_(std::move(token)),
      timeout_(timeout),
      hc_(std::make_unique<Transport>()) {
  initCurlOnce();
  hc_->curl = curl_easy_init();
}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Client New(std::string_view base, std::string token) { return Client(base, std::move(token)); }

Result<Answer> Client::doRequest(std::string_view method, std::string_view path,
                                 const std::optional<std::string>& body) {
  const std::string url = base_ + std::string(path);
  const std::string where = methodWord(method) + " \"" + redactURL(url) + "\": ";
  if (hc_ == nullptr || hc_->curl == nullptr) return Error(where + "cannot start an HTTP client");
  if (!validHeaderValue(token_))
    return Error(where + "invalid header field value for Authorization");

  CURL* h = hc_->curl;
  Answer answer;
  char errbuf[CURL_ERROR_SIZE] = {};

  const std::string auth = "Authorization: Bearer " + token_;
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  // libcurl's own "Accept: */*" is not ours to send; "Expect: 100-continue"
  // would hold a large upload back for a round trip.
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  if (body) headers = curl_slist_append(headers, "Content-Type: application/json");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                          &curl_slist_free_all);
  const std::string method_text(method);

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Send the path as built: an id like ".." is a name, not a step up.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // HTTP/1.1 keeps the reason phrase on the status line, which errors show.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);
  if (body) {
    // A fixed Content-Length: the body is sent from memory as it is.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  if (method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_text.c_str());

  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  // Drop the handle's pointers to this call's buffers before they go away.
  curl_easy_reset(h);
  if (rc != CURLE_OK) {
    std::string reason = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
    return Error(where + reason);
  }
  return answer;
}

}  // namespace ploven::relay

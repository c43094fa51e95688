// The HTTP client's transport on libcurl, built as a module of its own: the program loads it,
// with libcurl and the libraries that brings, on its first request rather than at exec.
#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/http_transport.h"
#include "base/listener_owner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace kestrowan::base {

// Requests borrow a channel (a multi handle and its easy handle) of their origin; the multi's
// connection cache keeps the connection alive for the next request. Every socket curl opens
// passes through here, so a connection's verdict lives exactly as long as the connection.
class ConnectionPool {
 public:
  explicit ConnectionPool(const HttpModuleHost& host) : host_(host) {}
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  struct Channel;
  // Hands out an idle channel of this origin or a new one; null when curl could not make its
  // handles. The caller owns it until give(), so two requests never share a channel.
  std::unique_ptr<Channel> take(const std::string& origin);
  void give(std::unique_ptr<Channel> channel);

  // These two are reached through curl's socket callbacks, from whichever thread is running a
  // transfer or dropping a connection.
  curl_socket_t openSocket(int family, int type, int protocol);
  void closeSocket(curl_socket_t fd);
  // Why the connection may not carry a request, or nothing; a connection once allowed is not
  // asked about again while it lives.
  std::optional<std::string> refused(const ConnectionEnds& ends);

 private:
  // Counted over all origins together: giving back a seventeenth channel drops the one idle
  // longest.
  static constexpr size_t kMaxIdleChannels = 16;

  const HttpModuleHost host_;

  // Guards all the members below. It must not be held while a curl handle is destroyed, because
  // that closes sockets and closeSocket() takes it again.
  std::mutex mutex_;
  std::vector<std::unique_ptr<Channel>> idle_;  // the most recently used last
  // Sockets made by openSocket() and not yet closed, the candidates when a verdict needs its
  // socket.
  std::set<curl_socket_t> open_;
  std::unordered_map<std::string, curl_socket_t> vetted_;  // by connectionKey
  // The reverse of vetted_, so closeSocket() can find the key from the descriptor alone. The two
  // change together under the lock.
  std::unordered_map<curl_socket_t, std::string> key_of_;
  // Lines already logged, so a caller that keeps retrying a refused peer logs it once per pool.
  std::set<std::string> logged_;
};

namespace {

// Waiting for curl is sliced this finely when a cancel token is present, so cancellation
// ends a request quickly even while the server is silent.
constexpr int kCancelPollMs = 20;
// The ceiling for connecting alone, even when the caller's whole timeout is longer or, in send(),
// absent.
constexpr long kMaxConnectTimeoutMs = 30000;
constexpr long kMaxRedirects = 10;
// Loopback never goes through a proxy from the environment.
constexpr const char* kNoProxy = "localhost,127.0.0.0/8,::1";

// When the initialisation throws, call_once leaves the flag unset, so the next request tries
// again.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
  });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

}  // namespace

// Members are destroyed in reverse order, so the easy handle goes before the multi handle that
// holds the cached connections.
struct ConnectionPool::Channel {
  std::string origin;
  MultiHandle multi{curl_multi_init()};
  EasyHandle easy{curl_easy_init()};
};

ConnectionPool::~ConnectionPool() {
  // Closing the channels' connections calls closeSocket, which takes the lock.
  std::vector<std::unique_ptr<Channel>> channels;
  {
    std::lock_guard lock(mutex_);
    channels.swap(idle_);
  }
  // Emptied here in the body, while the maps closeSocket() edits still exist. Left to member
  // destruction, idle_ would go after open_, vetted_ and key_of_, and the callbacks would touch
  // dead containers.
  channels.clear();
}

std::unique_ptr<ConnectionPool::Channel> ConnectionPool::take(const std::string& origin) {
  {
    std::lock_guard lock(mutex_);
    // Searched from the back so the channel used last is taken first; its connection is the
    // likeliest to be still open.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->origin == origin) {
        auto channel = std::move(*it);
        // A reverse iterator's base() lies one element past the one it refers to, so stepping once
        // more gives the forward iterator of the match itself.
        idle_.erase(std::next(it).base());
        return channel;
      }
    }
  }
  auto channel = std::make_unique<Channel>();
  channel->origin = origin;
  if (!channel->multi || !channel->easy) return nullptr;
  return channel;
}

void ConnectionPool::give(std::unique_ptr<Channel> channel) {
  std::unique_ptr<Channel> dropped;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(channel));
  // The front is the channel given back longest ago, since give() appends and take() removes from
  // wherever the match stood.
  if (idle_.size() > kMaxIdleChannels) {
    dropped = std::move(idle_.front());
    idle_.erase(idle_.begin());
  }
  // `dropped` closes its connections after the lock is released (declared before it).
}

curl_socket_t ConnectionPool::openSocket(int family, int type, int protocol) {
  // Close-on-exec keeps the connection from being inherited by a program this process starts.
  const curl_socket_t fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd == CURL_SOCKET_BAD) return fd;
  std::lock_guard lock(mutex_);
  open_.insert(fd);
  return fd;
}

void ConnectionPool::closeSocket(curl_socket_t fd) {
  {
    // The records go before the descriptor is closed. Once closed, its number can be handed to
    // another thread's new socket, and erasing afterwards would remove that socket's entry or
    // leave it an old verdict.
    std::lock_guard lock(mutex_);
    open_.erase(fd);
    if (const auto key = key_of_.find(fd); key != key_of_.end()) {
      vetted_.erase(key->second);
      key_of_.erase(key);
    }
  }
  ::close(fd);
}

// Looks for a kept verdict first, then asks refusedPeer() without holding the lock, and last
// records an approval under its socket. Refusals are not kept, so a refused peer is examined again
// on the next attempt.
std::optional<std::string> ConnectionPool::refused(const ConnectionEnds& ends) {
  const auto key = connectionKey(ends);
  if (key) {
    std::lock_guard lock(mutex_);
    if (vetted_.count(*key)) return std::nullopt;
  }
  if (auto why = refusedPeer(ends)) {
    const std::string line = ends.peer_ip + ":" + std::to_string(ends.peer_port) + " is " + *why;
    std::lock_guard lock(mutex_);
    // insert() reports true only for a line not seen before, and the host may have given no log
    // function.
    if (logged_.insert(line).second && host_.log) host_.log("[HTTP] not talking to " + line);
    return why;
  }
  // Ends without a key cannot be remembered; such a connection is allowed now and examined again
  // at its next request.
  if (!key) return std::nullopt;
  // The verdict is kept under the socket that carries it, found by its ends.
  std::lock_guard lock(mutex_);
  for (const curl_socket_t fd : open_) {
    // A socket with a key already carries its own verdict, so only those not yet matched have
    // their ends read.
    if (key_of_.count(fd)) continue;
    const auto fd_ends = connectionEnds(fd);
    if (fd_ends && connectionKey(*fd_ends) == key) {
      vetted_[*key] = fd;
      key_of_[fd] = *key;
      break;
    }
  }
  return std::nullopt;
}

namespace {

// The data pointer is the pool set with CURLOPT_OPENSOCKETDATA. A failed socket() comes back as
// CURL_SOCKET_BAD, which curl takes as a failed connect.
curl_socket_t openSocketCallback(void* pool, curlsocktype, curl_sockaddr* address) {
  return static_cast<ConnectionPool*>(pool)->openSocket(address->family, address->socktype, address->protocol);
}

int closeSocketCallback(void* pool, curl_socket_t fd) {
  static_cast<ConnectionPool*>(pool)->closeSocket(fd);
  return 0;
}

// Keeps the easy handle in the multi handle for the duration of the transfer.
class MultiAttachment {
 public:
  MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) { curl_multi_add_handle(multi_, easy_); }
  // Runs on every way out of perform(), so the easy handle is detached before it is reset. The
  // connection stays behind in the multi handle's cache.
  ~MultiAttachment() { curl_multi_remove_handle(multi_, easy_); }
  MultiAttachment(const MultiAttachment&) = delete;
  MultiAttachment& operator=(const MultiAttachment&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

std::string upperAscii(std::string_view s) {
  std::string out(s);
  // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool equalsFold(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal would otherwise read past the end of a shorter
  // b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trimBlanks(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// "GET" -> "Get", the way error texts name the operation.
std::string opName(std::string_view method) {
  std::string out = upperAscii(method.empty() ? "GET" : method);
  for (size_t i = 1; i < out.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

// The URL with any password replaced, so error texts never carry credentials.
std::string redactedUrl(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto authority_start = scheme + 3;
  const auto authority_end = url.find_first_of("/?#", authority_start);
  // Takes the last at sign inside the authority, so one in the password does not cut it short and
  // one in the path or query is not mistaken for it.
  const auto at = url.rfind('@', authority_end == std::string::npos ? url.size() : authority_end);
  if (at == std::string::npos || at < authority_start) return url;
  const auto colon = url.find(':', authority_start);
  // A colon after the at sign belongs to the host or port, so there is a user name but no password
  // to hide.
  if (colon == std::string::npos || colon > at) return url;
  // The user name, its colon and everything from the at sign on stay; only the stretch between
  // them is replaced.
  return url.substr(0, colon + 1) + "xxxxx" + url.substr(at);
}

struct UrlHostPort {
  std::string host;  // without brackets
  std::string port;
};

// Splits the URL by hand for the pool's key and for error texts. User information is dropped, and
// the port comes back filled in: without one it is 443 for https in any letter case and 80 for
// everything else, including a URL with no scheme.
UrlHostPort hostPortFromUrl(const std::string& url) {
  UrlHostPort out;
  std::string scheme = "http";
  size_t start = 0;
  if (const auto p = url.find("://"); p != std::string::npos) {
    scheme = url.substr(0, p);
    start = p + 3;
  }
  auto end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  // An IPv6 host holds colons of its own, so the brackets are handled before any search for a
  // port: "[::1]:8080" gives "::1" and "8080". Without a closing bracket the rest is taken as the
  // host.
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    out.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
      out.port = authority.substr(close + 2);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
  } else {
    out.host = authority;
  }
  if (out.port.empty()) out.port = equalsFold(scheme, "https") ? "443" : "80";
  return out;
}

// A colon in the host can only mean IPv6, which gets its brackets back: "::1" and "80" become
// "[::1]:80".
std::string joinHostPort(const std::string& host, const std::string& port) {
  return host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
}

std::string lowerStrerror(int err) {
  std::string text = std::strerror(err);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// State the callbacks share with send().
struct Transfer {
  const HttpRequest* request = nullptr;
  HttpResponse* response = nullptr;
  // Set by any status line, interim ones included; header lines that arrive before one are
  // ignored.
  bool in_final_headers = false;
  int status_in_headers = 0;
  std::string reason_in_headers;
  // Set by the blank line that ends the last headers, or by the first body bytes if that line did
  // not settle it. It keeps decideStreaming() to one call and chooses the wording of a timeout.
  bool headers_done = false;
  bool body_started = false;
  // A cancelled token or an on_body that returned false. Curl's own code does not tell these from
  // other aborts, so the flag decides the error text.
  bool aborted_by_caller = false;
  bool too_large = false;
  ConnectionPool* pool = nullptr;
  std::string foreign_listener;  // set when the peer on this computer may not have our request
  std::string foreign_ip;
  int foreign_port = 0;
  bool streaming = false;
  // Counts streamed bytes too, so max_body bounds a body that is not kept in memory.
  int64_t body_bytes = 0;
};

// Decided once, when the final headers are complete.
void decideStreaming(Transfer* t, int status) {
  const HttpRequest& r = *t->request;
  // The head is reported before the choice, so on_head has run before on_body sees its first byte.
  if (r.on_head) r.on_head(status, t->reason_in_headers, t->response->headers);
  // Without stream_if_status every status streams. With one that accepts only 200, the body of a
  // 404 is collected in the response instead.
  t->streaming = r.on_body && (!r.stream_if_status || r.stream_if_status(status));
}

// Curl passes one header line per call, line ending included. Returning less than n would make it
// fail the transfer, so lines that are skipped still return n.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (t->body_started) return n;  // trailers are not response headers
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim (1xx) or followed redirect response is superseded by it.
    t->response->headers.clear();
    t->in_final_headers = true;
    const auto space = line.find(' ');
    // In "HTTP/1.1 200 OK" the space is at 8, the code is the three characters from 9, and the
    // reason starts at 13, which is space + 5. A status line without a reason leaves it empty.
    t->status_in_headers = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    t->reason_in_headers = space == std::string_view::npos || line.size() < space + 5 ? std::string()
                                                                                     : trimBlanks(line.substr(space + 5));
    return n;
  }
  const std::string trimmed = trimBlanks(line);
  if (trimmed.empty()) {
    const int code = t->status_in_headers;
    const bool redirect_followed =
        t->request->follow_redirects && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
    // Neither an interim answer nor a redirect that will be followed is the caller's response, so
    // on_head is not called for it and the next status line starts over.
    if (code >= 200 && !redirect_followed) {
      t->headers_done = true;
      decideStreaming(t, code);
    }
    return n;
  }
  if (!t->in_final_headers) return n;
  // A line that starts with a blank continues the previous header; it is joined to that value with
  // one space.
  if ((line[0] == ' ' || line[0] == '\t') && !t->response->headers.empty()) {
    t->response->headers.back().second += " " + trimmed;
    return n;
  }
  const auto colon = trimmed.find(':');
  if (colon == std::string::npos) return n;
  // Split at the first colon only, so colons inside the value survive.
  t->response->headers.emplace_back(trimBlanks(std::string_view(trimmed).substr(0, colon)),
                                    trimBlanks(std::string_view(trimmed).substr(colon + 1)));
  return n;
}

size_t onBodyData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Reached undecided when a redirect status carried no Location: curl has nothing to follow and
  // delivers that body as the final one.
  if (!t->headers_done) {
    t->headers_done = true;
    decideStreaming(t, t->status_in_headers);
  }
  t->body_started = true;
  if (t->request->cancel && t->request->cancel->cancelled()) {
    t->aborted_by_caller = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->body_bytes += static_cast<int64_t>(n);
  // CURLOPT_MAXFILESIZE_LARGE can refuse an announced length; this also stops a body that came
  // without one. Exactly max_body bytes still pass.
  if (t->body_bytes > t->request->max_body) {
    t->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t->streaming) {
    if (!t->request->on_body(std::string_view(data, n))) {
      t->aborted_by_caller = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    t->response->body.append(data, n);
  }
  return n;
}

// Runs once the connection stands, before anything is sent: a loopback port held by another
// user of the computer gets nothing of ours, and reads to the caller like nobody listening.
int onConnected(void* user, char* primary_ip, char* local_ip, int primary_port, int local_port) {
  auto* t = static_cast<Transfer*>(user);
  // Curl calls this before each request, on a reused connection and after a redirect too, which is
  // why refused() remembers approvals.
  const ConnectionEnds ends{primary_ip ? primary_ip : "", primary_port, local_ip ? local_ip : "", local_port};
  if (auto refused = t->pool->refused(ends)) {
    t->foreign_listener = *refused;
    t->foreign_port = primary_port;
    t->foreign_ip = ends.peer_ip;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. This catches a cancel while
// curl is working, between the checks in perform().
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->cancel && t->request->cancel->cancelled()) {
    t->aborted_by_caller = true;
    return 1;
  }
  return 0;
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsFold(h.first, name); });
}

HeaderList buildHeaders(const HttpRequest& request, bool sends_body) {
  curl_slist* list = nullptr;
  auto append = [&list](const std::string& line) {
    // curl_slist_append gives null on failure and leaves the list untouched; keeping the old head
    // avoids losing what was gathered.
    if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" round trip, and no form content type that the caller did not ask for.
  if (!hasHeader(request.headers, "Expect")) append("Expect:");
  // A multipart request is left out because curl must write that Content-Type itself, with the
  // boundary it chose.
  if (sends_body && request.multipart.empty() && !hasHeader(request.headers, "Content-Type")) append("Content-Type:");
  return HeaderList(list);
}

// Where curl stands in a streamed part; lives as long as the transfer.
struct PartCursor {
  const PartSource* source = nullptr;
  int64_t offset = 0;
};

size_t readPart(char* buffer, size_t size, size_t count, void* user) {
  auto* cursor = static_cast<PartCursor*>(user);
  const int64_t n = cursor->source->read_at(cursor->offset, buffer, size * count);
  // A negative count is the source's failure and aborts the upload; 0 tells curl the data has
  // ended.
  if (n < 0) return CURL_READFUNC_ABORT;
  cursor->offset += n;
  return static_cast<size_t>(n);
}

int seekPart(void* user, curl_off_t offset, int origin) {
  // Curl seeks when it has to send the body again, for example after a redirect. Only a position
  // from the start is supported, and moving there is just a new offset, since read_at takes its
  // position on each call.
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  static_cast<PartCursor*>(user)->offset = offset;
  return CURL_SEEKFUNC_OK;
}

Mime buildMime(CURL* easy, const std::vector<MultipartPart>& parts, std::vector<std::unique_ptr<PartCursor>>& cursors) {
  Mime mime(curl_mime_init(easy));
  if (!mime) return mime;
  for (const auto& part : parts) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    if (!p) continue;
    curl_mime_name(p, part.name.c_str());
    if (part.source && part.source->read_at) {
      // Each cursor is allocated on its own because curl keeps its raw address; growing the vector
      // then moves only the owning pointers.
      auto& cursor = cursors.emplace_back(std::make_unique<PartCursor>());
      cursor->source = part.source.get();
      curl_mime_data_cb(p, static_cast<curl_off_t>(part.source->size), &readPart, &seekPart, nullptr, cursor.get());
    } else {
      // Curl copies these bytes, and the explicit size lets them contain zero bytes.
      curl_mime_data(p, part.data.data(), part.data.size());
    }
    if (!part.filename.empty()) curl_mime_filename(p, part.filename.c_str());
    if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
  }
  return mime;
}

// Runs the transfer on a private multi handle so a cancel token is looked at every few
// milliseconds instead of only when curl calls back.
CURLcode perform(CURLM* multi_handle, CURL* easy, const HttpRequest& request, Transfer& transfer) {
  MultiAttachment attachment(multi_handle, easy);
  // This only bounds the wait: curl_multi_poll returns earlier when a socket is ready or one of
  // curl's own timers is due.
  const int wait_ms = request.cancel ? kCancelPollMs : 1000;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_handle, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_handle, &queued)) {
      // The transfer's real outcome arrives as this message; curl_multi_perform itself reports
      // only trouble with the multi handle.
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
    }
    if (running == 0) return CURLE_OK;
    if (request.cancel && request.cancel->cancelled()) {
      transfer.aborted_by_caller = true;
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (curl_multi_poll(multi_handle, nullptr, 0, wait_ms, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    // Checked again after the wait so that a cancel during it ends the request before curl does
    // more work.
    if (request.cancel && request.cancel->cancelled()) {
      transfer.aborted_by_caller = true;
      return CURLE_ABORTED_BY_CALLBACK;
    }
  }
}

// The order of the checks matters. A refused connection also ends as CURLE_ABORTED_BY_CALLBACK and
// would read as cancelled if the foreign listener were not tested first, and the size flag has to
// come before curl's generic write error.
std::string describeFailure(CURL* easy, CURLcode code, const HttpRequest& request, const Transfer& transfer) {
  const std::string prefix = opName(request.method) + " \"" + redactedUrl(request.url) + "\": ";
  if (!transfer.foreign_listener.empty()) {
    return prefix + "dial tcp " + joinHostPort(transfer.foreign_ip, std::to_string(transfer.foreign_port)) +
           ": connect: connection refused";
  }
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return prefix + "reply body larger than " + std::to_string(request.max_body) + " bytes";
  if (transfer.aborted_by_caller || code == CURLE_ABORTED_BY_CALLBACK) return prefix + "context canceled";
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // Without a timeout on the request only the connect ceiling can have expired, so the text
    // speaks of dialling.
    if (request.timeout.count() == 0) {
      const UrlHostPort hp = hostPortFromUrl(request.url);
      return prefix + "dial tcp " + joinHostPort(hp.host, hp.port) + ": i/o timeout";
    }
    if (transfer.headers_done) return prefix + "context deadline exceeded";
    return prefix + "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
  }
  if (code == CURLE_COULDNT_RESOLVE_HOST) {
    return prefix + "dial tcp: lookup " + hostPortFromUrl(request.url).host + ": no such host";
  }
  if (code == CURLE_COULDNT_CONNECT) {
    long os_errno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
    // Without a system error there is no reason to name, and curl's own text at the end is used.
    if (os_errno != 0) {
      UrlHostPort hp = hostPortFromUrl(request.url);
      const char* ip = nullptr;
      // Names the address that was dialled when curl knows it, and the host from the URL
      // otherwise.
      if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip) hp.host = ip;
      return prefix + "dial tcp " + joinHostPort(hp.host, hp.port) + ": connect: " +
             lowerStrerror(static_cast<int>(os_errno));
    }
  }
  return prefix + curl_easy_strerror(code);
}

}  // namespace

// A connection curl has opened and then left to the caller. The easy handle is kept because it
// owns the socket and any TLS state, and destroying it closes both.
class CurlRawConnection : public RawConnection {
 public:
  CurlRawConnection(EasyHandle easy, curl_socket_t fd) : easy_(std::move(easy)), fd_(fd) {}
  int fd() const override { return static_cast<int>(fd_); }
  bool sendAll(std::string_view data, std::chrono::milliseconds patience) override {
    while (!data.empty()) {
      size_t sent = 0;
      const CURLcode code = curl_easy_send(easy_.get(), data.data(), data.size(), &sent);
      if (code == CURLE_AGAIN) {
        pollfd p{static_cast<int>(fd_), POLLOUT, 0};
        // The patience applies to each wait, not to the whole call, so a peer that keeps accepting
        // a little can stretch it. A timeout or a poll error gives false, possibly after part of
        // the data went out.
        if (::poll(&p, 1, static_cast<int>(patience.count())) <= 0) return false;
        continue;
      }
      if (code != CURLE_OK) return false;
      data.remove_prefix(sent);
    }
    return true;
  }
  // Appends what has arrived and returns true while the connection is open, even if nothing came.
  // False means closed or failed, though bytes read earlier in the same call are still in out.
  bool receive(std::string& out) override {
    char buffer[65536];
    for (;;) {
      size_t got = 0;
      const CURLcode code = curl_easy_recv(easy_.get(), buffer, sizeof buffer, &got);
      // Reads until curl has no more. With TLS, decrypted bytes can sit inside curl where polling
      // the socket does not show them, so one read per wake-up would not be enough.
      if (code == CURLE_AGAIN) return true;
      if (code != CURLE_OK || got == 0) return false;
      out.append(buffer, got);
    }
  }

 private:
  EasyHandle easy_;
  curl_socket_t fd_;
};

class CurlTransport : public HttpTransport {
 public:
  // The pool has a fixed heap address, which curl's socket callbacks hold for as long as a
  // connection lives.
  explicit CurlTransport(const HttpModuleHost& host) : pool_(std::make_unique<ConnectionPool>(host)) {}
  HttpResponse send(const HttpRequest& request) override;
  std::unique_ptr<RawConnection> connectRaw(const std::string& url, std::chrono::milliseconds timeout,
                                            std::string& error) override;

 private:
  std::unique_ptr<ConnectionPool> pool_;
};

HttpResponse CurlTransport::send(const HttpRequest& request) {
  initCurlOnce();
  HttpResponse response;
  Transfer transfer;
  transfer.request = &request;
  transfer.response = &response;
  transfer.pool = pool_.get();

  const UrlHostPort origin = hostPortFromUrl(request.url);
  const auto scheme = request.url.find("://");
  // The key is the capitalised scheme, host and port, with the default port written out, so a URL
  // that names port 80 shares a channel with one that leaves it off.
  auto channel = pool_->take((scheme == std::string::npos ? "" : upperAscii(request.url.substr(0, scheme))) + "://" +
                             joinHostPort(origin.host, origin.port));
  if (!channel) {
    response.error = opName(request.method) + " \"" + redactedUrl(request.url) + "\": " +
                     curl_easy_strerror(CURLE_FAILED_INIT);
    return response;
  }
  CURL* h = channel->easy.get();
  const std::string method = upperAscii(request.method.empty() ? "GET" : request.method);
  const bool multipart = !request.multipart.empty();
  // Methods that carry a body always send one (possibly empty), so Content-Length is present.
  const bool sends_body = multipart || request.body_source || method == "POST" || method == "PUT" || method == "PATCH" ||
                          (method != "GET" && method != "HEAD" && !request.body.empty());

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which would not work with requests on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, kNoProxy);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is held to the same two schemes, so a server cannot send the client on to another
  // protocol curl supports.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A body announced longer than the bound is refused before it is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  // No else is needed: following is off by default, and the reset after each request restored the
  // defaults.
  if (request.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  if (request.timeout.count() > 0) {
    const long timeout_ms = static_cast<long>(request.timeout.count());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    // A timeout of 5,000 ms also bounds connecting at 5,000; one of 60,000 leaves connecting at
    // 30,000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout_ms, kMaxConnectTimeoutMs));
  } else {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kMaxConnectTimeoutMs);
  }

  Mime mime;
  std::vector<std::unique_ptr<PartCursor>> cursors;
  // The first form that applies wins: multipart, then a streamed source, then HEAD, then the body
  // held in memory.
  if (multipart) {
    mime = buildMime(h, request.multipart, cursors);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    // Curl's form and post options imply POST; this replaces only the method word and keeps the
    // body handling.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (request.body_source && request.body_source->read_at) {
    auto& cursor = cursors.emplace_back(std::make_unique<PartCursor>());
    cursor->source = request.body_source.get();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // With no fields set, curl pulls the body through readPart() instead of from memory.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_source->size));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readPart);
    curl_easy_setopt(h, CURLOPT_READDATA, cursor.get());
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &seekPart);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, cursor.get());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    // Tells curl to expect no body, so it does not wait for the length a HEAD reply announces.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (sends_body) {
    // The size comes from the string, so curl does not measure it up to the first zero byte. Curl
    // does not copy the data; the caller's request keeps it alive through the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  HeaderList headers = buildHeaders(request, sends_body);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBodyData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // Progress reporting is off by default, and onProgress() would not be called without this.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &openSocketCallback);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, pool_.get());
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &closeSocketCallback);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, pool_.get());

  const CURLcode code = perform(channel->multi.get(), h, request, transfer);
  if (code != CURLE_OK) {
    // Built before the reset, while the handle still holds the error number and address it asks
    // for.
    response.error = describeFailure(h, code, request, transfer);
    response.status = 0;
    response.headers.clear();
    // A failed request shows no partial reply. Pieces already passed to on_body cannot be taken
    // back, so a streaming caller has to look at error.
    response.body.clear();
  } else {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
  }
  // The handle lets go of this request's headers and form before they go.
  curl_easy_reset(h);
  // The reset clears options but leaves the multi handle's connections alone, so the next request
  // to this origin can reuse them.
  pool_->give(std::move(channel));
  return response;
}

std::unique_ptr<RawConnection> CurlTransport::connectRaw(const std::string& url, std::chrono::milliseconds timeout,
                                                         std::string& error) {
  initCurlOnce();
  const std::string prefix = "Get \"" + redactedUrl(url) + "\": ";
  // A handle of its own rather than a pooled channel, because the connection leaves with the
  // caller.
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    error = prefix + curl_easy_strerror(CURLE_FAILED_INIT);
    return nullptr;
  }
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, kNoProxy);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Curl connects, including any TLS handshake, and stops there without sending a request.
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(static_cast<long>(timeout.count()), kMaxConnectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &openSocketCallback);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, pool_.get());
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &closeSocketCallback);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, pool_.get());
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // Filled only to share describeFailure(); the empty method reads as "Get", matching the prefix
    // above.
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    error = describeFailure(h, code, request, Transfer{});
    return nullptr;
  }
  // A request's connection is vetted before its first byte; this one before it is handed out.
  curl_socket_t fd = CURL_SOCKET_BAD;
  curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &fd);
  const auto ends = fd == CURL_SOCKET_BAD ? std::nullopt : connectionEnds(static_cast<int>(fd));
  // Ends that cannot be read count as refused, so a connection nobody could vet is not handed out.
  const auto refused = ends ? pool_->refused(*ends) : std::optional<std::string>("a connection of unknown ends");
  if (refused) {
    error = prefix + "dial tcp " + (ends ? joinHostPort(ends->peer_ip, std::to_string(ends->peer_port)) : std::string("?")) +
            ": connect: connection refused";
    // Returning destroys the easy handle, which closes the connection through closeSocket().
    return nullptr;
  }
  // The pool must outlive this object: closing its socket later still calls back into the pool, so
  // the transport has to be destroyed after it.
  return std::make_unique<CurlRawConnection>(std::move(easy), fd);
}

}  // namespace kestrowan::base

// C linkage keeps the symbol's name plain so it can be looked up once the module is loaded, and
// the visibility attribute exports it even if the module hides its symbols by default.
extern "C" __attribute__((visibility("default"))) kestrowan::base::HttpTransport* kestrowan_http_transport(
    const kestrowan::base::HttpModuleHost* host) {
  // Exceptions derived from std::exception stop at this C boundary; the loader sees a null pointer
  // instead.
  try {
    return new kestrowan::base::CurlTransport(*host);  // owned by the caller's unique_ptr
  } catch (const std::exception&) {
    return nullptr;
  }
}

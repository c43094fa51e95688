/*
 * Runs an HTTP server on a background thread and answers its requests from a table of routes that
 * a test can change while it runs. Each handled request is copied into a log first, then matched
 * to an exact route, a prefix route or a 404, and the chosen reply is sent whole or chunk by
 * chunk. Worker threads and the test share the routes and the log under one mutex, while a second
 * mutex guards the flag that cuts delays short. start() binds before it launches the listener, and
 * stop() raises that flag before it shuts the server down and joins.
 */
#include "tests/fakes/fake_peer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestrowan::fakes {
namespace {

// Enough workers that a reply held back by `delay` never holds up other requests.
constexpr size_t kWorkerThreads = 32;
// Idle keep-alive connections are dropped soon, so stop() does not wait long for them.
constexpr time_t kKeepAliveSeconds = 1;
// As the real peers: a kept-alive connection is not closed after a handful of requests.
constexpr size_t kKeepAliveMaxRequests = 100000;
constexpr auto kStartWait = std::chrono::seconds(5);
// The library listens with a backlog of five; a burst of clients beyond that would have its
// connection attempts dropped and retried a second later.
constexpr int kListenBacklog = 128;
constexpr const char* kNotFoundBody = R"({"error":"not found"})";

// Headers the server library adds to a request itself; the client never sent them.
constexpr const char* kSyntheticHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

std::string upperAscii(std::string s) {
  // toupper takes an int that must fit an unsigned char, so a plain negative char has to be cast
  // first.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool equalsFold(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A client that hangs up while a reply is written must not end the test process.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

RecordedRequest recordOf(const httplib::Request& req) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.target = req.target;
  // "/a?x=1" gives "x=1"; a target without '?' leaves the query empty.
  if (const auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
  rec.body = req.body;
  for (const auto& [name, value] : req.headers) {
    const bool synthetic = std::any_of(std::begin(kSyntheticHeaders), std::end(kSyntheticHeaders),
                                       [&](const char* s) { return name == s; });
    if (!synthetic) rec.headers.emplace_back(name, value);
  }
  // emplace does not overwrite, so for "?a=1&a=2" the map keeps a = "1".
  for (const auto& [name, value] : req.params) rec.params.emplace(name, value);
  for (const auto& [name, part] : req.files) {
    rec.files.push_back(RecordedPart{part.name, part.filename, part.content_type, part.content});
  }
  return rec;
}

// Reaches the listening socket, which the library keeps to itself.
class PeerServer : public httplib::Server {
 public:
  // Calling listen() again on a socket that already listens updates its backlog, so this must come
  // after the bind and before clients arrive in numbers.
  void widenBacklog() { ::listen(svr_sock_, kListenBacklog); }
};

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsFold(key, name)) return value;
  }
  return {};
}

// State shared by the test's thread, the listener and the workers. `mu` guards the routes and the
// log, `stop_mu` guards `stopping`; keeping them apart lets a reply wait out its delay without
// blocking routing or logging.
struct FakePeer::Impl {
  // Holds either a sequence or a handler. A non-empty sequence wins; with neither, the route
  // answers 404.
  struct Route {
    std::vector<FakeReply> sequence;
    size_t next = 0;
    FakeHandler handler;
  };
  struct PrefixRoute {
    std::string method;
    std::string prefix;
    FakeHandler handler;
  };

  std::string host;
  int port = 0;

  mutable std::mutex mu;
  // Mutable, like `mu`, so that const readers can lock and wait.
  mutable std::condition_variable log_changed;
  std::map<std::pair<std::string, std::string>, Route> exact;
  std::vector<PrefixRoute> prefixes;
  std::vector<RecordedRequest> log;

  // Delayed replies end their wait early when the peer stops, so stop() is quick.
  std::mutex stop_mu;
  std::condition_variable stop_signal;
  bool stopping = false;

  // Non-null while the peer is started; start() and stop() use it to turn a repeated call into a
  // no-op.
  std::unique_ptr<PeerServer> server;
  std::thread listener;

  // False when the wait was cut short by stop().
  bool waitUnlessStopping(std::chrono::milliseconds d) {
    std::unique_lock lock(stop_mu);
    // wait_for returns the predicate's final value, which is true when stopping, hence the
    // negation. A stop raised before the wait began is noticed at once.
    return !stop_signal.wait_for(lock, d, [&] { return stopping; });
  }

  // Picks the reply under `mu` but runs a handler only after releasing it. For each method tried,
  // an exact route is looked up before the prefixes.
  FakeReply replyFor(const RecordedRequest& rec) {
    FakeHandler handler;
    {
      std::lock_guard lock(mu);
      std::vector<std::string> methods{rec.method};
      // A HEAD request without a route of its own falls back to the GET routes.
      if (rec.method == "HEAD") methods.emplace_back("GET");
      for (const auto& m : methods) {
        if (auto it = exact.find({m, rec.path}); it != exact.end()) {
          Route& r = it->second;
          if (!r.sequence.empty()) {
            FakeReply reply = r.sequence[r.next];
            // The index stops at the last entry: three replies are served as 0, 1, 2, 2 and so on.
            if (r.next + 1 < r.sequence.size()) ++r.next;
            return reply;
          }
          handler = r.handler;
          // An exact match ends the search even when its handler is null, so prefixes are not
          // consulted for that path.
          break;
        }
        const PrefixRoute* best = nullptr;
        for (const auto& p : prefixes) {
          // With prefixes "/api" and "/api/tags", the path "/api/tags/x" takes the second whatever
          // the order of registration, since a longer match replaces a shorter one.
          if (p.method == m && rec.path.compare(0, p.prefix.size(), p.prefix) == 0 &&
              (!best || p.prefix.size() > best->prefix.size())) {
            best = &p;
          }
        }
        if (best) {
          handler = best->handler;
          break;
        }
      }
    }
    // Called without the lock, so a handler may itself add routes or read the log; holding `mu`
    // here would deadlock it. Handlers can therefore run on several workers at once and must guard
    // their own state.
    if (handler) return handler(rec);
    FakeReply not_found;
    not_found.status = 404;
    not_found.body = kNotFoundBody;
    return not_found;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec = recordOf(req);
    {
      // Logged before the reply is chosen or delayed, so a test can wait for a request to arrive
      // while its answer is still held back.
      std::lock_guard lock(mu);
      log.push_back(rec);
    }
    log_changed.notify_all();

    FakeReply reply = replyFor(rec);
    // The result is ignored: a stop shortens the delay, and the reply is still filled in.
    if (reply.delay.count() > 0) waitUnlessStopping(reply.delay);

    res.status = reply.status;
    std::string content_type = reply.content_type;
    for (const auto& [name, value] : reply.headers) {
      // Kept out of set_header because the body setters below add their own Content-Type, and the
      // reply would otherwise carry two.
      if (equalsFold(name, "Content-Type")) {
        content_type = value;
      } else {
        res.set_header(name, value);
      }
    }
    if (reply.chunks.empty()) {
      if (content_type.empty()) {
        // Assigning the body directly leaves the reply without a Content-Type header.
        res.body = reply.body;
      } else {
        res.set_content(reply.body, content_type);
      }
      return;
    }
    // The provider runs after this function has returned, and repeatedly, so the chunks and the
    // position live on the heap, shared by the copies of the lambda.
    auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.chunks));
    auto index = std::make_shared<size_t>(0);
    const auto chunk_delay = reply.chunk_delay;
    auto before_chunk = reply.before_chunk;
    const bool cut_off = reply.cut_off;
    res.set_chunked_content_provider(
        content_type.empty() ? "application/octet-stream" : content_type,
        [this, chunks, index, chunk_delay, before_chunk, cut_off](size_t, httplib::DataSink& sink) {
          if (*index == chunks->size()) return false;  // cut off: the connection goes without an end
          // There is no pause before the first chunk, as `delay` already covers it. A stop during
          // a pause abandons the rest of the body.
          if (*index > 0 && chunk_delay.count() > 0 && !waitUnlessStopping(chunk_delay)) return false;
          if (before_chunk) before_chunk(*index);
          const std::string& chunk = (*chunks)[*index];
          // A zero-length chunk marks the end of a chunked body, so an empty piece is not written;
          // it still counts as an index and still gets its pause and callback.
          if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
          // With two chunks and no cut_off, the second call raises the index to 2 and finishes the
          // body. With cut_off it stays open, and the next call returns false at the top.
          if (++*index == chunks->size() && !cut_off) sink.done();
          return true;
        });
  }
};

FakePeer::FakePeer(std::string host, int port) : impl_(std::make_unique<Impl>()) {
  ignoreBrokenPipes();
  impl_->host = std::move(host);
  impl_->port = port;
  start();
}

FakePeer::~FakePeer() { stop(); }

int FakePeer::port() const { return impl_->port; }

std::string FakePeer::host() const { return impl_->host; }

std::string FakePeer::baseUrl() const {
  const std::string& h = impl_->host;
  return "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port);
}

void FakePeer::route(std::string method, std::string path, FakeReply reply) {
  // A single reply is a sequence of one, which repeats forever.
  routeSequence(std::move(method), std::move(path), {std::move(reply)});
}

void FakePeer::route(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->exact[{upperAscii(std::move(method)), std::move(path)}] = Impl::Route{{}, 0, std::move(handler)};
}

void FakePeer::routeSequence(std::string method, std::string path, std::vector<FakeReply> replies) {
  std::lock_guard lock(impl_->mu);
  // The whole route is overwritten, so setting it again also starts the sequence from its first
  // reply.
  impl_->exact[{upperAscii(std::move(method)), std::move(path)}] = Impl::Route{std::move(replies), 0, nullptr};
}

void FakePeer::routePrefix(std::string method, std::string prefix, FakeHandler handler) {
  std::lock_guard lock(impl_->mu);
  // Upper-cased before the search below, which compares it with stored methods that are already
  // upper case.
  method = upperAscii(std::move(method));
  auto& prefixes = impl_->prefixes;
  prefixes.erase(std::remove_if(prefixes.begin(), prefixes.end(),
                                [&](const Impl::PrefixRoute& p) { return p.method == method && p.prefix == prefix; }),
                 prefixes.end());
  prefixes.push_back(Impl::PrefixRoute{std::move(method), std::move(prefix), std::move(handler)});
}

std::vector<RecordedRequest> FakePeer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

size_t FakePeer::count(std::string_view method, std::string_view path) const {
  const std::string m = upperAscii(std::string(method));
  std::lock_guard lock(impl_->mu);
  return static_cast<size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                           [&](const RecordedRequest& r) { return r.method == m && r.path == path; }));
}

void FakePeer::clearLog() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

bool FakePeer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  // Counts what the log holds now, including earlier requests, so it returns at once if n are
  // already there; clearLog() restarts the count.
  return impl_->log_changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

void FakePeer::stop() {
  if (!impl_->server) return;
  {
    std::lock_guard lock(impl_->stop_mu);
    // Set before the server is stopped, because the join below waits for workers that may be
    // sleeping in a delay.
    impl_->stopping = true;
  }
  impl_->stop_signal.notify_all();
  impl_->server->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  // Released only after the join, since the listener thread uses the server through a raw pointer.
  // The port stays in impl_ for a later start().
  impl_->server.reset();
}

void FakePeer::start() {
  if (impl_->server) return;
  auto server = std::make_unique<PeerServer>();
  // The library takes ownership of the queue it is handed.
  server->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release(); };
  server->set_keep_alive_timeout(kKeepAliveSeconds);
  server->set_keep_alive_max_count(kKeepAliveMaxRequests);
  // A reply's head and body go out in two writes: without this, a kept-alive connection waits
  // out the client's delayed acknowledgement before each body.
  server->set_tcp_nodelay(true);
  const httplib::Server::Handler handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res);
  };
  // The pattern matches any path, so requests without a route also reach handle() and are logged.
  // Get serves HEAD as well.
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  server->Options(".*", handler);

  const std::string where = impl_->host + ":" + std::to_string(impl_->port);
  if (impl_->port == 0) {
    const int port = server->bind_to_any_port(impl_->host);
    if (port <= 0) throw std::runtime_error("fake peer cannot listen on " + where);
    // Remembered so that baseUrl() stays valid and a restart binds the same port again.
    impl_->port = port;
  } else if (!server->bind_to_port(impl_->host, impl_->port)) {
    throw std::runtime_error("fake peer cannot listen on " + where);
  }
  server->widenBacklog();
  {
    // Cleared before the listener runs; left over from an earlier stop(), it would cut every delay
    // short.
    std::lock_guard lock(impl_->stop_mu);
    impl_->stopping = false;
  }
  PeerServer* s = server.get();
  impl_->listener = std::thread([s] { s->listen_after_bind(); });
  // The socket already queues connections; waiting for the accept loop makes a later stop() reliable.
  const auto give_up = std::chrono::steady_clock::now() + kStartWait;
  while (!s->is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stored before the check because stop() does nothing without a server, and the listener must be
  // joined before the exception leaves.
  impl_->server = std::move(server);
  if (!s->is_running()) {
    stop();
    throw std::runtime_error("fake peer did not start on " + where);
  }
}

}  // namespace kestrowan::fakes

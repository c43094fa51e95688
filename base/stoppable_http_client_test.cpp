/*
 * Checks against a local peer that a stop ends a request already in flight and that a later one
 * does not reach the peer. The request runs on a second thread while the peer withholds its reply,
 * so the client cannot finish before the stop. It runs once without and once with a token from the
 * caller.
 */
#include "base/stoppable_http_client.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/fakes/fake_peer.h"

namespace kestrowan::base {
namespace {

// A peer whose route reads the request and then holds the reply until the test lets it go.
class HeldPeer {
 public:
  HeldPeer() {
    peer_.route("POST", "/held", [this](const fakes::RecordedRequest&) {
      // A promise can be set only once, so one peer serves a single request to this route.
      arrived_.set_value();
      released_.wait();
      return fakes::replyWith(200, "{}");
    });
  }
  // Runs before the members are destroyed, so a route still waiting is let go before `peer_` goes
  // down.
  ~HeldPeer() { release_.set_value(); }
  void waitForArrival() { arrived_future_.wait(); }
  std::string url(const char* path) const { return peer_.baseUrl() + path; }
  size_t requestCount() const { return peer_.requests().size(); }

 private:
  std::promise<void> arrived_;
  std::future<void> arrived_future_ = arrived_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  // Declared last and so destroyed first, while the promises and futures its route uses still
  // exist.
  fakes::FakePeer peer_{"127.0.0.1"};
};

TEST(StoppableHttpClient, TheStopEndsARequestInFlightAndNoneIsSentAfterIt) {
  for (const bool own_token : {false, true}) {
    SCOPED_TRACE(own_token ? "the caller's own token" : "no token of the caller's");
    HeldPeer peer;
    StoppableHttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = peer.url("/held");
    request.timeout = std::chrono::milliseconds(0);  // no deadline: only the stop can end it
    if (own_token) request.cancel = std::make_shared<CancelToken>();
    auto in_flight = std::async(std::launch::async, [&] { return client.send(request); });
    // Without this wait the stop could come before the send, and the test would see a refusal
    // instead of a cancelled request.
    peer.waitForArrival();
    client.stop();
    const HttpResponse ended = in_flight.get();
    EXPECT_NE(ended.error.find("context canceled"), std::string::npos) << ended.error;
    // The copied request shares the token, so the stop's effect shows in the caller's own copy.
    if (own_token) {
      EXPECT_TRUE(request.cancel->cancelled());
    }

    const HttpResponse later = client.postJson(peer.url("/other"), "{}", std::chrono::seconds(5));
    EXPECT_NE(later.error.find("context canceled"), std::string::npos) << later.error;
    EXPECT_EQ(peer.requestCount(), 1u) << "nothing is sent after the stop";
  }
}

}  // namespace
}  // namespace kestrowan::base

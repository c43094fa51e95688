/*
 * Drives Endpoints against a fake HTTP peer, the settings table and environment variables, and
 * checks which list wins when memory, cache, a fetched reply and the defaults disagree. The
 * fixture starts with both overrides unset, and a test then points the metadata variable at its
 * peer, serves a list and resolves. Time is the fixture's now_, which moves only when a test adds
 * to it, so expiry is exact and needs no waiting. Counting the peer's requests tells a list that
 * was kept from one that was fetched again.
 */
#include "session/endpoints.h"

#include <gtest/gtest.h>

#include "core/test_profile.h"
#include "tests/fakes/fake_peer.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using core::test_support::ScopedEnv;
using fakes::FakePeer;
using fakes::FakeReply;
using std::chrono::seconds;

// Holds no update address: the update role falls back to the sync default, which is why the first
// test expects kDefaults.sync twice.
const EndpointDefaults kDefaults{"https://sync.default.test", "https://admin.default.test",
                                 "https://web.default.test"};

// The update role gets the same address as sync. The "extra" member is there to prove that an
// unknown key neither fails the reading nor reaches the cache.
std::string listJson(int version, const std::string& sync, int ttl = 900, const std::string& admin = "https://a.test") {
  base::Json j = {{"version", version},
                  {"updated_at", "2024-01-01"},
                  {"endpoints", {{"sync", sync}, {"admin", admin}, {"update", sync}, {"student_web", "https://w.test"}}},
                  {"ttl_seconds", ttl},
                  {"min_client", {{"windows", "1.0.0"}}},
                  {"extra", true}};
  return base::dumpJson(j);
}

class EndpointsTest : public test_support::SessionTest {
 protected:
  // Unsetting both variables first keeps the environment of the machine running the tests from
  // choosing the addresses.
  EndpointsTest() : metadata_url_("ENDPOINTS_METADATA_URL", std::nullopt), force_("FORCE_SYNC_URL", std::nullopt) {}

  // A generous time-out by default: a loaded machine must not turn a served list into a time-out.
  std::unique_ptr<Endpoints> make(std::chrono::milliseconds fetch_timeout = std::chrono::seconds(5)) {
    EndpointsOptions options;
    options.defaults = kDefaults;
    options.fetch_timeout = fetch_timeout;
    // Captures the fixture, not a time, so adding to now_ ages the list of an Endpoints that
    // already exists. The object must not outlive the fixture.
    options.now = [this] { return now_; };
    return std::make_unique<Endpoints>(proc().settings, proc().http, options);
  }
  // The spaces around the address check that the variable is trimmed before use. The final 1 lets
  // a later call overwrite an earlier peer's address.
  void pointAt(const FakePeer& peer) { ::setenv("ENDPOINTS_METADATA_URL", (" " + peer.baseUrl() + "/list ").c_str(), 1); }
  void serve(FakePeer& peer, const std::string& body, int status = 200) {
    peer.route("GET", "/list", test_support::reply(status, body));
  }
  // A fatal assertion in a helper returns from the helper alone, so the test body would still run
  // on after a failed write.
  void cache(const std::string& json) { ASSERT_FALSE(proc().settings.setAppSetting("resolved_endpoints", json)); }

  // Starts 1000 hours past the clock's zero, the value fetched_ begins with, so a time that was
  // never set cannot pass for a recent one.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};

 private:
  ScopedEnv metadata_url_;
  ScopedEnv force_;
};

TEST_F(EndpointsTest, WithoutConfigurationTheBuiltInDefaultsServe) {
  auto endpoints = make();
  const EndpointsSet set = endpoints->GetResolvedEndpoints();
  EXPECT_EQ(set, (EndpointsSet{kDefaults.sync, kDefaults.admin, kDefaults.sync, kDefaults.student_web}));
  const EndpointMetadata m = endpoints->ResolveEndpoints();
  EXPECT_EQ(m.version, 0);
  EXPECT_EQ(m.ttl_seconds, 900);
  // Comparing the dumped text also fixes the order of the keys and the null written for an absent
  // min_client.
  EXPECT_EQ(base::dumpJson(base::Json(m)),
            R"({"version":0,"updated_at":"","endpoints":{"sync":"https://sync.default.test","admin":"https://admin.default.test","update":"https://sync.default.test","student_web":"https://web.default.test"},"ttl_seconds":900,"min_client":null})");
  // Defaults are never written to the cache.
  EXPECT_EQ(proc().settings.getAppSetting("resolved_endpoints"), "");

  // The program's own build settings give HTTPS addresses of their own.
  const EndpointDefaults built = builtInEndpointDefaults();
  EXPECT_EQ(built.sync.rfind("https://", 0), 0u);
  EXPECT_NE(built.admin, built.sync);
  EXPECT_NE(built.student_web, built.sync);
}

TEST_F(EndpointsTest, FetchedListIsNormalisedAdoptedAndCached) {
  FakePeer peer;
  pointAt(peer);
  // Three repairs in one list: the sync address loses its spaces and all three slashes, the admin
  // address "/" becomes empty and takes the default, and a ttl of 0 becomes 900.
  serve(peer, listJson(3, " https://sync.fetched.test/// ", 0, "/"));
  auto endpoints = make();
  const EndpointMetadata m = endpoints->ResolveEndpoints();
  EXPECT_EQ(m.version, 3);
  EXPECT_EQ(m.endpoints.sync, "https://sync.fetched.test");
  EXPECT_EQ(m.endpoints.admin, kDefaults.admin);
  EXPECT_EQ(m.ttl_seconds, 900);
  EXPECT_EQ(m.min_client, (base::Json{{"windows", "1.0.0"}}));
  ASSERT_EQ(peer.count("GET", "/list"), 1u);
  EXPECT_EQ(peer.requests()[0].header("User-Agent"), "kestrowan-orvalen/v1.0.14");

  // The cached text holds the repaired values and lacks "extra", so it was written from the record
  // and not copied from the reply's body.
  const auto cached = base::parseJson(proc().settings.getAppSetting("resolved_endpoints"));
  ASSERT_TRUE(cached);
  EXPECT_EQ((*cached)["version"], 3);
  EXPECT_EQ((*cached)["ttl_seconds"], 900);
  EXPECT_EQ((*cached)["endpoints"]["sync"], "https://sync.fetched.test");
  EXPECT_FALSE(cached->contains("extra"));
}

TEST_F(EndpointsTest, HeldVersionWinsOverALowerFetchAndEqualReplacesIt) {
  FakePeer peer;
  pointAt(peer);
  auto endpoints = make();
  serve(peer, listJson(5, "https://five.test", 60));
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://five.test");

  // One second past the 60 second ttl, so the next call has to fetch and meets a lower version.
  now_ += seconds(61);
  serve(peer, listJson(4, "https://four.test", 60));
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://five.test");
  // Not adopted, so the time stays and the next call fetches again.
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://five.test");
  // One adopted fetch and two dropped ones. Had the first drop renewed the time, the following
  // call would have been served from memory and the count would be 2.
  EXPECT_EQ(peer.count("GET", "/list"), 3u);

  serve(peer, listJson(5, "https://five-again.test", 60));
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://five-again.test");
}

TEST_F(EndpointsTest, CachedVersionBeatsALowerFetchWhenNothingIsHeld) {
  // Nothing is in memory yet, so version 6 can lose only if the fetched list is also compared with
  // the settings row.
  cache(listJson(7, "https://seven.test"));
  FakePeer peer;
  pointAt(peer);
  serve(peer, listJson(6, "https://six.test"));
  auto endpoints = make();
  EXPECT_EQ(endpoints->ResolveEndpoints().version, 7);
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://seven.test");
  // The dropped list was not written over the cache.
  EXPECT_EQ((*base::parseJson(proc().settings.getAppSetting("resolved_endpoints")))["version"], 7);
}

TEST_F(EndpointsTest, TimeToLiveDecidesWhenToFetchAgain) {
  FakePeer peer;
  pointAt(peer);
  serve(peer, listJson(1, "https://one.test", 900));
  auto endpoints = make();
  endpoints->ResolveEndpoints();
  now_ += seconds(899);
  endpoints->ResolveEndpoints();
  EXPECT_EQ(peer.count("GET", "/list"), 1u);
  // Exactly 900 seconds have now passed. Age 899 was still fresh, so a list expires when its age
  // equals its ttl, not one second later.
  now_ += seconds(1);
  endpoints->ResolveEndpoints();
  EXPECT_EQ(peer.count("GET", "/list"), 2u);
}

TEST_F(EndpointsTest, CachedListWithoutTtlIsFreshFor900Seconds) {
  // The slashes show that a list read from the cache is normalised like a fetched one, and the ttl
  // of 0 again counts as 900.
  cache(listJson(2, "https://cached.test///", 0));
  auto endpoints = make();
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://cached.test");
  FakePeer peer;
  // The variable is set after the object was built and first used, so this also relies on the
  // address being read at each fetch, not kept from construction.
  pointAt(peer);
  serve(peer, listJson(9, "https://nine.test"));
  now_ += seconds(899);
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://cached.test");
  EXPECT_EQ(peer.count("GET", "/list"), 0u);
  now_ += seconds(1);
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://nine.test");
}

TEST_F(EndpointsTest, FailedFetchesFallBackSilently) {
  struct Case {
    int status;
    std::string body;
  };
  // The first body is a valid list, so only its status 500 can rule it out. The others arrive with
  // status 200 and fail in parsing or on a member's type: a text version, a fractional version, a
  // numeric address and a numeric min_client entry.
  const Case cases[] = {{500, listJson(1, "https://x.test")},
                        {200, "not json"},
                        {200, R"({"version":"5"})"},
                        {200, R"({"version":1.5})"},
                        {200, R"({"endpoints":{"sync":7}})"},
                        {200, R"({"min_client":{"windows":1}})"}};
  for (const Case& c : cases) {
    FakePeer peer;
    pointAt(peer);
    serve(peer, c.body, c.status);
    auto endpoints = make();
    EXPECT_EQ(endpoints->ResolveEndpoints().endpoints.sync, kDefaults.sync) << c.body;
    // Shows that the default came after a real attempt, and that a failed fetch is not repeated
    // within the same call.
    EXPECT_EQ(peer.count("GET", "/list"), 1u);
  }
}

TEST_F(EndpointsTest, FetchThatTimesOutKeepsTheHeldList) {
  FakePeer peer;
  pointAt(peer);
  serve(peer, listJson(1, "https://one.test", 60));
  auto endpoints = make(std::chrono::seconds(1));
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://one.test");

  now_ += seconds(61);
  FakeReply slow = test_support::reply(200, listJson(2, "https://two.test", 60));
  // Three seconds against a time-out of one leaves a wide margin, so the reply cannot arrive in
  // time even on a slow machine.
  slow.delay = std::chrono::milliseconds(3000);
  peer.route("GET", "/list", slow);
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://one.test");
  // The held list's time did not move: the next call tries again and adopts.
  serve(peer, listJson(2, "https://two.test", 60));
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://two.test");
}

TEST_F(EndpointsTest, ForceSyncUrlOverridesSyncAndUpdateOnly) {
  // The spaces are trimmed but the trailing slash stays: a forced address skips the normalising
  // that listed addresses go through.
  ScopedEnv force("FORCE_SYNC_URL", "  https://forced.test/ ");
  auto endpoints = make();
  EXPECT_EQ(endpoints->ResolvedSyncURL(), "https://forced.test/");
  EXPECT_EQ(endpoints->ResolvedUpdateURL(), "https://forced.test/");
  const EndpointsSet set = endpoints->GetResolvedEndpoints();
  EXPECT_EQ(set.sync, "https://forced.test/");
  EXPECT_EQ(set.update, "https://forced.test/");
  EXPECT_EQ(set.admin, kDefaults.admin);
  EXPECT_EQ(set.student_web, kDefaults.student_web);
  EXPECT_EQ(endpoints->ResolvedAdminURL(), kDefaults.admin);
  EXPECT_EQ(endpoints->ResolvedStudentWebURL(), kDefaults.student_web);
}

TEST_F(EndpointsTest, ConcurrentResolutionsWaitForTheRunningFetch) {
  FakePeer peer;
  pointAt(peer);
  FakeReply slow = test_support::reply(200, listJson(1, "https://one.test"));
  // The delay keeps the first fetch running while the other threads start. If the lock were
  // released during the fetch, they would find no list held and send requests of their own,
  // raising the count above 1.
  slow.delay = std::chrono::milliseconds(150);
  peer.route("GET", "/list", slow);
  auto endpoints = make();
  std::vector<std::thread> callers;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates. The results are read only after the joins.
  std::vector<std::string> seen(4);
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&, i] { seen[i] = endpoints->ResolvedSyncURL(); });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(peer.count("GET", "/list"), 1u);
  for (const auto& s : seen) EXPECT_EQ(s, "https://one.test");
}

TEST_F(EndpointsTest, PersonalSyncBaseFollowsItsOwnOverrideFirst) {
  auto endpoints = make();
  {
    ScopedEnv personal("PERSONAL_SYNC_SERVER_URL", std::string(" https://personal.test/// "));
    EXPECT_EQ(endpoints->personalSyncBaseURL(), "https://personal.test");
  }
  // A blank value counts as unset, so the call falls through to ResolvedSyncURL and its default.
  ScopedEnv personal("PERSONAL_SYNC_SERVER_URL", std::string("  "));
  EXPECT_EQ(endpoints->personalSyncBaseURL(), kDefaults.sync);
  ScopedEnv force("FORCE_SYNC_URL", std::string("https://forced.test/"));
  // The slash survives because removing slashes applies to the personal override alone; the forced
  // address is handed on as ResolvedSyncURL returns it.
  EXPECT_EQ(endpoints->personalSyncBaseURL(), "https://forced.test/");
}

}  // namespace
}  // namespace kestrowan::session

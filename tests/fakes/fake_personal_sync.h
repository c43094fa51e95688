#pragma once
// A sync server's personal-account routes on a FakePeer, for tests: accounts wait for the code
// "123456" after sign-up, a sign-in hands out a token, and each account keeps one roster copy.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/fake_peer.h"

namespace kestrowan::fakes {

class FakePersonalSync {
 public:
  static constexpr char kCode[] = "123456";

  explicit FakePersonalSync(FakePeer& peer);

  // The `data_json` each push delivered, in arrival order.
  std::vector<std::string> pushedCopies() const;

 private:
  struct Account {
    std::string password;
    std::string name;
    bool verified = false;
    std::string data_json = {};
  };

  FakeReply signIn(const std::string& email, const Account& account);
  Account* byToken(const RecordedRequest& req);

  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;
  std::map<std::string, std::string> tokens_;  // token → e-mail address
  std::vector<std::string> pushed_;
};

}  // namespace kestrowan::fakes

/*
 * Answers automation calls from memory: the factory makes objects for registered ProgIDs and keeps
 * a pointer to each, so a test can still inspect one that the tested code has dropped. An object
 * logs a member's use first and then looks for a script; without one the answer is an empty
 * success. The locks cover the log and create(), not the public maps, so scripts belong in place
 * before other threads use the object.
 */
#pragma once
// A scriptable automation for tests: ProgIDs that create objects, members answered by scripts,
// and a log of every member used.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hwp/hwp_automation.h"

namespace kestrowan::hwp {

class FakeDispatch : public Dispatch {
 public:
  using Script = std::function<DispatchResult(const std::vector<Variant>&)>;

  DispatchResult call(const std::string& member, const std::vector<Variant>& args) override {
    // note() releases the lock before the script runs, so a script may use this same object or
    // read its log.
    note("call:" + member);
    if (auto it = calls.find(member); it != calls.end()) return it->second(args);
    return {};
  }
  DispatchResult get(const std::string& property) override {
    note("get:" + property);
    // Comes before the script lookup, so a dead object fails here even if Version is scripted.
    // Other members go on answering.
    if (property == "Version" && !alive) return {std::monostate{}, "The RPC server is unavailable."};
    if (auto it = gets.find(property); it != gets.end()) return it->second({});
    if (property == "Version") return {std::string("fake 1.0"), ""};
    return {};
  }
  DispatchResult put(const std::string& property, const Variant& value) override {
    note("put:" + property + "=" + variantText(value));
    // The value is only logged; a later get() does not return it.
    return {};
  }
  std::vector<std::string> log() const {
    std::lock_guard lock(mu_);
    return log_;
  }

  bool alive = true;  // false: the process behind it is gone and Version fails
  std::map<std::string, Script> calls;
  std::map<std::string, Script> gets;

 private:
  void note(std::string entry) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(entry));
  }
  mutable std::mutex mu_;
  std::vector<std::string> log_;
};

class FakeHwpAutomation : public HwpAutomation {
 public:
  DispatchPtr create(const std::string& prog_id) override {
    std::lock_guard lock(mu_);
    // Recorded before the registration check, so refused ProgIDs are listed too.
    attempts.push_back(prog_id);
    if (!registered.count(prog_id)) return nullptr;
    auto object = std::make_shared<FakeDispatch>();
    // Runs with mu_ held, so the hook must not call create() on this factory: the mutex is not
    // recursive.
    if (on_create) on_create(*object);
    created.push_back(object);
    return object;
  }

  std::set<std::string> registered{"HWPFrame.HwpObject"};
  std::function<void(FakeDispatch&)> on_create;
  std::vector<std::string> attempts;
  std::vector<std::shared_ptr<FakeDispatch>> created;

 private:
  std::mutex mu_;
};

}  // namespace kestrowan::hwp

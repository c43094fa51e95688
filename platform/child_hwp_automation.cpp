#include "platform/child_hwp_automation.h"

#include <poll.h>

#include <cstdlib>
#include <filesystem>

#include "base/child_end.h"
#include "base/log.h"
#include "base/process_runner.h"
#include "hwp/dispatch_wire.h"
#include "hwp/document_budget.h"
#include "hwp/hwpx_automation.h"
#include "platform/document_engine.h"

namespace kestrowan::platform {
namespace {

namespace wire = hwp::wire;
using Clock = std::chrono::steady_clock;

constexpr const char* kDisconnected = "The object invoked has disconnected from its clients.";

// A job's child faults its whole working set in afresh and frees it at its end; its heap in huge
// pages (where the system gives them on request) makes both a fraction of the work. The program's
// own tunables are kept.
std::string hugePageTunables() {
  const char* own = std::getenv("GLIBC_TUNABLES");
  std::string tunables = own && *own ? std::string(own) + ":" : std::string();
  return tunables + "glibc.malloc.hugetlb=1";
}

}  // namespace

// One child and the objects it serves; ended once, after which every request fails.
class ChildHwpAutomation::Session {
 public:
  Session(const std::vector<std::string>& command, std::chrono::seconds cpu, std::chrono::milliseconds wall)
      : command_(command), cpu_(cpu), wall_(wall) {}
  ~Session() { finish(false); }

  // The job it serves from now: its sender's mark, and its wall time from here.
  void watch(std::shared_ptr<const std::atomic<bool>> given_up) {
    std::lock_guard lock(mu_);
    given_up_ = std::move(given_up);
    deadline_ = Clock::now() + wall_;
  }

  // Starts the child ahead of its job, so the job does not wait for it to load.
  void prestart() {
    std::lock_guard lock(mu_);
    if (!ended_) startLocked();
  }

  // A spare that has ended before its job (its end is readable: a child sends nothing unasked)
  // would answer for nothing it did; it is not used.
  bool usable() {
    std::lock_guard lock(mu_);
    if (ended_ || !child_) return !ended_;
    pollfd fd{child_->channel(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 0;
  }

  // The answer's frame, or nothing once the child has ended (then `reason()` may say why).
  std::optional<std::string> request(const std::string& payload, bool answered) {
    std::lock_guard lock(mu_);
    if (ended_ || !startLocked()) return std::nullopt;
    const auto keep_waiting = [this] {
      if (given_up_ && given_up_->load()) return false;
      return Clock::now() < deadline_;
    };
    std::string frame;
    if (wire::sendFrame(child_->channel(), payload) && (!answered || wire::receiveFrame(child_->channel(), frame, keep_waiting))) {
      answered_ = answered_ || answered;
      return frame;
    }
    endLocked(!keep_waiting());
    return std::nullopt;
  }

  // Ended by its owner, not by its document: no reason is told. The child's peak, 0 when none ran.
  uint64_t finish(bool kill) {
    std::lock_guard lock(mu_);
    ended_ = true;
    return child_ ? child_->end(kill).peak_rss_bytes : 0;
  }

  // Killed now, reaped by `finish`: the kernel tears it down meanwhile.
  void kill() {
    std::lock_guard lock(mu_);
    ended_ = true;
    if (child_) child_->kill();
  }

  std::string reason() {
    std::lock_guard lock(mu_);
    return reason_;
  }

 private:
  bool startLocked() {
    if (child_) return true;
    base::ProcessOptions options;
    options.argv = command_;
    options.cpu_limit = cpu_;
    options.extra_env = {{"GLIBC_TUNABLES", hugePageTunables()}};
    std::string error;
    child_ = base::ChannelChild::start(options, error);
    if (!child_) {
      base::logf("[HWP-Worker] Document engine not started: {}", error);
      ended_ = true;
      return false;
    }
    if (deadline_ == Clock::time_point{}) deadline_ = Clock::now() + wall_;
    return true;
  }

  void endLocked(bool kill) {
    ended_ = true;
    const base::ProcessResult& end = child_->end(kill);
    const bool given_up = given_up_ && given_up_->load();
    switch (base::childEnd(end, {0, cpu_, false})) {
      case base::ChildEnd::kTooLarge:
        reason_ = hwp::kDocumentTooLarge;
        break;
      case base::ChildEnd::kTimedOut:
        reason_ = given_up ? hwp::kDocumentStopped : kEngineChildTimedOut;
        break;
      case base::ChildEnd::kFailed:
        // A child that never answered could not load the engine (it said why on standard error).
        if (!answered_) reason_ = kDocumentEngineUnavailable;
        break;
      case base::ChildEnd::kDone:
        break;
    }
    if (!reason_.empty()) base::logf("[HWP-Worker] Document engine stopped: {}", reason_);
  }

  const std::vector<std::string> command_;
  const std::chrono::seconds cpu_;
  const std::chrono::milliseconds wall_;
  std::mutex mu_;
  std::shared_ptr<const std::atomic<bool>> given_up_;
  std::unique_ptr<base::ChannelChild> child_;
  Clock::time_point deadline_;
  bool ended_ = false;
  bool answered_ = false;
  std::string reason_;
};

namespace {

using Session = ChildHwpAutomation::Session;

class Remote : public hwp::Dispatch {
 public:
  // `handle` 0: the object `prog_id` names, made in the child when first used.
  Remote(std::shared_ptr<Session> session, uint64_t handle, std::string prog_id = {})
      : session_(std::move(session)), handle_(handle), prog_id_(std::move(prog_id)) {}
  ~Remote() override {
    if (!handle_) return;
    wire::Writer release;
    release.u8(static_cast<uint8_t>(wire::Op::kRelease));
    release.u64(handle_);
    release.text("");
    release.u64(0);
    session_->request(release.bytes(), false);
  }

  hwp::DispatchResult call(const std::string& member, const std::vector<hwp::Variant>& args) override {
    return send(wire::Op::kCall, member, args);
  }
  hwp::DispatchResult get(const std::string& property) override { return send(wire::Op::kGet, property, {}); }
  hwp::DispatchResult put(const std::string& property, const hwp::Variant& value) override {
    return send(wire::Op::kPut, property, {value});
  }

  const Session* session() const { return session_.get(); }
  uint64_t handle() const { return handle_; }

 private:
  hwp::DispatchResult send(wire::Op op, const std::string& member, const std::vector<hwp::Variant>& args) {
    if (!handle_ && !made()) return ended(op, member);
    wire::Writer request;
    request.u8(static_cast<uint8_t>(op));
    request.u64(handle_);
    request.text(member);
    request.u64(args.size());
    const wire::ObjectOut out = [this](const hwp::DispatchPtr& object) -> uint64_t {
      const auto* remote = dynamic_cast<const Remote*>(object.get());
      return remote && remote->session() == session_.get() ? remote->handle() : 0;
    };
    for (const hwp::Variant& arg : args) request.variant(arg, out);
    const std::optional<std::string> frame = session_->request(request.bytes(), true);
    if (!frame) return ended(op, member);
    wire::Reader answer(*frame);
    hwp::DispatchResult result;
    result.value = answer.variant([this](uint64_t handle) { return std::make_shared<Remote>(session_, handle); });
    result.error = answer.text();
    if (!answer.ok()) return {std::monostate{}, kDisconnected};
    return result;
  }

  bool made() {
    wire::Writer request;
    request.u8(static_cast<uint8_t>(wire::Op::kCreate));
    request.u64(0);
    request.text(prog_id_);
    request.u64(0);
    const std::optional<std::string> frame = session_->request(request.bytes(), true);
    if (!frame) return false;
    wire::Reader answer(*frame);
    std::vector<uint64_t> made;
    answer.variant([&](uint64_t handle) {
      made.push_back(handle);
      return hwp::DispatchPtr();
    });
    if (!answer.ok() || made.empty()) return false;
    handle_ = made.front();
    return true;
  }

  // What a member answers once the child is gone: the reason it ended at a limit under the
  // open-failure property, a disconnection everywhere else.
  hwp::DispatchResult ended(wire::Op op, const std::string& member) {
    if (op == wire::Op::kGet && member == hwp::kOpenFailureProperty) {
      if (std::string reason = session_->reason(); !reason.empty()) return {reason, ""};
    }
    return {std::monostate{}, kDisconnected};
  }

  const std::shared_ptr<Session> session_;
  uint64_t handle_;
  const std::string prog_id_;
};

}  // namespace

ChildHwpAutomation::ChildHwpAutomation(std::vector<std::string> command, std::chrono::seconds cpu_limit,
                                       std::chrono::milliseconds wall_limit, bool spare)
    : command_(std::move(command)), cpu_limit_(cpu_limit), wall_limit_(wall_limit), spare_wanted_(spare) {}

ChildHwpAutomation::~ChildHwpAutomation() {
  std::lock_guard lock(mu_);
  if (session_) session_->finish(true);
  if (spare_) spare_->finish(true);
}

std::shared_ptr<ChildHwpAutomation::Session> ChildHwpAutomation::session() {
  std::lock_guard lock(mu_);
  if (!session_) {
    session_ = std::make_shared<Session>(command_, cpu_limit_, wall_limit_);
    session_->watch(given_up_);
  }
  return session_;
}

hwp::DispatchPtr ChildHwpAutomation::create(const std::string& prog_id) {
  if (prog_id != hwp::kHwpxEngineProgId) return nullptr;
  return std::make_shared<Remote>(session(), 0, prog_id);
}

void ChildHwpAutomation::watchJob(std::shared_ptr<const std::atomic<bool>> given_up) {
  std::shared_ptr<Session> ended, dead_spare, spare;
  {
    std::lock_guard lock(mu_);
    const bool job_starts = given_up != nullptr;
    given_up_ = std::move(given_up);
    if (job_starts) {
      // The spare started at the last job's end serves this one, unused until now.
      if (spare_ && spare_->usable()) session_ = std::move(spare_);
      dead_spare = std::move(spare_);
      // Also a session made before the job (by a probe that only created an object) serves it.
      if (session_) session_->watch(given_up_);
    } else {
      // Each job has a child of its own, ended with it; the next job's child is started now.
      ended = std::move(session_);
      if (spare_wanted_) spare = spare_ = std::make_shared<Session>(command_, cpu_limit_, wall_limit_);
    }
  }
  // Its job is done and answered for: killed, it is gone at once, sparing its clean-up. The
  // spare starts while the kernel frees the ended child's memory.
  if (ended) ended->kill();
  if (dead_spare) dead_spare->kill();
  if (spare) spare->prestart();
  if (ended) {
    const uint64_t peak = ended->finish(true);
    if (peak) {
      last_peak_ = peak;
      base::logf("[HWP-Worker] Document engine peak: {} MB", peak >> 20);
    }
  }
  if (dead_spare) dead_spare->finish(true);
}

std::vector<std::string> ownEngineCommand() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return {ec ? std::string("kestrowan") : self.string(), "--document-engine"};
}

}  // namespace kestrowan::platform

#pragma once
// One running instance per user: the first launch holds a lock and listens on a Unix-domain
// socket named after the instance id; a later launch asks it to show its window and ends. The
// lock may lie apart from the socket (beside the data it protects), so launches that see
// different runtime folders still meet at one lock.
//
// The lock is an flock() on "<id>.lock", which the kernel drops when its holder dies, so a crashed
// run never blocks the next start; the holder replaces whatever socket file a crash left behind.
// A quitting instance stops listening first and keeps the lock until its stores are closed; a
// launch that meets it waits for the lock and then starts.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace kestrowan::platform {

class SingleInstance {
 public:
  enum class Outcome {
    kAcquired,    // this process is the running instance now
    kHandedOver,  // another instance runs and was asked to show its window: end this process
    kBusy,        // another instance held the lock and did not answer within the patience: end
                  // this process too, as two instances on one store would replay its writes twice
    kFailed,      // the lock could not be taken or checked; see error()
  };

  // `dir` holds the lock and the socket; by default privateRuntimeDir().
  explicit SingleInstance(std::string id);
  SingleInstance(std::string id, std::filesystem::path dir);
  // The socket in `socket_dir`, the lock in `lock_dir` (in `socket_dir` when empty).
  SingleInstance(std::string id, std::filesystem::path socket_dir, std::filesystem::path lock_dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // `on_show` runs on the listener thread for every later launch. While another instance holds
  // the lock without answering (starting, or quitting), this waits up to the patience for it to
  // answer or to let the lock go.
  Outcome acquire(std::function<void()> on_show);
  void setPatience(std::chrono::steady_clock::duration patience) { patience_ = patience; }
  // Later launches are no longer answered (they wait for the lock instead); the lock stays held.
  void stopListening();
  const std::string& error() const { return error_; }

  std::filesystem::path socketPath() const;
  std::filesystem::path lockPath() const;

 private:
  enum class Answer { kShown, kNone };
  Answer askToShow();
  bool listenForLaterLaunches(std::function<void()> on_show);
  void listen();

  std::string id_;
  std::filesystem::path dir_;
  std::filesystem::path lock_dir_;
  std::string error_;
  // Past a quitting instance's stop deadline (4 s) and its stores' closing, yet short enough that
  // a launch which cannot reach the running instance (another runtime folder) ends promptly.
  std::chrono::steady_clock::duration patience_ = std::chrono::seconds(8);
  std::function<void()> on_show_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::thread listener_;
};

}  // namespace kestrowan::platform

/*
 * Log lines and plain console prints take separate paths here. A log line passes through one
 * lazily built logger to a sink that feeds both standard output and the ring, while plain prints
 * go straight to the stream under a lock of their own.
 */
#include "base/log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>

namespace kestrowan::base {
namespace {

constexpr const char* kLoggerName = "kestrowan";

// Console and ring behind one lock, so the ring and the console see lines in the same order
// and the ring can be read while other threads log.
class RingAndConsoleSink : public spdlog::sinks::dist_sink_mt {
 public:
  RingAndConsoleSink() : ring_(std::make_shared<spdlog::sinks::ringbuffer_sink_st>(kLogRingCapacity)) {
    add_sink(std::make_shared<spdlog::sinks::stdout_sink_st>());
    add_sink(ring_);
  }
  std::vector<std::string> entries() {
    // The same mutex a log call holds, since the ring has no lock itself.
    std::lock_guard lock(mutex_);
    return ring_->last_formatted();
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_st> ring_;
};

struct Logging {
  std::shared_ptr<RingAndConsoleSink> sink;
  std::shared_ptr<spdlog::logger> logger;
};

Logging& logging() {
  static Logging instance = [] {
    Logging l;
    l.sink = std::make_shared<RingAndConsoleSink>();
    // Handed on to the sinks already added, so both must be in place by now.
    l.sink->set_pattern("%Y/%m/%d %H:%M:%S %v");
    l.logger = std::make_shared<spdlog::logger>(kLoggerName, l.sink);
    l.logger->set_level(spdlog::level::trace);
    l.logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(l.logger);
    return l;
  }();
  return instance;
}

std::mutex& consoleMutex() {
  static std::mutex mu;
  return mu;
}

void writeLine(FILE* stream, std::string_view line) {
  std::lock_guard lock(consoleMutex());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void initLogging() { logging(); }

// Passed without format arguments, so braces in the text print unchanged.
void logLine(std::string_view text) { logging().logger->info(text); }

std::vector<std::string> logRingEntries() { return logging().sink->entries(); }

void consolePrint(std::string_view line) { writeLine(stdout, line); }

void consoleError(std::string_view line) { writeLine(stderr, line); }

}  // namespace kestrowan::base

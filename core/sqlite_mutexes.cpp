#include "core/sqlite_mutexes.h"

#include <pthread.h>
#include <sqlite3.h>

#include <array>
#include <memory>
#include <new>

namespace kestrowan::core {
namespace {

struct Mutex {
  pthread_mutex_t handle;
};

// SQLite's static mutexes, SQLITE_MUTEX_STATIC_MAIN (2) to SQLITE_MUTEX_STATIC_VFS3 (13); they
// live for the whole process, as SQLite's own do.
constexpr int kFirstStatic = SQLITE_MUTEX_STATIC_MAIN;
constexpr int kLastStatic = SQLITE_MUTEX_STATIC_VFS3;
std::array<Mutex, kLastStatic - kFirstStatic + 1> statics;

bool initialise(pthread_mutex_t& handle, int kind) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool ok = pthread_mutexattr_settype(&attributes, kind) == 0 && pthread_mutex_init(&handle, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ok;
}

int init() {
  static const bool ready = [] {
    for (Mutex& m : statics) {
      if (!initialise(m.handle, PTHREAD_MUTEX_ADAPTIVE_NP)) return false;
    }
    return true;
  }();
  return ready ? SQLITE_OK : SQLITE_NOMEM;
}

int end() { return SQLITE_OK; }

sqlite3_mutex* alloc(int type) {
  if (type == SQLITE_MUTEX_FAST || type == SQLITE_MUTEX_RECURSIVE) {
    std::unique_ptr<Mutex> m;
    try {
      m = std::make_unique<Mutex>();
    } catch (const std::bad_alloc&) {
      return nullptr;  // SQLite reports it as out of memory
    }
    const int kind = type == SQLITE_MUTEX_RECURSIVE ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ADAPTIVE_NP;
    if (!initialise(m->handle, kind)) return nullptr;
    // SQLite holds it until it hands it back to release().
    return reinterpret_cast<sqlite3_mutex*>(m.release());
  }
  if (type < kFirstStatic || type > kLastStatic) return nullptr;
  return reinterpret_cast<sqlite3_mutex*>(&statics[static_cast<size_t>(type - kFirstStatic)]);
}

Mutex* of(sqlite3_mutex* p) { return reinterpret_cast<Mutex*>(p); }

bool isStatic(const Mutex* m) { return m >= statics.data() && m < statics.data() + statics.size(); }

void release(sqlite3_mutex* p) {
  Mutex* m = of(p);
  if (m == nullptr || isStatic(m)) return;
  pthread_mutex_destroy(&m->handle);
  const std::unique_ptr<Mutex> owned(m);
}

void enter(sqlite3_mutex* p) { pthread_mutex_lock(&of(p)->handle); }

int tryEnter(sqlite3_mutex* p) { return pthread_mutex_trylock(&of(p)->handle) == 0 ? SQLITE_OK : SQLITE_BUSY; }

void leave(sqlite3_mutex* p) { pthread_mutex_unlock(&of(p)->handle); }

// xMutexHeld and xMutexNotheld are for SQLite's debug builds only and may be left out.
const sqlite3_mutex_methods kMethods = {init, end, alloc, release, enter, tryEnter, leave, nullptr, nullptr};

}  // namespace

const sqlite3_mutex_methods& adaptiveSqliteMutexes() { return kMethods; }

}  // namespace kestrowan::core

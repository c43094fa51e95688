#pragma once
// SQLite's mutexes as adaptive ones: a thread that finds one held spins a little before it
// sleeps. Reads on several connections of one file take the file's shared-memory mutex around a
// lock call of a microsecond or two; a thread put to sleep for it waits for the scheduler to wake
// it, many times longer than the hold it waited for.
struct sqlite3_mutex_methods;

namespace kestrowan::core {

const sqlite3_mutex_methods& adaptiveSqliteMutexes();

}  // namespace kestrowan::core

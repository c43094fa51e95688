#pragma once
// The wiki status of each document, kept in rag_meta so the knowledge page can poll it and it
// outlives the process.
#include <string>

#include "core/store.h"

namespace kestrowan::knowledge {

inline constexpr const char* kWikiPending = "pending";
inline constexpr const char* kWikiProcessing = "processing";
inline constexpr const char* kWikiDone = "done";
inline constexpr const char* kWikiQueueFull = "failed:queue full";
inline constexpr const char* kWikiSecureDBNil = "failed:secureDB is nil";
inline constexpr const char* kWikiDocNotFound = "failed:doc not found in local_knowledge";
inline constexpr const char* kWikiInternalPanic = "failed:internal panic";
inline constexpr const char* kWikiInterrupted = "failed:interrupted";
inline constexpr const char* kWikiFailedPrefix = "failed:";
inline constexpr const char* kWikiNone = "none";

// A failed write is ignored: the previous value stays.
void setWikiStatus(core::Store& db, const std::string& docID, const std::string& status);
// "none" when there is no row or the read fails.
std::string getWikiStatus(core::Store& db, const std::string& docID);
// Runs cut short by the end of the process would otherwise spin for ever on the page; they
// become "failed:interrupted", which the page offers to retry.
void markInterruptedWikiRuns(core::Store& db);

}  // namespace kestrowan::knowledge

#pragma once
// The document engine run as a child of the program or of a document script: once the engine is
// loaded and before any document is read, the child limits its own data segment to what it holds
// then plus one document's budget, so no shape of document passes it whatever the engine's own
// counting misses. The CPU time is limited by whoever starts the child.
#include <ostream>
#include <string>
#include <vector>

#include "platform/document_engine.h"

namespace kestrowan::platform {

// The command that serves the engine's automation objects to the program (automation_server.h).
inline constexpr char kServeCommand[] = "serve";

int runEngineChild(DocumentEngine& engine, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrowan::platform

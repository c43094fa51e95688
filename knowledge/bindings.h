#pragma once
#include "core/binder.h"
#include "knowledge/knowledge_services.h"

namespace kestrowan::knowledge {

void bindKnowledgeOperations(core::Binder& binder, KnowledgeServices& services);

}  // namespace kestrowan::knowledge

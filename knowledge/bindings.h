/*
 * Declares one registration function per service object, so a caller can bind just the groups it
 * has objects for. No header below is named after WikiReads; its declaration has to arrive through
 * one of those included.
 */
#pragma once
#include "core/binder.h"
#include "knowledge/knowledge_mirror.h"
#include "knowledge/knowledge_services.h"
#include "knowledge/linker_mirror.h"
#include "knowledge/query_refiner.h"
#include "knowledge/todo_extractor.h"

namespace kestrowan::knowledge {

void bindKnowledgeOperations(core::Binder& binder, KnowledgeServices& services);
void bindKnowledgeMirrorOperations(core::Binder& binder, KnowledgeMirror& mirror);
void bindTodoExtractionOperations(core::Binder& binder, TodoExtractor& extractor);
void bindQueryRefinementOperations(core::Binder& binder, QueryRefiner& refiner);
void bindWikiOperations(core::Binder& binder, WikiReads& wiki);
void bindLinkerOperations(core::Binder& binder, LinkerMirror& linkers);

}  // namespace kestrowan::knowledge

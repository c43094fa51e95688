/*
 * Sets up a migrated retrieval database and two installed local models, then offers helpers that
 * build a run and read back its results. mirror writes to the secure store, while status and
 * scalar read from rag_, so a test feeds one database and checks the other. The environment guards
 * leave no admin address and set a known key, so the endpoint choice does not depend on the
 * machine.
 */
#pragma once
// For tests of the wiki: the AI engine's fixture with a retrieval database of its own, a mirrored
// document, and the synthesis run wired to the fakes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/ai_test_support.h"
#include "knowledge/knowledge_test_support.h"
#include "knowledge/rag_db.h"
#include "knowledge/wiki_status.h"
#include "knowledge/wiki_synthesis.h"

namespace kestrowan::knowledge::test_support {

class WikiFixture : public ai::test_support::AiFixture {
 protected:
  WikiFixture() : rag_(core::Store::open(root() / "rag.db")) {
    rag_->with([](core::Connection& c) { migrateLocalRAG(c); });
    state_.setSchoolCode("S0001");
    // Only qwen2.5:3b is a favourite of the model choice, so offline runs name it even though
    // llama3 is listed first.
    models_.setModels({{"llama3"}, {"qwen2.5:3b"}});
  }

  WikiModelDeps modelDeps() {
    return WikiModelDeps{http_, ai_->server, ai_->router, peers_, state_, std::chrono::milliseconds(1000)};
  }
  std::unique_ptr<WikiSynthesis> synthesis() {
    return std::make_unique<WikiSynthesis>(*rag_, WikiSynthesisDeps{modelDeps(), secure_});
  }
  void mirror(const std::string& id, const std::string& title, const std::string& content) {
    secure_.store()->with([&](core::Connection& c) {
      // Mirroring the same id again replaces the earlier document.
      c.exec(
          "INSERT OR REPLACE INTO local_knowledge (id, title, source_type, original_filename, file_url, "
          "markdown_content, created_at, user_name) VALUES (?, ?, 'file', '', '', ?, '2025-03-02T09:00:00Z', '')",
          id, title, content);
    });
  }
  std::string status(const std::string& id) { return getWikiStatus(*rag_, id); }
  template <typename T = std::string>
  T scalar(const std::string& sql) {
    return scalarOf<T>(*rag_, sql);
  }

  std::unique_ptr<core::Store> rag_;
  core::test_support::ScopedEnv admin_base_{"ADMIN_WEB_BASE_URL", std::nullopt};
  core::test_support::ScopedEnv api_key_{"SCHOOL_SYNC_API_KEY", "sync-key-123"};
};

}  // namespace kestrowan::knowledge::test_support

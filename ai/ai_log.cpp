/*
 * Keeps AI inputs and answers in the local_ai_logs table, encrypting both texts on the way in and
 * decrypting them on the way out. Each operation takes one handle from the secure store and uses
 * it throughout. Saving and deleting turn store failures into core::OpError, while listing answers
 * them with an empty list.
 */
#include "ai/ai_log.h"

#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"

namespace kestrowan::ai {

void AiLog::SaveAILog(const std::string& prompt_type, const std::string& input_data,
                      const std::string& generated_content) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  std::string input;
  std::string output;
  // Both texts are encrypted before the store is touched, so a CryptoError on either one leaves no
  // row behind.
  try {
    input = handle.crypto->Encrypt(input_data);
    output = handle.crypto->Encrypt(generated_content);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
  try {
    handle.store->with([&](core::Connection& c) {
      c.exec("INSERT INTO local_ai_logs (id, prompt_type, input_data, generated_content) VALUES (?, ?, ?, ?)",
             base::newUuid(), prompt_type, input, output);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

std::vector<AILog> AiLog::GetAILogs() {
  std::vector<AILog> logs;
  const auto handle = secure_.get();
  if (!handle) return logs;
  try {
    handle.store->with([&](core::Connection& c) {
      // Rows saved within one second share their time; the later insert still lists first.
      auto stmt = c.prepare(
          "SELECT id, prompt_type, input_data, generated_content, created_at FROM local_ai_logs "
          "ORDER BY created_at DESC, rowid DESC LIMIT ?");
      stmt.bind(1, kAILogListLimit);
      while (stmt.step()) {
        // A row with NULL in one of these four columns is skipped but has already counted toward
        // the LIMIT, so the list can be shorter than 50 while older rows exist.
        if (stmt.isNull(0) || stmt.isNull(1) || stmt.isNull(2) || stmt.isNull(3)) continue;
        logs.push_back(AILog{stmt.text(0), stmt.text(1), handle.crypto->Decrypt(stmt.text(2)),
                             handle.crypto->Decrypt(stmt.text(3)), base::sqliteToRfc3339(stmt.text(4))});
      }
    });
  } catch (const core::StoreError&) {
    // Rows read before the failure are dropped too, so a partial list is not returned.
    return {};
  }
  return logs;
}

void AiLog::DeleteAILog(const std::string& id) {
  const auto handle = secure_.require(core::kLocalDbNotInitialized);
  try {
    handle.store->with([&](core::Connection& c) { c.exec("DELETE FROM local_ai_logs WHERE id = ?", id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::ai

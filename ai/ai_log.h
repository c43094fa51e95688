#pragma once
// A local record of AI generations. Input and output may name students, so both are stored
// encrypted; the kind of prompt is stored as given.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::ai {

inline constexpr int kAILogListLimit = 50;

struct AILog {
  std::string id;
  std::string prompt_type;
  std::string input_data;         // decrypted
  std::string generated_content;  // decrypted
  std::string created_at;         // RFC 3339, UTC
};
KESTROWAN_RECORD(AILog, id, prompt_type, input_data, generated_content, created_at)

class AiLog {
 public:
  explicit AiLog(const core::SecureStore& secure) : secure_(secure) {}

  // Returned errors: no store, a failed encryption (nothing stored), a failed insert.
  void SaveAILog(const std::string& prompt_type, const std::string& input_data,
                 const std::string& generated_content);
  // The 50 newest; empty without a store or when the query fails. Rows that cannot be read are
  // skipped; text that is no ciphertext (rows from before encryption) comes back as it is.
  std::vector<AILog> GetAILogs();
  // An unknown id deletes nothing and is no failure.
  void DeleteAILog(const std::string& id);

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::ai

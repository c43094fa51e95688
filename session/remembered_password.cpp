#include "session/remembered_password.h"

#include <optional>

#include "core/crypto.h"
#include "core/op_error.h"
#include "core/store_messages.h"

namespace kestrowan::session {
namespace {

constexpr char kInvalidMode[] = "invalid mode: ";
constexpr char kNoLocalKey[] = "local encryption key not available";

std::optional<std::string> settingsKey(const std::string& mode) {
  if (mode == "school") return std::string(kRememberedPasswordSchoolKey);
  if (mode == "personal") return std::string(kRememberedPasswordPersonalKey);
  return std::nullopt;
}

}  // namespace

void RememberedPassword::SaveRememberedPassword(const std::string& mode, const std::string& password) const {
  const auto key = settingsKey(mode);
  if (!key) throw core::OpError(kInvalidMode + mode);
  const auto handle = secure_.get();
  if (!handle) throw core::OpError(core::kSecureDbNotInitialized);
  if (password.empty()) {
    // Forgetting needs no key: a logout on a machine whose key is gone still clears the row.
    if (auto err = settings_.deleteAppSetting(*key)) throw core::OpError(*err);
    return;
  }
  if (!handle.crypto->hasKey()) throw core::OpError(kNoLocalKey);
  std::string sealed;
  try {
    sealed = handle.crypto->Encrypt(password);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
  if (auto err = settings_.setAppSetting(*key, sealed)) throw core::OpError(*err);
}

std::string RememberedPassword::GetRememberedPassword(const std::string& mode) const {
  const auto key = settingsKey(mode);
  if (!key) return "";
  const auto handle = secure_.get();
  if (!handle || !handle.crypto->hasKey()) return "";
  const std::string stored = settings_.getAppSetting(*key);
  if (stored.empty()) return "";
  // Decrypt hands back what it cannot open; that text is no password. An opened value always
  // differs from its stored form, which is longer than the plaintext.
  std::string plain = handle.crypto->Decrypt(stored);
  if (plain == stored) return "";
  return plain;
}

void bindRememberedPasswordOperations(core::Binder& binder, RememberedPassword& remembered) {
  binder.bind("SaveRememberedPassword", &RememberedPassword::SaveRememberedPassword, &remembered);
  binder.bind("GetRememberedPassword", &RememberedPassword::GetRememberedPassword, &remembered);
}

}  // namespace kestrowan::session

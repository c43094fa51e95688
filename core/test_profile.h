/*
 * Points three environment variables at folders below a fresh temporary directory while a test
 * runs, then deletes the directory and puts the old values back. The fixture makes its root first
 * and derives the variables' values from it.
 */
#pragma once
// For tests: a temporary profile (HOME, APPDATA, XDG_CONFIG_HOME) so nothing touches the real one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrowan::core::test_support {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // A variable that was not set leaves old_ empty, so the destructor unsets it again rather than
    // setting it to "".
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a bare pointer, so the name must outlive the object; the fixture passes literals.
  const char* name_;
  std::optional<std::string> old_;
};

class TempProfile : public ::testing::Test {
 protected:
  TempProfile()
      : root_(makeRoot()),
        home_("HOME", (root_ / "home").string()),
        appdata_("APPDATA", (root_ / "appdata").string()),
        xdg_("XDG_CONFIG_HOME", (root_ / "xdg").string()) {
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "appdata");
  }
  ~TempProfile() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  static std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-core-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  // Has to stay declared before the three variables: members are initialised in this order, and
  // their values are built from root_.
  std::filesystem::path root_;
  ScopedEnv home_;
  ScopedEnv appdata_;
  ScopedEnv xdg_;
};

}  // namespace kestrowan::core::test_support

#pragma once
// For tests of this folder that call the record operations through the bound frame, so names and
// argument order are the page's.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "core/binder.h"
#include "records/bindings.h"
#include "records/records_test_support.h"

namespace kestrowan::records::test_support {

inline constexpr char kUuidV4[] = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

class BoundRecordsTest : public RecordsTest {
 protected:
  BoundRecordsTest() { bindRecordsOperations(binder_, services_); }

  base::Json call(const std::string& operation, const base::Json& args) {
    const auto outcome = binder_.invoke(operation, args.dump());
    EXPECT_TRUE(outcome.ok) << operation << ": " << outcome.error;
    return outcome.result;
  }
  std::string failure(const std::string& operation, const base::Json& args) {
    const auto outcome = binder_.invoke(operation, args.dump());
    EXPECT_FALSE(outcome.ok) << operation;
    return outcome.error;
  }

  RecordsServices services_{secure_, activity_log_, queue_, [] {}};
  core::Binder binder_;
};

}  // namespace kestrowan::records::test_support

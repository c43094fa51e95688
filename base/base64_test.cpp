#include "base/base64.h"

#include <gtest/gtest.h>

namespace kestrowan::base {
namespace {

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
      {"학생", "7ZWZ7IOd"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64Encode(plain), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, plain);
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (size_t len = 0; len <= bytes.size(); len += 37) {
    const std::string part = bytes.substr(0, len);
    EXPECT_EQ(base64Decode(base64Encode(part)), part) << len;
  }
  EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
}

TEST(Base64Test, RejectsMalformedText) {
  for (const std::string bad : {
           "Zg",          // length not a multiple of four
           "Zg=",         // short padding
           "Zm9vY",       // stray character
           "Z===",        // too much padding
           "====",        // padding only
           "=Zg=",        // padding first
           "Zg=a",        // data after padding
           "Zg==Zm8=",    // padding before the last group
           "Zm9v!A==",    // outside the alphabet
           "Zm9v YmFy",   // blank inside
           "Zm9vYmFy\n",  // line end
           "Zm9-YmF_",    // URL-safe alphabet
       }) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace kestrowan::base

/*
 * Checks that parsing and encoding undo each other byte for byte, and that damaged or oversized
 * input is refused. The streams are put together by hand, so the encoder's output is compared with
 * bytes it did not make itself. The deflate checks pack a large run of zeros once and unpack it
 * under different limits.
 */
#include "hwp/hwp5_records.h"

#include <gtest/gtest.h>

namespace kestrowan::hwp {
namespace {

std::string header(uint32_t tag, uint32_t level, uint32_t size) {
  std::string h(4, '\0');
  // A size of 5000 is capped to the 0xFFF marker here and written in full into the second word.
  hwp5Put32(h, 0, (std::min(size, 0xFFFu) << 20) | (level << 10) | tag);
  if (size >= 0xFFF) {
    h.resize(8);
    hwp5Put32(h, 4, size);
  }
  return h;
}

TEST(Hwp5Records, UnchangedRecordsComeBackByteForByte) {
  // A short record written in the long form, as some writers do, then a short and a long one.
  std::string long_form_short(8, '\0');
  // Three bytes would fit the short form, so the stream can only come back unchanged if the parser
  // remembers which form it read.
  hwp5Put32(long_form_short, 0, 0xFFFu << 20 | 1u << 10 | hwp5tag::kParaText);
  hwp5Put32(long_form_short, 4, 3);
  const std::string stream = long_form_short + "abc" + header(hwp5tag::kParaHeader, 0, 2) + "xy" +
                             header(hwp5tag::kParaText, 1, 5000) + std::string(5000, 'z');
  std::optional<std::vector<Hwp5Record>> records = parseHwp5Records(stream, 100);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0].data, "abc");
  EXPECT_EQ((*records)[0].level, 1);
  EXPECT_EQ((*records)[1].tag, hwp5tag::kParaHeader);
  EXPECT_EQ((*records)[2].data.size(), 5000u);
  EXPECT_EQ(encodeHwp5Records(*records), stream);

  (*records)[1].data = std::string(4100, 'q');  // grows past the short form
  // This record was read in the short form, so its flag is false and the encoder has to switch
  // forms by size alone.
  const std::optional<std::vector<Hwp5Record>> again = parseHwp5Records(encodeHwp5Records(*records), 100);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[1].data, std::string(4100, 'q'));
}

TEST(Hwp5Records, DamagedStreamsAndBombsAreRefused) {
  const std::string one = header(hwp5tag::kParaText, 1, 4) + "abcd";
  EXPECT_FALSE(parseHwp5Records(one.substr(0, 6), 100));                 // runs past the end
  EXPECT_FALSE(parseHwp5Records(one + one + one, 2));                     // too many records
  EXPECT_FALSE(parseHwp5Records(header(1, 0, 0x7FFFFFFF) + "x", 100));   // a size beyond the stream
  EXPECT_TRUE(parseHwp5Records("", 100));

  const std::string zeros(10 << 20, '\0');
  const std::string packed = deflateRaw(zeros);
  EXPECT_LT(packed.size(), 20000u);
  // The limit equals the unpacked size, which shows that reaching it exactly is allowed.
  EXPECT_EQ(inflateRaw(packed, 10 << 20), zeros);
  EXPECT_FALSE(inflateRaw(packed, 1 << 20)) << "stops at the bound";
  EXPECT_FALSE(inflateRaw(packed.substr(0, packed.size() / 2), 10 << 20)) << "cut short";
  EXPECT_FALSE(inflateRaw("not deflate at all", 1000));
}

}  // namespace
}  // namespace kestrowan::hwp

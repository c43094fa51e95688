/*
 * Writes tiny images and reads them back as RGBA with libpng, so expected pixels are compared
 * after a full round trip. TableRows serves rows from memory and records which ones were asked
 * for, which also shows the order of the calls and where they end.
 */
#include "hwp/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::hwp {
namespace {

namespace fs = std::filesystem;

// Sets the sizes from the file and asks for RGBA whatever the file holds, so an image written
// without alpha comes back with 255 in each fourth byte. A file that can't be opened gives an
// empty vector.
std::vector<uint8_t> readRgba(const fs::path& path, uint32_t& width, uint32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  width = image.width;
  height = image.height;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  return pixels;
}

// Rows from a table in memory; stops with a reason at `stop_at`.
class TableRows : public PngRowSource {
 public:
  TableRows(std::vector<std::vector<uint8_t>> rows, uint32_t stop_at) : rows_(std::move(rows)), stop_at_(stop_at) {}
  const uint8_t* row(uint32_t y, std::string& why) override {
    // Recorded before the stop is checked, so the refused row is in the list too.
    asked_.push_back(y);
    if (y == stop_at_) {
      why = "page 2 unreadable";
      return nullptr;
    }
    return rows_[y].data();
  }
  std::vector<uint32_t> asked_;

 private:
  std::vector<std::vector<uint8_t>> rows_;
  const uint32_t stop_at_;
};

TEST(PngWriter, EachLayoutReadsBackAsItsPixels) {
  kestrowan::testing::ScratchDir dir("png_writer");
  struct Case {
    const char* name;
    PngRowLayout layout;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rgba;  // the image read back, row after row
  };
  const Case cases[] = {
      {"bgrx drops the fourth byte and swaps blue and red", PngRowLayout::kBgrx,
       {{1, 2, 3, 99, 4, 5, 6, 99}, {7, 8, 9, 0, 10, 11, 12, 0}},
       {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}},
      {"rgba keeps the alpha", PngRowLayout::kRgba,
       {{1, 2, 3, 4, 5, 6, 7, 0}, {9, 10, 11, 255, 13, 14, 15, 128}},
       {1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 255, 13, 14, 15, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row 99 does not exist in these images, so the source never stops.
    TableRows rows(c.rows, 99);
    const fs::path out = dir.path() / "out.png";
    ASSERT_EQ(writePng(out, 2, 2, c.layout, rows), "");
    // One call for each row, from the top, and none past the height.
    EXPECT_EQ(rows.asked_, (std::vector<uint32_t>{0, 1}));
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels = readRgba(out, width, height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(pixels, c.rgba);
  }
}

TEST(PngWriter, TheSourcesReasonOrTheFilesEndsTheWriting) {
  kestrowan::testing::ScratchDir dir("png_writer_fail");
  TableRows stops({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1);
  EXPECT_EQ(writePng(dir.path() / "out.png", 1, 3, PngRowLayout::kRgba, stops), "page 2 unreadable");
  // Row 2 is never requested once row 1 has been refused.
  EXPECT_EQ(stops.asked_, (std::vector<uint32_t>{0, 1}));

  TableRows rows({{1, 2, 3, 4}}, 99);
  EXPECT_EQ(writePng(dir.path() / "no" / "out.png", 1, 1, PngRowLayout::kRgba, rows),
            "cannot create " + (dir.path() / "no" / "out.png").string() + ": No such file or directory");
  // The directory is missing, so opening the file fails before a row is requested.
  EXPECT_EQ(rows.asked_, std::vector<uint32_t>{});

  const uint8_t one[4] = {0, 0, 0, 0};
  // libpng rejects a width of 0 when the header is set, so this error comes through its handler.
  // The wording is left open, as it belongs to the library.
  EXPECT_NE(writeBgrxPng(dir.path() / "empty.png", one, 0, 1, 4), "");
}

}  // namespace
}  // namespace kestrowan::hwp

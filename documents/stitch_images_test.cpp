/*
 * Runs stitchImages on small PNGs of one shade each, made in a scratch folder. One test decodes
 * the result to RGBA and probes pixels at the page borders, where the shade tells which page a
 * pixel came from; the other passes inputs and an output path that cannot work and looks at the
 * returned text.
 */
#include "documents/stitch_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

struct Rgba {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> pixels;
  // Four bytes a pixel, rows without padding; x and y must lie inside the image, as nothing checks
  // them.
  const png_byte* at(png_uint_32 x, png_uint_32 y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

void writePng(const fs::path& path, png_uint_32 width, png_uint_32 height, png_byte shade) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(static_cast<size_t>(width) * height * 3, shade);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

Rgba readPng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Rgba out;
  // A file that cannot be opened gives width 0, so the size assertions stop the test before a
  // pixel is probed.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
  return out;
}

class StitchImagesTest : public ::testing::Test {
 public:
  kestrowan::testing::ScratchDir scratch_{"stitch"};
  // Refers into scratch_, so it must be declared after it.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(StitchImagesTest, PagesOfDifferentWidthsStackInOrder) {
  writePng(dir_ / "p1.png", 40, 10, 10);
  writePng(dir_ / "p2.png", 100, 20, 20);
  writePng(dir_ / "p3.png", 70, 5, 30);
  ASSERT_EQ(stitchImages({(dir_ / "p1.png").string(), (dir_ / "p2.png").string(), (dir_ / "p3.png").string()},
                         (dir_ / "out.png").string()),
            "");
  Rgba out = readPng(dir_ / "out.png");
  ASSERT_EQ(out.width, 100u);
  ASSERT_EQ(out.height, 35u);
  struct Probe {
    png_uint_32 x, y;
    png_byte shade, alpha;
  };
  // Page one fills rows 0 to 9, page two 10 to 29 and page three 30 to 34. The probes at x 39 and
  // 40 straddle the right edge of page one: shade 10 and opaque, then 0 and transparent.
  for (const Probe& p : {Probe{0, 0, 10, 255}, Probe{39, 9, 10, 255}, Probe{40, 0, 0, 0}, Probe{99, 9, 0, 0},
                         Probe{0, 10, 20, 255}, Probe{99, 29, 20, 255}, Probe{69, 30, 30, 255}, Probe{70, 34, 0, 0}}) {
    EXPECT_EQ(out.at(p.x, p.y)[0], p.shade) << p.x << "," << p.y;
    EXPECT_EQ(out.at(p.x, p.y)[3], p.alpha) << p.x << "," << p.y;
  }
}

TEST_F(StitchImagesTest, APageThatIsNoPngEndsTheStep) {
  writePng(dir_ / "p1.png", 10, 10, 10);
  std::ofstream(dir_ / "p2.bmp", std::ios::binary) << "BM not a png";
  const std::string error =
      stitchImages({(dir_ / "p1.png").string(), (dir_ / "p2.bmp").string()}, (dir_ / "out.png").string());
  EXPECT_NE(error.find("p2.bmp"), std::string::npos) << error;
  EXPECT_NE(stitchImages({(dir_ / "p1.png").string(), (dir_ / "missing.png").string()}, (dir_ / "out.png").string()), "");
  // The page is readable here, but the output folder "no" does not exist, so the error comes from
  // writing.
  EXPECT_NE(stitchImages({(dir_ / "p1.png").string()}, (dir_ / "no" / "out.png").string()), "");
}

}  // namespace
}  // namespace kestrowan::documents

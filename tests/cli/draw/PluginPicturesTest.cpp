// The writers on trees laid out by the HalVane plugin itself.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "SampleDrawing.h"
#include "draw/PictureWriters.h"
#include "draw/Scene.h"

namespace hv {
namespace {

// The layout runs once for the whole suite and the tests share the resulting tree read-only. Since
// sample_ is a raw static pointer, it owns what release() hands over until TearDownTestSuite
// deletes it. The error text is copied to failure_ because the local string is gone by the time
// SetUp reports it, and the fatal assertion there keeps a test body from dereferencing a null
// sample_.
class PluginPicturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    sample_ = LaidOutTree::layOut(sampleTree(), pluginDirectory(), error).release();
    if (sample_ == nullptr) failure_ = error;
  }
  static void TearDownTestSuite() {
    delete sample_;
    sample_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(sample_, nullptr) << failure_; }

  static LaidOutTree* sample_;
  static std::string failure_;
};
LaidOutTree* PluginPicturesTest::sample_ = nullptr;
std::string PluginPicturesTest::failure_;

// Cairo's read callback must deliver exactly the requested length, so a short read at the end of
// the stream counts as an error.
cairo_status_t readString(void* closure, unsigned char* out, unsigned int length) {
  auto* in = static_cast<std::istringstream*>(closure);
  in->read(reinterpret_cast<char*>(out), length);
  return in->gcount() == static_cast<std::streamsize>(length) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_READ_ERROR;
}

TEST_F(PluginPicturesTest, PngShowsEachSectorInItsColour) {
  PictureOptions options;
  options.size = 600;
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(writePng(sample_->drawing, options, out, error)) << error;

  std::istringstream in(out.str());
  cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(readString, &in);
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(picture), 600);
  EXPECT_EQ(cairo_image_surface_get_height(picture), 600);
  const unsigned char* data = cairo_image_surface_get_data(picture);
  int stride = cairo_image_surface_get_stride(picture);

  std::vector<NodeGeometry> geometry;
  ASSERT_TRUE(readGeometry(sample_->drawing, geometry, error)) << error;
  // The scene that writePng draws.
  Scene scene = buildScene(sample_->drawing, geometry, sceneOptionsFor(sample_->drawing, options));
  // No node may have been left out as too small, or its colour would go unchecked below.
  ASSERT_EQ(scene.order.size(), sample_->drawing.names.size());
  for (std::uint32_t n : scene.order) {
    // A quarter into the sector's angle, near its inner edge: clear of the
    // outline and of the label, which runs along the middle of the ring or
    // along the bisector.
    const std::vector<PathPoint>& shape = scene.shape[n];
    // The outline has 100 points, the inner arc first and the outer arc running back, so point i
    // faces point 99 - i: 12 pairs with 87, and 37 with 62. These lie about a quarter and three
    // quarters along the arc.
    for (std::size_t i : {12u, 37u}) {
      const PathPoint& inner = shape[i];
      const PathPoint& outer = shape[99 - i];
      double x = inner.x + (outer.x - inner.x) * 0.15;
      double y = inner.y + (outer.y - inner.y) * 0.15;
      // The stride counts bytes, so the row offset is added before the cast; x then counts whole
      // 32-bit pixels.
      std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(
          data + static_cast<int>(y) * stride)[static_cast<int>(x)];
      // Red sits in bits 16 to 23, and each cast drops the bits above its channel: 0xFF336699
      // gives 0x33, 0x66 and 0x99.
      Rgb seen{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
               static_cast<unsigned char>(pixel)};
      Rgb expected = nodeColour(sample_->drawing.branch[n], sample_->drawing.branchCount,
                                sample_->drawing.depth[n]);
      // The tolerance is on the sum over the channels: 2 off in each passes, 3, 2 and 2 does not.
      EXPECT_LE(std::abs(seen.r - expected.r) + std::abs(seen.g - expected.g) +
                    std::abs(seen.b - expected.b),
                6)
          << sample_->drawing.names[n] << " at " << x << "," << y;
    }
  }
  cairo_surface_destroy(picture);
}

TEST_F(PluginPicturesTest, PdfAndHtmlCarryTheNames) {
  PictureOptions options;
  options.size = 800;
  std::string error;
  std::ostringstream pdf;
  ASSERT_TRUE(writePdf(sample_->drawing, options, pdf, error)) << error;
  // Searching backwards from position 0 can only match at the very start.
  EXPECT_EQ(pdf.str().rfind("%PDF-", 0), 0u);
  std::ostringstream html;
  ASSERT_TRUE(writeHtml(sample_->drawing, options, html, error)) << error;
  std::string page = html.str();
  // The page draws its labels itself, from the names in its data.
  for (const char* name : {"src", "docs", "guide.md", "t2.cpp"}) {
    // The quotes make the match a whole string, not part of a longer name.
    EXPECT_NE(page.find(std::string("\"") + name + "\""), std::string::npos) << name;
  }
  // The name containing markup must appear with its angle brackets escaped, so that it cannot open
  // a script element in the page.
  EXPECT_NE(page.find("\"\\u003cscript\\u003ewindow.__owned"), std::string::npos);
}

TEST(PictureWritersTest, RefuseADrawingThatWasNotLaidOut) {
  Drawing drawing;
  drawing.names = {"root"};
  drawing.parent = {Drawing::NO_PARENT};
  PictureOptions options;
  // The three writers share one signature, which lets a single list hold them.
  for (auto writer : {&writeHtml, &writePng, &writePdf}) {
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(writer(drawing, options, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace hv

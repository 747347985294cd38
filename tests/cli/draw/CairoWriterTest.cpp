/*
 * Draws small scenes with the PNG and PDF writers and checks the output by reading it back. Most
 * tests go through render, which builds a scene from a SmallTree and returns the written bytes.
 * PNG bytes go into Picture, which decodes them with cairo so that pixels can be compared with the
 * scene's own fills, label paths and swatches; PDF bytes go through pdftotext. The pixel tests
 * take positions from a scene built at the picture's size, since at another size they would point
 * at the wrong pixels. The size and stream tests call both writers directly and look at the
 * result, the error text and what was written.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "SectorFixture.h"
#include "draw/SceneWriters.h"

namespace hv {
namespace {

using testing_fixture::SmallTree;

constexpr double PI = 3.141592653589793;

// A PNG picture read back into memory.
class Picture {
 public:
  // Decoding calls read from inside the constructor body, so data_ and offset_ must already be
  // initialised, which their place as members ensures. On bad data cairo returns a surface in an
  // error state, not null, so check ok() before reading pixels.
  explicit Picture(const std::string& png) : data_(png) {
    surface_ = cairo_image_surface_create_from_png_stream(&Picture::read, this);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  // A copy would share surface_ and destroy it a second time.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  unsigned char alphaAt(int x, int y) const {
    // The stride counts bytes and may exceed width * 4, so it is applied to the byte pointer
    // before the cast to 32-bit pixels. Alpha is the top byte of each pixel.
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return static_cast<unsigned char>(reinterpret_cast<const std::uint32_t*>(row)[x] >> 24);
  }
  // Takes the pixel that contains the point: x = 12.7 reads column 12. The point must lie inside
  // the picture, as no bounds are checked. Cairo stores colours multiplied by alpha, so a fully
  // transparent pixel reads as 0, 0, 0.
  Rgb at(double x, double y) const {
    int ix = static_cast<int>(std::floor(x));
    int iy = static_cast<int>(std::floor(y));
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + iy * cairo_image_surface_get_stride(surface_);
    std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[ix];
    return Rgb{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
               static_cast<unsigned char>(pixel)};
  }

 private:
  static cairo_status_t read(void* closure, unsigned char* out, unsigned int length) {
    auto* self = static_cast<Picture*>(closure);
    // Cairo wants exactly `length` bytes or an error, so a truncated picture fails here instead of
    // being partly filled.
    if (self->offset_ + length > self->data_.size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->data_.data() + self->offset_, length, out);
    self->offset_ += length;
    return CAIRO_STATUS_SUCCESS;
  }

  std::string data_;
  std::size_t offset_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

// Sum of the three channel differences, from 0 to 765: white against 0x1c, 0x1d, 0x21 gives 227 +
// 226 + 222 = 675. Alpha plays no part.
int distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string render(const SmallTree& tree, double size, bool pdf = false) {
  PictureOptions options;
  options.size = size;
  options.title = "small tree";
  Scene scene = buildScene(tree.drawing, tree.geometry, size);
  std::ostringstream out;
  std::string error;
  bool ok =
      pdf ? writeScenePdf(scene, options, out, error) : writeScenePng(scene, options, out, error);
  // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure the
  // caller still gets whatever was written.
  EXPECT_TRUE(ok) << error;
  return out.str();
}

// The point at a share of a sector's angle and of its ring's width, in layout units.
PathPoint within(double a1, double a2, double r, double w, double alongAngle, double alongRadius) {
  // Shares of 0 and 1 are the sector's edges. With r = 21, w = 10 and alongRadius = 0.2 the radius
  // is 23.
  double a = a1 + (a2 - a1) * alongAngle;
  double radius = r + w * alongRadius;
  return PathPoint{radius * std::cos(a), radius * std::sin(a)};
}

TEST(PngWriterTest, PaintsEachSectorWhereTheGeometryPutsIt) {
  SmallTree tree;
  Picture picture(render(tree, 500));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), 500);
  EXPECT_EQ(picture.height(), 500);
  Scene scene = buildScene(tree.drawing, tree.geometry, 500);
  // Sectors as SmallTree lays them out: start angle, end angle, inner radius.
  const double u = 2 * PI / 6, s = -PI / 2;
  // The full turn is six units of angle: nodes 1, 2 and 3 take 1, 2 and 3 of them, and nodes 4 and
  // 5 divide node 3's three into 1 and 2. Rings are 10 wide with a gap of 1, hence the radii 10,
  // 21 and 32.
  struct Where {
    std::uint32_t node;
    double a1, a2, radius;
  } sectors[] = {{0, s, s + 6 * u, 10},         {1, s, s + u, 21},
                 {2, s + u, s + 3 * u, 21},     {3, s + 3 * u, s + 6 * u, 21},
                 {4, s + 3 * u, s + 4 * u, 32}, {5, s + 4 * u, s + 6 * u, 32}};
  for (const Where& w : sectors) {
    // Near the sector's start, between its inner edge and its label.
    for (double along : {0.1, 0.9}) {
      PathPoint p = scene.frame.map(within(w.a1, w.a2, w.radius, 10, along, 0.2));
      EXPECT_LE(distance(picture.at(p.x, p.y), scene.fill[w.node]), 6)
          << "node " << w.node << " at " << p.x << "," << p.y;
    }
  }
  // The hole, the gap between rings and the corners stay white.
  for (PathPoint p : {PathPoint{0, 0}, PathPoint{0, 20.5}, PathPoint{-38, 38}}) {
    // In layout units, the centre is inside the first radius of 10, 20.5 falls between the root's
    // outer edge at 20 and the next ring at 21, and (-38, 38) is about 53.7 out, beyond the last
    // edge at 42.
    PathPoint q = scene.frame.map(p);
    EXPECT_EQ(distance(picture.at(q.x, q.y), Rgb{255, 255, 255}), 0) << q.x << "," << q.y;
  }
}

// How many pixels along the middle half of a node's label path differ
// clearly from the node's fill: the letters.
int letterPixels(const Picture& picture, const Scene& scene, std::uint32_t n) {
  const SceneLabel& label = scene.label[n];
  int count = 0;
  double length = polylineLength(label.path);
  for (double s = length * 0.3; s <= length * 0.7; s += 0.5) {
    double angle = 0;
    PathPoint p = pointAtLength(label.path, s, angle);
    // At each step along the path, samples run across it along the normal (-sin, cos), 0.3 of the
    // font size to either side; at angle 0 that is straight up and down. Steps of 0.5 can hit one
    // pixel twice, so the count is of samples.
    for (double off = -label.fontSize * 0.3; off <= label.fontSize * 0.3; off += 1) {
      double x = p.x - std::sin(angle) * off, y = p.y + std::cos(angle) * off;
      if (distance(picture.at(x, y), scene.fill[n]) > 120) ++count;
    }
  }
  return count;
}

TEST(PngWriterTest, LettersFollowTheLabelPaths) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 500);
  Picture picture(render(tree, 500));
  ASSERT_TRUE(picture.ok());
  for (std::uint32_t n = 0; n < 6; ++n) {
    ASSERT_FALSE(scene.label[n].path.empty()) << n;
    EXPECT_GT(letterPixels(picture, scene, n), 15) << "no letters along the label of " << n;
  }
  // Without names nothing is written: the same places show the plain fill.
  SmallTree unnamed(std::vector<std::string>(6, ""));
  Picture plain(render(unnamed, 500));
  // The paths and fills still come from the named scene, so both trees must give the same colours.
  for (std::uint32_t n = 0; n < 6; ++n) {
    EXPECT_EQ(letterPixels(plain, scene, n), 0) << n;
  }
}

struct SizeCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  double size;
  bool ok;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in SizeCase's namespace;
// without it failures would print the struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name;
}

class PictureSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizeTest, AcceptsSensibleSizesOnly) {
  SmallTree tree;
  PictureOptions options;
  options.size = GetParam().size;
  // The scene keeps a valid size of 100, so a refusal can only come from the writer's check of
  // options.size.
  Scene scene = buildScene(tree.drawing, tree.geometry, 100);
  for (auto writer : {&writeScenePng, &writeScenePdf}) {
    std::ostringstream out;
    std::string error;
    EXPECT_EQ(writer(scene, options, out, error), GetParam().ok) << error;
    EXPECT_EQ(error.empty(), GetParam().ok);
    if (!GetParam().ok) {
      EXPECT_TRUE(out.str().empty());
    }
  }
}

// NaN compares false with every number, so a check like size <= 0 alone would not catch it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizeTest,
    testing::Values(SizeCase{"one", 1, true}, SizeCase{"small", 64, true},
                    SizeCase{"zero", 0, false}, SizeCase{"negative", -100, false},
                    SizeCase{"nan", NAN, false}, SizeCase{"infinite", INFINITY, false},
                    SizeCase{"huge", 1e9, false}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(PngWriterTest, ReportsAStreamThatFails) {
  SmallTree tree;
  Scene scene = buildScene(tree.drawing, tree.geometry, 200);
  PictureOptions options;
  options.size = 200;
  for (auto writer : {&writeScenePng, &writeScenePdf}) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::string error;
    EXPECT_FALSE(writer(scene, options, out, error));
    EXPECT_FALSE(error.empty());
  }
}

// The text pdftotext finds in a PDF, in drawing order, without white space.
std::string pdfText(const std::string& pdf) {
  char name[] = "/tmp/halvane-pdf-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // pdftotext opens it.
  std::ofstream(name, std::ios::binary) << pdf;
  std::string command = std::string("pdftotext -raw -enc UTF-8 ") + name + " - 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  std::remove(name);
  std::string compact;
  for (char c : text) {
    // White space goes so that names match however pdftotext spaces or breaks their letters. The
    // cast matters for UTF-8 bytes such as 0xC3, which may be negative as char and are then not
    // valid for isspace.
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  }
  return compact;
}

TEST(PdfWriterTest, KeepsTheLabelsAsText) {
  SmallTree tree(
      std::vector<std::string>{"root", "alpha", "beta", "gamma", "d\xC3\xA9lta", "epsilon"});
  std::string pdf = render(tree, 500, true);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  std::string text = pdfText(pdf);
  ASSERT_FALSE(text.empty()) << "pdftotext found nothing (is poppler-utils installed?)";
  std::size_t at = 0;
  for (const std::string& name : tree.drawing.names) {
    std::size_t found = text.find(name, at);
    EXPECT_NE(found, std::string::npos) << name << " in " << text;
    // Searching on from the end of the last match requires the names in node order; a missing name
    // leaves `at` where it was, so the later ones are still checked.
    if (found != std::string::npos) at = found + name.size();
  }
}

TEST(PngWriterTest, BackgroundThemeTitleAndLegendAsTheSceneSays) {
  SmallTree tree;
  struct Case {
    const char* what;
    Theme theme;
    bool transparent;
    unsigned char cornerAlpha;
    Rgb corner;
  } cases[] = {{"light", Theme::Light, false, 255, Rgb{255, 255, 255}},
               {"dark", Theme::Dark, false, 255, Rgb{0x1c, 0x1d, 0x21}},
               {"none", Theme::Light, true, 0, Rgb{0, 0, 0}}};
  for (const Case& c : cases) {
    SceneOptions look;
    look.size = 300;
    look.theme = c.theme;
    look.transparent = c.transparent;
    look.title = "Small";
    look.legend = true;
    Scene scene = buildScene(tree.drawing, tree.geometry, look);
    PictureOptions options;
    options.size = 300;
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(writeScenePng(scene, options, out, error)) << error;
    Picture picture(out.str());
    ASSERT_TRUE(picture.ok()) << c.what;
    // The picture grows by the title's band and the legend's column.
    EXPECT_EQ(picture.width(), static_cast<int>(std::ceil(scene.width))) << c.what;
    EXPECT_EQ(picture.height(), static_cast<int>(std::ceil(scene.height))) << c.what;
    EXPECT_GT(picture.width(), 300) << c.what;
    EXPECT_GT(picture.height(), 300) << c.what;
    // Alpha is checked on its own because distance ignores it: opaque black would otherwise pass
    // for the transparent case.
    EXPECT_EQ(picture.alphaAt(0, picture.height() - 1), c.cornerAlpha) << c.what;
    EXPECT_EQ(distance(picture.at(0, picture.height() - 1), c.corner), 0) << c.what;
    // The legend's first swatch in the colour of its branch.
    const SceneSwatch& s = scene.swatches.front();
    EXPECT_LE(distance(picture.at(s.x + s.width / 2, s.y + s.height / 2), s.colour), 3) << c.what;
  }
}

}  // namespace
}  // namespace hv

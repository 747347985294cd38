#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "draw/SceneWriters.h"
#include "layout/Visibility.h"
#include "rules/LayoutRules.h"
#include "text/TextEncoding.h"

namespace hv {

namespace {

using halvane::PI;
constexpr double MAX_PICTURE_SIZE = 32000;  // cairo's limit for image surfaces is 32767
constexpr char LABEL_FONT[] = "DejaVu Sans, Sans";
// Free at each end of a label, in font sizes.
constexpr double LABEL_PADDING = LABEL_END_PADDING * LABEL_CHARACTER_WIDTH;

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::ostream*>(closure);
  out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
  void operator()(PangoFontMap* map) const { g_object_unref(map); }
  void operator()(PangoContext* context) const { g_object_unref(context); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using Layout = std::unique_ptr<PangoLayout, CairoDeleter>;
using FontDescription = std::unique_ptr<PangoFontDescription, CairoDeleter>;
using FontMap = std::unique_ptr<PangoFontMap, CairoDeleter>;
using TextContext = std::unique_ptr<PangoContext, CairoDeleter>;

// Text is set through a font map of the picture's own, freed with it: pango's
// shared default map would keep fontconfig's patterns for the rest of the
// process, where a leak checker finds them unreachable.
struct Fonts {
  FontMap map;
  TextContext context;
  explicit Fonts(cairo_t* cr)
      : map(pango_cairo_font_map_new()), context(pango_font_map_create_context(map.get())) {
    pango_cairo_update_context(cr, context.get());
  }
};

// One cluster of a shaped label: glyphs that go together (a letter and its
// accents, a ligature), with the bytes of text they stand for.
struct Cluster {
  PangoGlyphItem* run = nullptr;
  int firstGlyph = 0;  // [firstGlyph, endGlyph) in the run's glyph string, visual order
  int endGlyph = 0;
  int firstByte = 0;  // [firstByte, endByte) in the layout's text
  int endByte = 0;
  double advance = 0;
};

// The clusters of a one-line layout in visual order, left to right.
std::vector<Cluster> clustersOf(PangoLayout* layout) {
  std::vector<Cluster> clusters;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (line == nullptr) return clusters;
  const char* text = pango_layout_get_text(layout);
  for (GSList* l = line->runs; l != nullptr; l = l->next) {
    auto* run = static_cast<PangoGlyphItem*>(l->data);
    std::size_t first = clusters.size();
    PangoGlyphItemIter iter;
    for (gboolean more = pango_glyph_item_iter_init_start(&iter, run, text); more;
         more = pango_glyph_item_iter_next_cluster(&iter)) {
      Cluster c;
      c.run = run;
      if (iter.start_glyph <= iter.end_glyph) {
        c.firstGlyph = iter.start_glyph;
        c.endGlyph = iter.end_glyph;
      } else {  // right-to-left: the glyph indices run downwards
        c.firstGlyph = iter.end_glyph + 1;
        c.endGlyph = iter.start_glyph + 1;
      }
      c.firstByte = iter.start_index;
      c.endByte = iter.end_index;
      for (int g = c.firstGlyph; g < c.endGlyph; ++g) {
        c.advance += static_cast<double>(run->glyphs->glyphs[g].geometry.width) / PANGO_SCALE;
      }
      clusters.push_back(c);
    }
    std::sort(clusters.begin() + static_cast<long>(first), clusters.end(),
              [](const Cluster& a, const Cluster& b) { return a.firstGlyph < b.firstGlyph; });
  }
  return clusters;
}

// Shows one cluster with its baseline origin at the current origin of `cr`.
// Drawn as a glyph item of its own, so that PDF keeps the text it stands for.
void showCluster(cairo_t* cr, const char* text, const Cluster& c) {
  PangoGlyphString* glyphs = pango_glyph_string_new();
  pango_glyph_string_set_size(glyphs, c.endGlyph - c.firstGlyph);
  for (int g = c.firstGlyph; g < c.endGlyph; ++g) {
    glyphs->glyphs[g - c.firstGlyph] = c.run->glyphs->glyphs[g];
    glyphs->log_clusters[g - c.firstGlyph] = c.run->glyphs->log_clusters[g] - c.firstByte;
  }
  PangoItem* item = pango_item_copy(c.run->item);
  item->offset = c.firstByte;
  item->length = c.endByte - c.firstByte;
  item->num_chars = static_cast<int>(g_utf8_strlen(text + c.firstByte, item->length));
  PangoGlyphItem piece{item, glyphs, 0, 0, 0};
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_glyph_item(cr, text, &piece);
  pango_item_free(item);
  pango_glyph_string_free(glyphs);
}

Layout labelLayout(PangoContext* context, const std::string& text, double fontSize) {
  Layout layout(pango_layout_new(context));
  FontDescription font(pango_font_description_from_string(LABEL_FONT));
  pango_font_description_set_absolute_size(font.get(), fontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

double totalAdvance(const std::vector<Cluster>& clusters) {
  double total = 0;
  for (const Cluster& c : clusters) total += c.advance;
  return total;
}

void setSource(cairo_t* cr, const Rgb& c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Lays one line of a label glyph cluster by glyph cluster along the path, in
// the scene's font. A line that the real font makes a little too long for
// its path loses characters at its end to an ellipsis, rather than shrinking.
void drawLabelLine(cairo_t* cr, PangoContext* context, const SceneLabel& label,
                   const SceneLine& line) {
  const double font = label.fontSize;
  const double room = label.length - 2 * LABEL_PADDING * font;
  std::string text = line.text;
  Layout layout = labelLayout(context, text, font);
  std::vector<Cluster> clusters = clustersOf(layout.get());
  double total = totalAdvance(clusters);
  if (!(total > 0)) return;
  for (std::size_t keep = displayLength(text); total > room && keep > 1;) {
    // Advances are nearly proportional: guess the characters that fit, then step.
    std::size_t guess = static_cast<std::size_t>(static_cast<double>(keep) * room / total);
    keep = std::min(keep - 1, std::max<std::size_t>(guess, 1));
    std::string base = line.text;
    std::string ellipsis = ELLIPSIS;
    if (base.size() >= ellipsis.size() &&
        base.compare(base.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
      base.resize(base.size() - ellipsis.size());
    }
    text = cutWithEllipsis(base, keep > 1 ? keep - 1 : 1);
    layout = labelLayout(context, text, font);
    clusters = clustersOf(layout.get());
    total = totalAdvance(clusters);
  }
  std::vector<double> advances;
  advances.reserve(clusters.size());
  for (const Cluster& c : clusters) advances.push_back(c.advance);
  std::vector<GlyphPlacement> placements;
  if (!placeAlongPath(label.path, advances, line.shift * font, LABEL_PADDING * font, placements)) {
    return;
  }
  const char* chars = pango_layout_get_text(layout.get());
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    cairo_save(cr);
    cairo_translate(cr, placements[i].x, placements[i].y);
    cairo_rotate(cr, placements[i].angle);
    showCluster(cr, chars, clusters[i]);
    cairo_restore(cr);
  }
}

void drawLabel(cairo_t* cr, PangoContext* context, const Scene& scene, std::uint32_t n) {
  const SceneLabel& label = scene.label[n];
  setSource(cr, wantsLightText(scene.fill[n]) ? scene.lightInk : scene.darkInk);
  for (const SceneLine& line : label.lines) drawLabelLine(cr, context, label, line);
}

// A sector as its two arcs; a full ring as two circles running opposite
// ways, so that the hole stays empty.
void sectorPath(cairo_t* cr, const PictureFrame& f, const SectorArc& arc) {
  const double cx = f.centre, cy = f.centreY();
  if (arc.fullRing) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, arc.outer, 0, 2 * PI);
    cairo_close_path(cr);
    if (arc.inner > 0) {
      cairo_new_sub_path(cr);
      cairo_arc_negative(cr, cx, cy, arc.inner, 2 * PI, 0);
      cairo_close_path(cr);
    }
    return;
  }
  cairo_new_sub_path(cr);
  if (arc.end >= arc.start) {
    cairo_arc(cr, cx, cy, arc.inner, arc.start, arc.end);
    cairo_arc_negative(cr, cx, cy, arc.outer, arc.end, arc.start);
  } else {
    cairo_arc_negative(cr, cx, cy, arc.inner, arc.start, arc.end);
    cairo_arc(cr, cx, cy, arc.outer, arc.end, arc.start);
  }
  cairo_close_path(cr);
}

void drawCaption(cairo_t* cr, PangoContext* context, const SceneText& t) {
  Layout layout(pango_layout_new(context));
  FontDescription font(pango_font_description_from_string(LABEL_FONT));
  pango_font_description_set_absolute_size(font.get(), t.fontSize * PANGO_SCALE);
  if (t.bold) pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), t.text.data(), static_cast<int>(t.text.size()));
  int width = 0, height = 0;
  pango_layout_get_size(layout.get(), &width, &height);
  double baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  double x = t.centred ? t.x - static_cast<double>(width) / PANGO_SCALE / 2 : t.x;
  setSource(cr, t.colour);
  cairo_move_to(cr, x, t.y - baseline);
  pango_cairo_show_layout(cr, layout.get());
}

void drawScene(cairo_t* cr, const Scene& scene) {
  Fonts fonts(cr);
  if (scene.paintBackground) {
    setSource(cr, scene.background);
    cairo_paint(cr);
  }
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, scene.outlineWidth);
  for (std::uint32_t n : scene.order) {
    cairo_new_path(cr);
    sectorPath(cr, scene.frame, scene.arc[n]);
    setSource(cr, scene.fill[n]);
    cairo_fill_preserve(cr);
    setSource(cr, scene.outline);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  for (std::uint32_t n : scene.order) {
    if (!scene.label[n].path.empty()) drawLabel(cr, fonts.context.get(), scene, n);
  }
  for (const SceneSwatch& w : scene.swatches) {
    cairo_rectangle(cr, w.x, w.y, w.width, w.height);
    setSource(cr, w.colour);
    if (!w.outlined) {
      cairo_fill(cr);
      continue;
    }
    cairo_fill_preserve(cr);
    setSource(cr, w.edge);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
  for (const SceneText& t : scene.captions) drawCaption(cr, fonts.context.get(), t);
}

bool finish(cairo_t* cr, cairo_surface_t* surface, std::string& error) {
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace

// In a build with AddressSanitizer: fontconfig, which pango loads once per
// process, leaks a few hundred bytes while it parses its configuration, and
// LeakSanitizer would fail every program that drew text. Only allocations
// made inside that library are excused.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVANE_PICTURES_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_PICTURES_LEAK_CHECKED 1
#endif
#ifdef HALVANE_PICTURES_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
// ... and silently, so that a quiet program stays quiet on its error stream.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

bool validPictureSize(double size, std::string& error) {
  if (!(size >= 1 && size <= MAX_PICTURE_SIZE)) {
    error = "the picture size must lie between 1 and 32000";
    return false;
  }
  return true;
}

bool writeScenePng(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   std::string& error) {
  if (!validPictureSize(options.size, error)) return false;
  int width = static_cast<int>(std::ceil(scene.width - 1e-6));
  int height = static_cast<int>(std::ceil(scene.height - 1e-6));
  if (!validPictureSize(width, error) || !validPictureSize(height, error)) return false;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot make a picture of that size: ") +
            cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  Context cr(cairo_create(surface.get()));
  drawScene(cr.get(), scene);
  if (!finish(cr.get(), surface.get(), error)) return false;
  cairo_surface_flush(surface.get());
  cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), writeToStream, &out);
  if (status != CAIRO_STATUS_SUCCESS || !out) {
    error = "cannot write the PNG picture";
    return false;
  }
  return true;
}

bool writeScenePdf(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   std::string& error) {
  if (!validPictureSize(options.size, error)) return false;
  Surface surface(
      cairo_pdf_surface_create_for_stream(writeToStream, &out, scene.width, scene.height));
  if (!options.title.empty()) {
    std::string title = toDisplayText(options.title);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  }
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "halvane");
  {
    Context cr(cairo_create(surface.get()));
    drawScene(cr.get(), scene);
    cairo_show_page(cr.get());
    if (!finish(cr.get(), surface.get(), error)) return false;
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS || !out) {
    error = "cannot write the PDF document";
    return false;
  }
  return true;
}

}  // namespace hv

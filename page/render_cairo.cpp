// The renderer with cairo and pango. Pango measures and sets every text at 72 units to the
// inch, so that a point of the layout is a unit of the surface, with hinting off, so that
// widths grow with the size as the layout expects. Lines, dots, arcs and brackets are drawn
// with cairo inside the boxes the layout gave them.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "page/render.h"

namespace kztr {

namespace {

// Turns laid-out pages into the bytes of finished files, held in strings; nothing here touches the
// disk. The factory at the end hands out one renderer, whose render makes a single PDF surface for
// all pages or a separate SVG or PNG surface for each page. Whatever the format, drawPage paints
// the paper and then the page's glyphs in order. The renderer's font measure and the drawing build
// their texts through the same two helpers, setUpContext and textLayout, so a change to either
// must keep serving both or the drawn texts no longer fit the layout.
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kPngScale = 150.0 / 72.0;  // 150 dots to the inch

// One overload for each handle type lets a single alias own them all. The pango context and layout
// are reference-counted GObjects, so they are unreferenced; the others have their own release
// functions.
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
  void operator()(PangoContext* c) const { g_object_unref(c); }
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
template <typename T>
using Owned = std::unique_ptr<T, CairoDeleter>;

void setUpContext(PangoContext* context) {
  pango_cairo_context_set_resolution(context, 72);
  Owned<cairo_font_options_t> options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  // Pango keeps a copy of the options, so they may be freed on return.
  pango_cairo_context_set_font_options(context, options.get());
}

// A pango layout of `text` in the page's font.
Owned<PangoLayout> textLayout(PangoContext* context, std::string_view text, double size,
                              bool bold) {
  Owned<PangoLayout> layout(pango_layout_new(context));
  Owned<PangoFontDescription> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), kFontFamily);
  pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Absolute sizes are in pango units, PANGO_SCALE (1024) to the surface unit: size 12 is passed
  // as 12288.
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  // The length is given because a string_view need not end in a zero byte.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

// The widths of texts as pango sets them, each text measured once.
class PangoMeasure : public TextMeasure {
 public:
  PangoMeasure() : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    setUpContext(context_.get());
  }
  double width(std::string_view text, double size, bool bold) const override {
    // The sign of the size carries the weight: 12 regular is keyed as 12 and 12 bold as -12, so
    // the two never share a width. This needs sizes above zero.
    auto key = std::make_pair(std::string(text), size * (bold ? -1 : 1));
    auto found = widths_.find(key);
    if (found != widths_.end()) return found->second;
    Owned<PangoLayout> layout = textLayout(context_.get(), text, size, bold);
    PangoRectangle logical;
    // The logical rectangle counts the advance of spaces too; the ink rectangle is not asked for.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double w = static_cast<double>(logical.width) / PANGO_SCALE;
    widths_.emplace(std::move(key), w);
    return w;
  }

 private:
  Owned<PangoContext> context_;                                      // measuring only
  // Mutable because the const width fills it; entries stay as long as the measure lives.
  mutable std::map<std::pair<std::string, double>, double> widths_;  // by text and size
};

void drawText(cairo_t* cr, PangoContext* context, const Glyph& g) {
  Owned<PangoLayout> layout = textLayout(context, g.text, g.size, g.bold);
  double baseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  // Pango places a layout by its top left corner, so the text is raised by its own baseline: with
  // g.baseline 100 and a layout baseline of 11, the top goes to 89.
  cairo_move_to(cr, g.x, g.baseline - baseline);
  pango_cairo_show_layout(cr, layout.get());
}

void fillBox(cairo_t* cr, double x, double y, double w, double h) {
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void drawGlyph(cairo_t* cr, PangoContext* context, const Glyph& g) {
  switch (g.kind) {
    case GlyphKind::kOctaveDot:
    case GlyphKind::kAugmentationDot:
      cairo_arc(cr, g.x + g.w / 2, g.y + g.h / 2, g.w / 2, 0, 2 * M_PI);
      cairo_fill(cr);
      return;
    case GlyphKind::kDash:
    case GlyphKind::kUnderline:
    case GlyphKind::kBarLine:
    case GlyphKind::kHyphen:
    case GlyphKind::kExtender:
      fillBox(cr, g.x, g.y, g.w, g.h);
      return;
    case GlyphKind::kFinalBar:
      // A thin line, a gap and a thick line across the box: with w 10 they span 0 to 1.8, 1.8 to 5
      // and 5 to 10.
      fillBox(cr, g.x, g.y, g.w * 0.18, g.h);
      fillBox(cr, g.x + g.w * 0.5, g.y, g.w * 0.5, g.h);
      return;
    case GlyphKind::kBracket:
      fillBox(cr, g.x, g.y, g.w * 0.6, g.h);
      return;
    case GlyphKind::kTie: {
      // A crescent: the outer curve peaks at the box's top, the inner one a line lower.
      double bottom = g.y + g.h;
      // A cubic curve whose two control points are equally high rises to 3/4 of their height,
      // hence the 4/3: with h 6 the lift is 8 and the peak 6.
      double lift = g.h * 4 / 3;
      cairo_move_to(cr, g.x, bottom);
      cairo_curve_to(cr, g.x + g.w * 0.25, bottom - lift, g.x + g.w * 0.75, bottom - lift,
                     g.x + g.w, bottom);
      // The same factor makes g.size the thickness at the middle: with h 6 and size 1 the inner
      // curve peaks at 5. It runs back from right to left and tapers to nothing at both ends.
      double inner = lift - g.size * 4 / 3;
      cairo_curve_to(cr, g.x + g.w * 0.75, bottom - inner, g.x + g.w * 0.25, bottom - inner, g.x,
                     bottom);
      cairo_close_path(cr);
      cairo_fill(cr);
      return;
    }
    case GlyphKind::kTripletBracket: {
      double t = g.h * 0.35;  // the thickness of its lines
      fillBox(cr, g.x, g.y, g.w, t);
      fillBox(cr, g.x, g.y, t, g.h);
      fillBox(cr, g.x + g.w - t, g.y, t, g.h);
      return;
    }
    default:
      // Kinds without a case above are set as text, so a new drawn shape needs its own case.
      drawText(cr, context, g);
      return;
  }
}

void drawPage(cairo_t* cr, const LaidPage& page, const Paper& paper) {
  // The context takes over the transformation of cr, so any scaling must be set before this call.
  Owned<PangoContext> context(pango_cairo_create_context(cr));
  setUpContext(context.get());
  // An RGB24 image starts out black, so without this fill the black glyphs would not show.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, paper.width, paper.height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Glyph& g : page.glyphs) drawGlyph(cr, context.get(), g);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string pdfFile(const PageLayout& layout, const Paper& paper, const std::string& title) {
  std::string bytes;
  Owned<cairo_surface_t> surface(
      cairo_pdf_surface_create_for_stream(appendBytes, &bytes, paper.width, paper.height));
  if (!title.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "kztr");
  Owned<cairo_t> cr(cairo_create(surface.get()));
  for (const LaidPage& page : layout.pages) {
    drawPage(cr.get(), page, paper);
    // Ends this page and starts an empty one; without it the pages would be drawn over each other.
    cairo_show_page(cr.get());
  }
  cr.reset();
  // Finishing writes what cairo still holds into bytes, so it must come before the return.
  cairo_surface_finish(surface.get());
  return bytes;
}

std::string svgFile(const LaidPage& page, const Paper& paper) {
  std::string bytes;
  Owned<cairo_surface_t> surface(
      cairo_svg_surface_create_for_stream(appendBytes, &bytes, paper.width, paper.height));
  Owned<cairo_t> cr(cairo_create(surface.get()));
  drawPage(cr.get(), page, paper);
  cr.reset();
  cairo_surface_finish(surface.get());
  return bytes;
}

std::string pngFile(const LaidPage& page, const Paper& paper) {
  std::string bytes;
  // Whole pixels, rounded: a paper 595 wide gives 1239.58, so 1240.
  Owned<cairo_surface_t> surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(paper.width * kPngScale)),
      static_cast<int>(std::lround(paper.height * kPngScale))));
  Owned<cairo_t> cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kPngScale, kPngScale);
  drawPage(cr.get(), page, paper);
  cr.reset();
  // The pixels are encoded only here, from a surface that must not be finished yet.
  cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
  return bytes;
}

class CairoRenderer : public PageRenderer {
 public:
  const TextMeasure& font() const override { return measure_; }

  std::vector<std::string> render(const PageLayout& layout, const Paper& paper, PageFormat format,
                                  const std::string& title) const override {
    std::vector<std::string> files;
    if (format == PageFormat::kPdf) {
      files.push_back(pdfFile(layout, paper, title));
      return files;
    }
    // One file a page in page order, which the printer relies on when it numbers the names by
    // index.
    for (const LaidPage& page : layout.pages) {
      files.push_back(format == PageFormat::kSvg ? svgFile(page, paper) : pngFile(page, paper));
    }
    return files;
  }

 private:
  PangoMeasure measure_;  // the widths of the texts as pango sets them
};

}  // namespace

}  // namespace kztr

// The renderer is built on the first call and shared by later ones, its cached widths included;
// callers must not delete it. The name must match the one the module loader looks up.
const kztr::PageRenderer* kztr_page_renderer() {
  static const kztr::CairoRenderer renderer;
  return &renderer;
}

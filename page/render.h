// Drawing the laid-out pages: one PDF file of all pages, or an SVG or PNG image of each page,
// with cairo, the texts set by pango in DejaVu Sans found through fontconfig. The renderer is
// the module kztr-page.so, loaded by the first run that prints; a kztr built without cairo and
// pango, or whose module cannot be loaded, has no renderer and says so.
#pragma once

#include <string>
#include <vector>

#include "page/layout.h"

namespace kztr {

enum class PageFormat { kPdf, kSvg, kPng };

// What the page module gives.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // The widths of the font the pages are drawn with.
  virtual const TextMeasure& font() const = 0;
  // The files of the pages, as renderPages below.
  virtual std::vector<std::string> render(const PageLayout& layout, const Paper& paper,
                                          PageFormat format, const std::string& title) const = 0;
};

// Whether the renderer is at hand: the module loads.
bool canPrintPages();
// Why it is not, for the message of an option that prints.
std::string whyNoPages();
// The widths of the font the renderer draws with; without a renderer, the estimate.
const TextMeasure& pageFont();
// The files of the pages: for a PDF one file holding every page, for SVG and PNG one file a
// page. `title` names the PDF document. Empty without a renderer.
std::vector<std::string> renderPages(const PageLayout& layout, const Paper& paper,
                                     PageFormat format, const std::string& title);

}  // namespace kztr

// The page module's factory: the one renderer it holds.
extern "C" const kztr::PageRenderer* kztr_page_renderer();

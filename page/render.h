// Drawing the laid-out pages: one PDF file of all pages, or an SVG or PNG image of each page,
// with cairo, the texts set by pango in DejaVu Sans found through fontconfig. A kztr built
// without cairo and pango has no renderer and says so.
#pragma once

#include <string>
#include <vector>

#include "page/layout.h"

namespace kztr {

enum class PageFormat { kPdf, kSvg, kPng };

// Whether this kztr was built with cairo and pango.
bool canPrintPages();
// The widths of the font the renderer draws with; without a renderer, the estimate.
const TextMeasure& pageFont();
// The files of the pages: for a PDF one file holding every page, for SVG and PNG one file a
// page. `title` names the PDF document. Empty without a renderer.
std::vector<std::string> renderPages(const PageLayout& layout, const Paper& paper,
                                     PageFormat format, const std::string& title);

}  // namespace kztr

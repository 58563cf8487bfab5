// The page renderer as the rest of kztr sees it: the module kztr-page.so, loaded once, by
// the first run that measures or draws a page.
#include "page/render.h"

#include "base/diagnostics.h"
#include "base/module.h"

namespace kztr {

namespace {

struct PageModule {
  const PageRenderer* renderer = nullptr;  // the module's renderer, nullptr when it has none
  std::string why;                         // why it has none
};

const PageModule& pageModule() {
  static const PageModule module = [] {
    PageModule m;
#ifdef KZTR_PAGE_MODULE
    LoadedModule loaded = loadModule("kztr-page.so", "kztr_page_renderer");
    if (loaded.factory == nullptr) {
      m.why = loaded.why;
      return m;
    }
    using Factory = const PageRenderer* (*)();
    m.renderer = reinterpret_cast<Factory>(loaded.factory)();  // NOLINT: dlsym's function
#else
    m.why = kNoPageRenderer;
#endif
    return m;
  }();
  return module;
}

}  // namespace

bool canPrintPages() {
  return pageModule().renderer != nullptr;
}

std::string whyNoPages() {
  return pageModule().why;
}

const TextMeasure& pageFont() {
  static const EstimatedText estimate;
  const PageRenderer* renderer = pageModule().renderer;
  return renderer != nullptr ? renderer->font() : estimate;
}

std::vector<std::string> renderPages(const PageLayout& layout, const Paper& paper,
                                     PageFormat format, const std::string& title) {
  const PageRenderer* renderer = pageModule().renderer;
  if (renderer == nullptr) return {};
  return renderer->render(layout, paper, format, title);
}

}  // namespace kztr

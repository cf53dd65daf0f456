// The host of a build without the WebKitGTK view: the window works, the content area stays
// empty, posts are dropped (the page never reports ready), and the services that need a view
// report that it is missing.
#include "webhost/browser.h"

namespace {

class NoWebView final : public Browser {
public:
  void print() override { fail("No se pudo abrir el diálogo de impresión."); }
  void resize() override {}
  void close() override { ready = false; }
  void setZoomFactor(double) override {}
  void focus() override {}
  void capture(const std::filesystem::path&, Done) override { fail("No se pudo guardar la captura."); }
  void pdf(const std::filesystem::path&, Done) override { fail("Falta la función de impresión a PDF."); }

protected:
  void startView(GtkWidget*) override {}
  void postJson(const std::string&) override {}
  void mapDocumentRoot() override {}
};

}  // namespace

std::unique_ptr<Browser> createBrowser() {
  return std::make_unique<NoWebView>();
}

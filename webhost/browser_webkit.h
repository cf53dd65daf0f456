// The web view host over WebKitGTK: the page's files served under the "tessuro" scheme, the
// page's message channel, the navigation, window and permission policies, and the print,
// capture and PDF services.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "webhost/browser.h"

// What every callback of the web view shares with its Browser: the closing flag and the route
// of failures. It outlives the Browser, so late callbacks find closing set and do nothing.
struct WebLink {
  bool closing = false;
  std::function<void(const std::string&)> fail;
};

// The one wrapper of a callable behind every asynchronous completion and signal of the web
// view. The static trampolines take the handler as GLib's user data; once() deletes it after
// the call (completions, idle steps), connect() ties it to the signal's lifetime. An exception
// of the callable becomes a failure of the callback: reported, and the default result returned.
template <class Signature>
class WebHandler;

template <class Result, class... Args>
class WebHandler<Result(Args...)> {
public:
  using Callable = std::function<Result(Args...)>;

  WebHandler(std::shared_ptr<WebLink> link, Callable callable)
      : link_(std::move(link)), callable_(std::move(callable)) {}

  Result operator()(Args... args) const {
    if (link_->closing) return Result();
    try {
      return callable_(args...);
    } catch (const std::exception& error) {
      if (link_->fail) link_->fail(error.what());
      return Result();
    }
  }

  static Result invoke(Args... args, gpointer self) { return (*static_cast<WebHandler*>(self))(args...); }

  static Result once(Args... args, gpointer self) {
    std::unique_ptr<WebHandler> handler(static_cast<WebHandler*>(self));
    return (*handler)(args...);
  }

  static gulong connect(gpointer instance, const char* signal, std::shared_ptr<WebLink> link, Callable callable) {
    return g_signal_connect_data(instance, signal, G_CALLBACK(&WebHandler::invoke),
                                 new WebHandler(std::move(link), std::move(callable)),
                                 +[](gpointer self, GClosure*) { delete static_cast<WebHandler*>(self); },
                                 GConnectFlags(0));
  }

private:
  std::shared_ptr<WebLink> link_;
  Callable callable_;
};

class WebKitBrowser final : public Browser {
public:
  WebKitBrowser();
  ~WebKitBrowser() override;

  // Starts the engine before the window exists: the context, the view, the page's load and the
  // page files, so the engine's processes start up while the window is being built. start()
  // puts the view into its host, and runs this first when nobody has.
  void startEngine();
  WebKitBrowser(const WebKitBrowser&) = delete;
  WebKitBrowser& operator=(const WebKitBrowser&) = delete;

  void print() override;
  void resize() override;
  void close() override;
  void setZoomFactor(double factor) override;
  void focus() override;
  void capture(const std::filesystem::path& path, Done done) override;
  void pdf(const std::filesystem::path& path, Done done) override;

  // Reports text with the error code and the hint about the missing engine.
  void reportFailure(std::uint32_t code, const std::string& text) const;

  WebKitWebView* view() const { return view_; }
  const std::filesystem::path& assetsFolder() const { return assetsFolder_; }

protected:
  void startView(GtkWidget* host) override;
  void postJson(const std::string& json) override;
  void mapDocumentRoot() override;
  std::string takeDroppedPath() override;
  void showBackground(std::uint32_t background) override;

private:
  struct PdfJob;  // one PDF being printed into its temporary file

  template <class Signature, class Callable>
  WebHandler<Signature>* handler(Callable&& callable) {
    return new WebHandler<Signature>(link_, std::forward<Callable>(callable));
  }
  template <class Signature, class Callable>
  void connect(gpointer instance, const char* signal, Callable&& callable) {
    WebHandler<Signature>::connect(instance, signal, link_, std::forward<Callable>(callable));
  }

  bool environmentStep();  // the context; false after a reported failure
  void controllerStep();   // the view, its policies and the page's load
  void releaseView();
  void snapshot(const std::filesystem::path& path, Done done);
  void serve(WebKitURISchemeRequest* request);
  void receiveScriptMessage(WebKitJavascriptResult* result);

  std::shared_ptr<WebLink> link_;
  bool engineStarted_ = false;
  GtkWidget* host_ = nullptr;
  WebKitWebContext* context_ = nullptr;  // the environment: data folders and the scheme
  WebKitWebView* view_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // pending snapshots and script calls
  std::filesystem::path assetsFolder_;
  std::filesystem::path profileFolder_;
  std::string channelScript_;  // window.chrome.webview, injected into every page load
  std::uint32_t background_ = 0xFFFFFF;  // the view's own, until the page paints
  std::string droppedPath_;  // the file GTK last dropped on the view, for the page's "drop"
  // The PDF still printing: once closing, its completion does nothing, so close() removes its
  // temporary file and releases its operation.
  std::shared_ptr<PdfJob> pdfJob_;
};

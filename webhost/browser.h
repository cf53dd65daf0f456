// The web view host as the shell sees it. The window creates one Browser for the whole run;
// the WebKitGTK implementation fills the protected hooks, tests use a recording stand-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

typedef struct _GtkWidget GtkWidget;

class Browser {
public:
  using MessageHandler = std::function<void(nlohmann::json& message)>;
  using ErrorHandler = std::function<void(const std::string& text)>;
  using Done = std::function<void()>;

  virtual ~Browser() = default;

  // Keeps the two callables and starts the web view inside host (the window's content
  // container). Every failure, now or later, goes to onError; one that came before start()
  // (a host can start its engine earlier) is handed over here.
  void start(GtkWidget* host, MessageHandler onMessage, ErrorHandler onError);

  // Serialises the message compactly with strict UTF-8 (a string that is not valid UTF-8
  // raises the JSON library's error here) and posts it to the page. Dropped silently while
  // no web view exists.
  void post(const nlohmann::json& message);

  // Serves root under the document host. Nothing happens when it is the root already served;
  // otherwise the host is remapped and, when a web view exists whose page has reported
  // "ready", the page reloads and ready becomes false until the page reports "ready" again.
  void setDocumentRoot(const std::filesystem::path& root);
  const std::filesystem::path& documentRoot() const { return root_; }

  // The receiving path of a page message: parses the JSON text, gives a "drop" the path of the
  // file dropped on the view (takeDroppedPath), and calls onMessage. A parse error or an error
  // of onMessage goes to onError.
  void receive(std::string_view json);

  // Reports a failure of the host or of one of its services through onError; before start()
  // the first one is kept for it.
  void fail(const std::string& text) const;

  // The desktop's light or dark appearance: the page is told now (once ready) and after each of
  // its reloads (see webMessage); background (0xRRGGBB) is what the view shows before the page
  // has painted.
  void setAppearance(bool dark, std::uint32_t background);
  bool dark() const { return dark_; }

  virtual void print() = 0;                    // the print dialog for the rendered page
  virtual void resize() = 0;                   // fit the view to its host; nothing before it exists
  virtual void close() = 0;                    // release the view; ready becomes false
  virtual void setZoomFactor(double factor) = 0;  // nothing before the view exists
  virtual void focus() = 0;                    // keyboard focus into the view, when it exists
  // PNG of the visible view; done is called once the file is complete (never on failure).
  virtual void capture(const std::filesystem::path& path, Done done) = 0;
  // The page printed to a PDF file; done is called once it has been written successfully.
  virtual void pdf(const std::filesystem::path& path, Done done) = 0;

  // The page has reported "ready" since its last (re)load.
  bool ready = false;

protected:
  virtual void startView(GtkWidget* host) = 0;
  virtual void postJson(const std::string& json) = 0;
  // root_ holds the new root; remap the document host and reload the page when a view exists.
  virtual void mapDocumentRoot() = 0;
  // The file last dropped on the view, forgotten once taken; empty when none could be read.
  virtual std::string takeDroppedPath() = 0;
  // The view's own background for the appearance; nothing before it exists.
  virtual void showBackground(std::uint32_t) {}

  MessageHandler onMessage_;
  ErrorHandler onError_;

private:
  std::filesystem::path root_;
  bool dark_ = false;
  mutable std::string earlyFailure_;  // reported before onError existed
};

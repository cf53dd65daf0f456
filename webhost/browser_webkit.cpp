#include "webhost/browser_webkit.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <gio/gunixinputstream.h>

#include "res/resources.h"
#include "base/files.h"
#include "webhost/assets.h"
#include "webhost/dropped_file_gtk.h"
#include "webhost/engine_environment.h"
#include "webhost/failure.h"
#include "webhost/page_protocol.h"
#include "webhost/scheme.h"
#include "webhost/session_bus_gio.h"

namespace {

constexpr const char* kReaderPage = "tessuro://app/reader.html";
constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr guint kEngineMemoryBudgetMiB = 200;

constexpr const char* kPicturesDecoded = R"js(
  const decoded = Promise.all([...document.images].map((image) => image.decode().catch(() => {})));
  await Promise.race([decoded, new Promise((resolve) => setTimeout(resolve, 5000))]);
)js";

std::uint32_t errorCode(const GError* error) {
  return error ? static_cast<std::uint32_t>(error->code) : 0;
}

// Finishes a request with the stream (owned by the caller) and the headers the answer needs:
// given headers replace the ones WebKit would make, so they carry the type again. The document
// host's answers, refusals included, carry the cross-origin header so the page sees the status.
void answer(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, guint status, const char* reason,
            const char* type, bool crossOrigin) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  if (crossOrigin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// An answer of the scheme without a body: a refused or missing file.
void refuse(WebKitURISchemeRequest* request, guint status, bool crossOrigin) {
  GInputStream* empty = g_memory_input_stream_new();
  answer(request, empty, 0, status, status == 404 ? "Not Found" : "Forbidden", "text/plain", crossOrigin);
  g_object_unref(empty);
}

cairo_status_t appendPng(void* bytes, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(bytes)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool writableFolder(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  return std::filesystem::is_directory(folder, error) && access(folder.c_str(), W_OK) == 0;
}

}  // namespace

// One PDF job: printed into a private folder of its own (the printer follows links, and a
// folder the user shares may hold one planted under any name) and written to the target by
// the one atomic writer once finished, so a failed or abandoned job leaves nothing behind.
struct WebKitBrowser::PdfJob {
  std::filesystem::path target;
  std::filesystem::path folder;     // made for this job, mode 0700
  std::filesystem::path temporary;  // the printer's output inside it
  Browser::Done done;
  WebKitPrintOperation* operation = nullptr;  // owned until the job finishes
  GError* error = nullptr;
  ~PdfJob() {
    g_clear_object(&operation);
    g_clear_error(&error);
  }
};

WebKitBrowser::WebKitBrowser() : link_(std::make_shared<WebLink>()), cancellable_(g_cancellable_new()) {
  link_->fail = [this](const std::string& text) { fail(text); };
}

WebKitBrowser::~WebKitBrowser() {
  close();
  link_->fail = nullptr;
  g_clear_object(&cancellable_);
}

void WebKitBrowser::reportFailure(std::uint32_t code, const std::string& text) const {
  fail(webhost::failureText(code, text));
}

void WebKitBrowser::startEngine() {
  if (engineStarted_) return;
  engineStarted_ = true;
  std::filesystem::path product;
  try {
    channelScript_ = std::string(webhost::readChannelScript(&res::find));
    const char* cacheHome = g_get_user_cache_dir();
    product = webhost::productFolder(cacheHome ? cacheHome : "");
    profileFolder_ = webhost::profileFolder(product);
  } catch (const std::exception& error) {
    fail(error.what());
    return;
  }
  if (!environmentStep()) return;
  controllerStep();
  // The page files are written out (and their key hashed) while the engine's processes start:
  // the page asks for them once its process runs, through the main loop, after this.
  try {
    assetsFolder_ = webhost::extractAssets(product, webhost::readPageFiles(&res::find), webhost::kBuiltPageKey);
  } catch (const std::exception& error) {
    releaseView();
    const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    fail(fileSystem ? base::fileSystemErrorText(*fileSystem) : error.what());
  }
}

void WebKitBrowser::startView(GtkWidget* host) {
  host_ = host;
  startEngine();
  if (!view_) return;
  if (!GTK_IS_CONTAINER(host_)) {
    releaseView();
    reportFailure(0, "No se pudo crear la vista");
    return;
  }
  gtk_container_add(GTK_CONTAINER(host_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  resize();
}

bool WebKitBrowser::environmentStep() {
  const std::filesystem::path data = profileFolder_ / "data";
  const std::filesystem::path cache = profileFolder_ / "cache";
  for (const std::filesystem::path& folder : {data, cache}) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      reportFailure(static_cast<std::uint32_t>(errno), "No se pudo iniciar el motor de lectura");
      return false;
    }
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  g_clear_object(&context_);
  // WebKit decides once, as its first context is made, whether hardware compositing could be
  // used, and opens an OpenGL display to decide it (under a virtual display a software
  // renderer: 150 ms before the web process can start, measured). This view never composites
  // (the hardware acceleration policy is NEVER, below), so WebKit's own switch answers first.
  // It is set only while the context is made and gone before any process starts: neither the
  // engine's processes nor a program opened later inherit it. The session bus is connected
  // before, so its dbus-launch cannot inherit it either. A value the user set stays as it is.
  webhost::awaitSessionBus();
  // The engine's processes give back what they hold beyond a reader's needs (collected
  // garbage, caches of a page that is not coming back) as soon as they pass a share of a small
  // budget, checked every second, instead of only when the machine runs short (measured: the
  // tree's memory once a document has loaded). No process is ever ended for its size.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kEngineMemoryBudgetMiB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 1.0);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  {
    const webhost::ScopedEnvironment noCompositing(std::vector<webhost::EnvironmentSwitch>{{kNoCompositing, "1"}});
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                               "memory-pressure-settings", pressure, nullptr));
  }
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, webhost::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, webhost::kScheme);
  auto* serve = handler<void(WebKitURISchemeRequest*)>([this](WebKitURISchemeRequest* request) { this->serve(request); });
  webkit_web_context_register_uri_scheme(context_, webhost::kScheme, &WebHandler<void(WebKitURISchemeRequest*)>::invoke,
                                         serve, +[](gpointer self) {
                                           delete static_cast<WebHandler<void(WebKitURISchemeRequest*)>*>(self);
                                         });
  return true;
}

void WebKitBrowser::controllerStep() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(channelScript_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      content, "script-message-received::tessuro",
      [this](WebKitUserContentManager*, WebKitJavascriptResult* result) { receiveScriptMessage(result); });
  webkit_user_content_manager_register_script_message_handler(content, "tessuro");

  // A reader of one page: no history cache, nothing a document without scripts could use
  // (WebGL, Web Audio), and painting without GL, which under a virtual display is a software
  // renderer that costs start-up time and memory (measured).
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE, "enable-page-cache", FALSE,
      "enable-webgl", FALSE, "enable-webaudio", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                         "user-content-manager", content, "settings", settings,
                                                         nullptr)));
  g_object_unref(settings);
  g_object_unref(content);
  showBackground(background_);

  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view_, "decide-policy",
      [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only the reader page itself (and its reloads) may load in the view.
        if (uri && !g_str_has_prefix(uri, "tessuro://app/")) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      });
  connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view_, "create", [](WebKitWebView*, WebKitNavigationAction*) -> GtkWidget* { return nullptr; });
  connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      view_, "permission-request", [](WebKitWebView*, WebKitPermissionRequest* request) {
        webkit_permission_request_deny(request);
        return TRUE;
      });
  // GTK hands the dropped data to the view before the page sees the drop event, so the path
  // is known when the page's "drop" message arrives.
  connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
      view_, "drag-data-received",
      [this](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint) {
        if (std::string file = firstDroppedFile(data); !file.empty()) droppedPath_ = std::move(file);
      });

  // The engine's processes start here. The switches are gone again when the load has been
  // asked for: only those processes see them, never a program the window opens later.
  const webhost::ScopedEnvironment engineSwitches(webhost::webProcessSwitches(webhost::hasRenderNode()));
  webkit_web_view_load_uri(view_, kReaderPage);
}

void WebKitBrowser::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const bool documentHost = g_str_has_prefix(uri, "tessuro://doc/");
  const std::optional<webhost::SchemeFile> file = webhost::resolveSchemeRequest(uri, assetsFolder_, documentRoot());
  if (!file) {
    refuse(request, 403, documentHost);
    return;
  }
  // Only a regular file, read from the descriptor that was checked: a device would never end
  // and a FIFO would block this thread. The document host adds its own checks.
  std::optional<webhost::OpenFile> opened;
  std::string type = file->contentType;
  if (file->allowCrossOrigin) {
    webhost::DocumentAnswer picture = webhost::answerDocumentFile(file->path);
    if (picture.status != 200) {
      refuse(request, static_cast<guint>(picture.status), true);
      return;
    }
    opened.emplace(picture.file->release(), picture.file->size());
    type = picture.contentType;
  } else if (std::optional<webhost::OpenFile> asset = webhost::openRegularFile(file->path)) {
    opened.emplace(asset->release(), asset->size());
  }
  if (!opened) {
    refuse(request, 404, file->allowCrossOrigin);
    return;
  }
  const gint64 size = opened->size();
  GInputStream* stream = g_unix_input_stream_new(opened->release(), TRUE);  // closes the descriptor
  answer(request, stream, size, 200, "OK", type.c_str(), file->allowCrossOrigin);
  g_object_unref(stream);
}

void WebKitBrowser::receiveScriptMessage(WebKitJavascriptResult* result) {
  gchar* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  if (!json) return;
  const std::string text = json;
  g_free(json);
  receive(text);
}

std::string WebKitBrowser::takeDroppedPath() {
  return std::exchange(droppedPath_, std::string());
}

void WebKitBrowser::postJson(const std::string& json) {
  if (!view_) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "text", "s", json.c_str());
  webkit_web_view_call_async_javascript_function(view_, "window.chrome.webview.deliver(text);", -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, cancellable_,
                                                 nullptr, nullptr);
}

void WebKitBrowser::mapDocumentRoot() {
  // The scheme reads documentRoot() on every request, so the new root is served at once; the
  // page starts again so that nothing of the old root stays in it. A page that has not said
  // "ready" since it (re)loaded has been sent no document yet: nothing to start again.
  if (!view_ || !ready) return;
  ready = false;
  webkit_web_view_reload(view_);
}

void WebKitBrowser::showBackground(std::uint32_t background) {
  background_ = background;
  if (!view_) return;
  const GdkRGBA colour{((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0, (background & 0xFF) / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &colour);
}

void WebKitBrowser::resize() {
  // The view fills contentHost through GTK's own allocation; it only needs to be told again.
  if (view_) gtk_widget_queue_resize(GTK_WIDGET(view_));
}

void WebKitBrowser::close() {
  link_->closing = true;
  ready = false;
  g_cancellable_cancel(cancellable_);
  if (pdfJob_) {
    std::error_code ignored;
    std::filesystem::remove_all(pdfJob_->folder, ignored);
    pdfJob_.reset();  // releases the operation
  }
  releaseView();
  g_clear_object(&context_);
}

void WebKitBrowser::releaseView() {
  if (!view_) return;
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  view_ = nullptr;
}

void WebKitBrowser::setZoomFactor(double factor) {
  if (view_) webkit_web_view_set_zoom_level(view_, factor);
}

void WebKitBrowser::focus() {
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebKitBrowser::print() {
  if (!view_) {
    fail("No se pudo abrir el diálogo de impresión.");
    return;
  }
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  connect<void(WebKitPrintOperation*, GError*)>(operation, "failed", [this](WebKitPrintOperation*, GError*) {
    fail("No se pudo abrir el diálogo de impresión.");
  });
  // The operation lives until its job has finished (or failed, which also finishes it).
  g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    g_object_unref(operation);
  }
}

void WebKitBrowser::capture(const std::filesystem::path& path, Done done) {
  if (!view_) {
    reportFailure(0, "No se pudo iniciar la captura");
    return;
  }
  if (!writableFolder(path)) {
    fail("No se pudo guardar la captura.");
    return;
  }
  using Completed = WebHandler<void(GObject*, GAsyncResult*)>;
  // The page reports "rendered" before its pictures have arrived; the picture of the view waits
  // for them (a few seconds at most), so it shows what a reader sees.
  webkit_web_view_call_async_javascript_function(
      view_, kPicturesDecoded, -1, nullptr, nullptr, nullptr, cancellable_, &Completed::once,
      handler<void(GObject*, GAsyncResult*)>([this, path, done = std::move(done)](GObject* source, GAsyncResult* result) {
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(value);
        snapshot(path, done);
      }));
}

void WebKitBrowser::snapshot(const std::filesystem::path& path, Done done) {
  if (!view_) return;
  using Completed = WebHandler<void(GObject*, GAsyncResult*)>;
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_, &Completed::once,
      handler<void(GObject*, GAsyncResult*)>([this, path, done = std::move(done)](GObject* source, GAsyncResult* result) {
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          reportFailure(errorCode(error), "No se pudo capturar la vista");
          g_clear_error(&error);
          return;
        }
        std::string png;
        const cairo_status_t status = cairo_surface_write_to_png_stream(surface, &appendPng, &png);
        cairo_surface_destroy(surface);
        try {
          if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("PNG");
          base::writeFileAtomically(path, png);
        } catch (const std::exception&) {
          fail("No se pudo guardar la captura.");
          return;
        }
        done();
      }));
}

void WebKitBrowser::pdf(const std::filesystem::path& path, Done done) {
  if (!view_) {
    fail("Falta la función de impresión a PDF.");
    return;
  }
  auto job = std::make_shared<PdfJob>();
  job->target = path;
  gchar* folder = g_dir_make_tmp("tessuro-pdf-XXXXXX", nullptr);
  if (!folder) {
    reportFailure(static_cast<std::uint32_t>(errno), "No se pudo generar el PDF de prueba");
    return;
  }
  job->folder = folder;
  g_free(folder);
  job->temporary = job->folder / "impresion.pdf";
  job->done = std::move(done);

  GtkPrintSettings* settings = gtk_print_settings_new();
  // The file printer carries GTK's translated name.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(job->temporary).c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  job->operation = operation;
  pdfJob_ = job;
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);

  // The handlers hold the job only weakly: the job owns the operation, which owns the handlers.
  std::weak_ptr<PdfJob> weakJob = job;
  connect<void(WebKitPrintOperation*, GError*)>(operation, "failed", [weakJob](WebKitPrintOperation*, GError* error) {
    const std::shared_ptr<PdfJob> live = weakJob.lock();
    if (live && !live->error) live->error = error ? g_error_copy(error) : g_error_new_literal(G_IO_ERROR, 0, "");
  });
  connect<void(WebKitPrintOperation*)>(operation, "finished", [this, weakJob](WebKitPrintOperation*) {
    const std::shared_ptr<PdfJob> live = weakJob.lock();
    if (!live) return;
    if (pdfJob_ == live) pdfJob_.reset();
    std::error_code ignored;
    if (!live->error) {
      gchar* bytes = nullptr;
      gsize length = 0;
      GError* readError = nullptr;
      if (g_file_get_contents(live->temporary.c_str(), &bytes, &length, &readError)) {
        try {
          base::writeFileAtomically(live->target, std::string_view(bytes, length));
        } catch (const std::exception& error) {
          live->error = g_error_new_literal(G_IO_ERROR, errno, error.what());
        }
        g_free(bytes);
      } else {
        live->error = readError;
      }
    }
    std::filesystem::remove_all(live->folder, ignored);
    if (live->error) {
      reportFailure(errorCode(live->error), "No se pudo generar el PDF de prueba");
      return;
    }
    live->done();
  });
  webkit_print_operation_print(operation);
}

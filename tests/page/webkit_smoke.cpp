// The reader page in WebKitGTK, the engine the product embeds: served over a "tessuro"
// scheme like the shell does, driven through a stand-in for window.chrome.webview.
// Renders a document with a formula, a diagram, code and a footnote, searches it and
// exports it both ways. Exit code 0 when every answer is what the page promises.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The GTK and WebKit callbacks share this state instead of passing user data. main sets pageDir
// and view before it starts the load.
std::string pageDir;
WebKitWebView* view = nullptr;
std::vector<std::string> failures;
// Counts the answers received in order: 0 waits for "ready", 1 for "rendered", 2 for "search", 3
// for the web page export, 4 for the Word export, and 5 means done. An ordinary message that does
// not fit the current step is ignored.
int step = 0;

// Messages from the page leave as JSON strings through the "tessuro" handler, and __deliver passes
// objects the other way to the registered listeners as event data. Uncaught script errors are
// posted too, so they end the run instead of waiting for the timeout.
const char* kStandIn = R"JS(
(() => {
  const listeners = new Set();
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(message) { window.webkit.messageHandlers.tessuro.postMessage(JSON.stringify(message)); },
    addEventListener(type, listener) { if (type === 'message') listeners.add(listener); },
    removeEventListener(type, listener) { listeners.delete(listener); },
  };
  Object.defineProperty(window, '__deliver', { enumerable: false, value(message) { for (const l of listeners) l({ data: message }); } });
  window.addEventListener('error', (e) => window.webkit.messageHandlers.tessuro.postMessage(JSON.stringify({ type: 'script-error', message: String(e.message) })));
})();
)JS";

// The raw string keeps each backslash as written, so the doubled one before "frac" is still an
// escape for the page's script engine and arrives there as one. "Markdown" appears twice, once
// split by bold, for the search step.
const char* kLoad = R"JS({"type":"load","title":"w.md","base":"tessuro://doc/","generation":1,"preserve":false,
"source":"# Hola\n\nMarkdown y **mark**down con $\\frac{a}{b}$.\n\n```mermaid\ngraph LR; A-->B\n```\n\n```js\nlet x = 1;\n```\n\nNota[^1]\n\n[^1]: Pie."})JS";

const char* contentType(const std::string& name) {
  if (name.ends_with(".html")) return "text/html";
  if (name.ends_with(".css")) return "text/css";
  if (name.ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = "tessuro://app/";
  if (uri.starts_with(prefix) && uri.find("..") == std::string::npos) {
    const std::string name = uri.substr(prefix.size());
    gchar* data = nullptr;
    gsize length = 0;
    const std::string path = pageDir + "/" + name;
    if (g_file_get_contents(path.c_str(), &data, &length, nullptr)) {
      // The stream takes over the buffer and releases it with g_free, so data must not be freed
      // here; only our reference to the stream is dropped.
      GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(length), g_free);
      webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), contentType(name));
      g_object_unref(stream);
      return;
    }
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The JSON is pasted in as a script expression, so listeners receive an object rather than a
// string. The call's own result is not awaited: answers come back through received().
void deliver(const std::string& json) {
  const std::string script = "window.__deliver(" + json + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Records the failure and carries on, so one run can report several.
void expect(bool condition, const std::string& what) {
  if (!condition) failures.push_back(what);
}

// Drives the whole conversation: each expected answer is checked, the step advances and the next
// request goes out. The step is raised before deliver() so that the answer finds it already set.
void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text;
  g_free(text);
  // Matches pieces of the compact text from JSON.stringify, so the patterns depend on the order of
  // keys and on there being no spaces.
  const auto has = [&](const char* part) { return message.find(part) != std::string::npos; };
  // Cut at 200 bytes because the export messages carry whole files in Base64.
  std::printf("page: %.200s\n", message.c_str());
  // An error at any step ends the loop at once; the recorded message makes main report failure.
  if (has("\"type\":\"script-error\"") || has("\"type\":\"error\"")) {
    failures.push_back(message);
    gtk_main_quit();
  } else if (has("\"type\":\"ready\"") && step == 0) {
    step = 1;
    deliver(kLoad);
  } else if (has("\"type\":\"rendered\"") && step == 1) {
    expect(has("\"generation\":1"), "rendered echoes the generation");
    expect(has("\"headings\":[{\"id\":\"hola\",\"title\":\"Hola\",\"level\":1}]"), "rendered lists the heading");
    expect(has("\"errors\":[]"), "no rendering errors");
    expect(has("\"math\":1"), "one formula typeset");
    expect(has("\"diagrams\":1"), "one diagram drawn");
    step = 2;
    deliver(R"({"type":"find","text":"markdown","first":true})");
  } else if (has("\"type\":\"search\"") && step == 2) {
    // The query is in lower case and must also find the capitalised "Markdown".
    expect(has("\"count\":2"), "two matches, one across the bold boundary");
    step = 3;
    deliver(R"({"type":"export","format":"html","request":1})");
  } else if (has("\"type\":\"exported\"") && step == 3) {
    // "<!doctype html>" in Base64.
    expect(has("\"request\":1") && has("\"data\":\"PCFkb2N0eXBlIGh0bWw+"), "web page export");
    step = 4;
    deliver(R"({"type":"export","format":"word","request":2})");
  } else if (has("\"type\":\"exported\"") && step == 4) {
    // A ZIP package starts with "PK\3\4".
    expect(has("\"request\":2") && has("\"data\":\"UEsDB"), "Word export");
    step = 5;
    gtk_main_quit();
  }
}

// Keeps a silent page from hanging the run; the step in the message shows which answer was
// missing.
gboolean timeOut(gpointer) {
  failures.push_back("no answer within 120 s at step " + std::to_string(step));
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: webkit_smoke carpeta-de-la-pagina\n");
    // 2 stands for wrong usage, apart from 1 for a failed run.
    return 2;
  }
  pageDir = argv[1];
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The scheme is registered as secure and open to CORS before the page loads, so that WebKit does
  // not hold its custom origin against the page's requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, "tessuro");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tessuro");
  webkit_web_context_register_uri_scheme(context, "tessuro", serve, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name must agree with messageHandlers.tessuro in the injected script and with the detail of
  // the signal connected below.
  webkit_user_content_manager_register_script_message_handler(content, "tessuro");
  g_signal_connect(content, "script-message-received::tessuro", G_CALLBACK(received), nullptr);
  // Injected at document start, so window.chrome.webview exists before the page's own scripts look
  // for it.
  WebKitUserScript* script = webkit_user_script_new(kStandIn, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // The context and the content manager can only be set at construction, hence g_object_new with
  // both properties.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // Gives the page a real 900 by 700 layout without putting a window on the screen.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(view, "tessuro://app/reader.html");
  g_timeout_add_seconds(120, timeOut, nullptr);
  // Blocks until received() or timeOut() quits the loop.
  gtk_main();

  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  for (const auto& failure : failures) std::fprintf(stderr, "FALLO: %s\n", failure.c_str());
  // Both conditions are needed: no check failed, and the conversation reached its last step.
  if (failures.empty() && step == 5) {
    std::printf("1 passed, 0 failed\n");
    return 0;
  }
  std::printf("0 passed, 1 failed\n");
  return 1;
}

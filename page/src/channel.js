// Injected by the web view host at document start in the top frame, before any page script:
// window.chrome.webview over WebKit's script message handler "tessuro". The host delivers a
// message by calling the non-enumerable deliver function with the JSON text.
(() => {
  if (window.chrome && window.chrome.webview) return;
  const handler = window.webkit.messageHandlers.tessuro;
  const listeners = [];
  const webview = {};
  Object.defineProperties(webview, {
    postMessage: { enumerable: true, value(message) { handler.postMessage(message); } },
    addEventListener: { enumerable: true, value(type, listener) {
      if (type === 'message' && typeof listener === 'function' && !listeners.includes(listener)) listeners.push(listener);
    } },
    removeEventListener: { enumerable: true, value(type, listener) {
      const index = type === 'message' ? listeners.indexOf(listener) : -1;
      if (index >= 0) listeners.splice(index, 1);
    } },
    deliver: { enumerable: false, value(text) {
      const data = JSON.parse(text);
      for (const listener of listeners.slice()) {
        try { listener.call(webview, new MessageEvent('message', { data })); }
        catch (error) { setTimeout(() => { throw error; }); }
      }
    } },
  });
  Object.freeze(webview);
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
})();

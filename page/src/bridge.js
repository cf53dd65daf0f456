// The channel to the shell. Outside the web view there is no channel: posting does nothing.

export function webview() {
  return (window.chrome && window.chrome.webview) || null;
}

export function post(message) {
  const channel = webview();
  if (channel) channel.postMessage(message);
}

export function errorText(error) {
  if (error && typeof error.message === 'string' && error.message) return error.message;
  return String(error);
}

// The script the web view host injects (channel.js): window.chrome.webview over the script
// message handler, as the page and the host use it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openReader } from './harness.mjs';

let browser;
let reader;
before(async () => {
  browser = await launch({ channel: true });
  reader = await openReader(browser);  // the page's "ready" came through the channel
});
after(async () => browser?.close());

test('the reader page renders and answers through the channel', async () => {
  const rendered = await reader.load('# Hola\n\nTexto.');
  assert.deepEqual(rendered.headings.map((h) => h.title), ['Hola']);
  assert.deepEqual(rendered.errors, []);
});

test('listeners: added once, removed, called in order; a failing one does not stop the rest', async () => {
  const result = await reader.page.evaluate(async () => {
    const webview = window.chrome.webview;
    const seen = [];
    const first = (event) => seen.push(['first', event.data, event instanceof MessageEvent]);
    const failing = () => { throw new Error('fallo'); };
    const last = function (event) { seen.push(['last', event.data.n, this === webview]); };
    webview.addEventListener('message', first);
    webview.addEventListener('message', first);
    webview.addEventListener('message', failing);
    webview.addEventListener('message', last);
    webview.addEventListener('click', () => seen.push(['click']));
    webview.addEventListener('message', 'no es una función');
    const uncaught = new Promise((resolve) => window.addEventListener('error', (e) => { e.preventDefault(); resolve(e.message); }, { once: true }));
    webview.deliver('{"n":1}');
    webview.removeEventListener('message', first);
    webview.removeEventListener('click', last);
    webview.deliver('{"n":2}');
    webview.removeEventListener('message', failing);
    webview.removeEventListener('message', last);
    return { seen, error: await uncaught };
  });
  assert.deepEqual(result.seen, [['first', { n: 1 }, true], ['last', 1, true], ['last', 2, true]]);
  assert.match(result.error, /fallo/);
});

test('the channel cannot be replaced or changed, and deliver is hidden', async () => {
  const shape = await reader.page.evaluate(() => {
    const webview = window.chrome.webview;
    const post = webview.postMessage;
    try { webview.postMessage = () => {}; } catch { /* frozen */ }
    try { window.chrome.webview = {}; } catch { /* read-only */ }
    return {
      keys: Object.keys(webview),
      frozen: Object.isFrozen(webview),
      same: window.chrome.webview === webview && webview.postMessage === post,
    };
  });
  assert.deepEqual(shape, { keys: ['postMessage', 'addEventListener', 'removeEventListener'], frozen: true, same: true });
});

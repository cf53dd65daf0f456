// Runs the built reader page in headless Debian Chromium. Pages are served by request
// interception (no network): https://app.tessuro.test/ serves the built page files and
// https://doc.tessuro.test/ serves the files a test hands in. A stand-in for the shell's
// window.chrome.webview records what the page posts and delivers messages to it.
import { before, after } from 'node:test';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PAGE_DIR = process.env.TESSURO_PAGE_DIR || path.resolve(here, '../../build/page');
export const NODE_MODULES = process.env.TESSURO_PAGE_NODE_MODULES || path.join(PAGE_DIR, 'npm/node_modules');
const { chromium } = createRequire(path.join(NODE_MODULES, 'index.js'))('playwright-core');

export const APP = 'https://app.tessuro.test';
export const DOC = 'https://doc.tessuro.test';
const READER = `${APP}/reader.html`;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Defined before any page script runs, like the script the shell injects.
function standIn() {
  const listeners = new Set();
  window.__posted = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(message) {
      window.__posted.push(JSON.parse(JSON.stringify(message)));
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
  };
  Object.defineProperty(window, '__deliver', {
    enumerable: false,
    value(message) {
      for (const listener of listeners) listener({ data: message });
    },
  });
}

// WebKit's script message handler "tessuro" as the web view host registers it, recording what
// the page posts, for a run with the host's own channel script (channel.js) on top of it.
function messageHandler() {
  window.__posted = [];
  window.webkit = {
    messageHandlers: {
      tessuro: { postMessage(message) { window.__posted.push(JSON.parse(JSON.stringify(message))); } },
    },
  };
  // The host delivers JSON text through the channel's hidden function.
  Object.defineProperty(window, '__deliver', {
    enumerable: false,
    value(message) { window.chrome.webview.deliver(JSON.stringify(message)); },
  });
}

// channel: the page talks through the injected channel script instead of the stand-in.
export async function launch({ channel = false } = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'tessuro-page-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    viewport: { width: 1000, height: 700 },
    timeout: 60000,
  });
  const browser = { context, docFiles: new Map(), requests: [] };
  if (channel) {
    await context.addInitScript(messageHandler);
    await context.addInitScript({ path: path.join(PAGE_DIR, 'channel.js') });
  } else {
    await context.addInitScript(standIn);
  }
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    browser.requests.push(url.href);
    try {
      if (url.origin === APP) {
        const name = decodeURIComponent(url.pathname.slice(1));
        if (!/^[\w.-]+$/.test(name)) return route.fulfill({ status: 404, body: '' });
        let body = await readFile(path.join(PAGE_DIR, name));
        // The page names the shell's document host; here that host is DOC.
        if (name === 'reader.html') body = body.toString('utf8').replaceAll('tessuro://doc', DOC);
        return route.fulfill({ status: 200, contentType: TYPES[path.extname(name)] || 'application/octet-stream', body });
      }
      if (url.origin === DOC && browser.docFiles.has(url.pathname)) {
        const file = browser.docFiles.get(url.pathname);
        return route.fulfill({ status: 200, contentType: file.type, body: file.body, headers: { 'Access-Control-Allow-Origin': '*' } });
      }
      if (url.origin === DOC) return route.fulfill({ status: 404, body: '', headers: { 'Access-Control-Allow-Origin': '*' } });
      return route.abort();
    } catch {
      return route.fulfill({ status: 404, body: '' });
    }
  });
  browser.close = async () => {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  };
  return browser;
}

// A fresh reader page that has posted "ready".
export async function openReader(browser) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(READER);
  await page.waitForFunction(() => window.__posted.some((m) => m.type === 'ready'));
  let generation = 0;
  const reader = {
    page,
    errors,
    posted: () => page.evaluate(() => window.__posted),
    deliver: (message) => page.evaluate((m) => window.__deliver(m), message),
    // Waits for the n-th message (counting from 0) of a type and returns it.
    async message(type, n = 0) {
      const handle = await page.waitForFunction(([t, i]) => window.__posted.filter((m) => m.type === t)[i], [type, n], { timeout: 60000 });
      return handle.jsonValue();
    },
    count: (type) => page.evaluate((t) => window.__posted.filter((m) => m.type === t).length, type),
    // Sends a "load" and returns its "rendered" answer.
    async load(source, extra = {}) {
      generation += 1;
      const before = await reader.count('rendered');
      await reader.deliver({ type: 'load', source, title: 'prueba.md', base: `${DOC}/notas/`, generation, preserve: false, ...extra });
      return reader.message('rendered', before);
    },
    html: () => page.evaluate(() => document.getElementById('content').innerHTML),
    close: () => page.close(),
  };
  return reader;
}

// One browser and one reader page for a test file; `prepare` may add document files first.
export function withReader(prepare) {
  const shared = {};
  before(async () => {
    shared.browser = await launch();
    await prepare?.(shared.browser);
    shared.reader = await openReader(shared.browser);
  });
  after(async () => shared.browser?.close());
  return shared;
}

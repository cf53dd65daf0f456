// The reader page: renders what the shell sends and answers it through page messages.
import { createMarkdown } from './markdown.js';
import { state, renderLoad } from './load.js';
import { reveal, keepEndInView, buildHolding, buildAll } from './pieces.js';
import { search } from './search.js';
import { placeLine } from './place.js';
import { placeholdersOnScreen } from './typeset.js';
import { painted } from './tasks.js';
import { exportBytes } from './export.js';
import { showAltTextOfBrokenPictures } from './pictures.js';
import { base64 } from './base64.js';
import { webview, post, errorText } from './bridge.js';
import { Kind, FORWARDED_KEYS } from './protocol.js';
import { followReading, pinHeading, tellPlace } from './reading.js';
import { setAppearance } from './appearance.js';

const markdown = createMarkdown(state.lists);

// Loads and exports run strictly one after another; a failure does not stop what follows.
let tail = Promise.resolve();
let lastLoad = Promise.resolve();
// A place waits at most this many paints for the formulas and diagrams on screen.
const PLACE_PAINTS = 300;
function enqueue(job) {
  const result = tail.then(job);
  tail = result.catch(() => {});
  return result;
}

function load(message) {
  lastLoad = enqueue(() => renderLoad(message, markdown));
  return lastLoad;
}

async function exportDocument(format) {
  await lastLoad.catch(() => {});
  return (await exportBytes(format)).bytes;
}

function scrollToId(id) {
  if (!document.getElementById(id)) buildHolding(id);
  const element = document.getElementById(id);
  if (!element) return;
  reveal(element);
  element.scrollIntoView();
}

async function handle(message) {
  switch (message.type) {
    case Kind.Load:
      await load(message);
      tellPlace();
      break;
    case Kind.Heading: {
      // A heading further down may still be on its way into the page.
      const id = String(message.id ?? '');
      if (!document.getElementById(id) && !buildHolding(id)) await lastLoad.catch(() => {});
      scrollToId(id);
      if (document.getElementById(id)) pinHeading(id);
      break;
    }
    case Kind.Appearance:
      setAppearance(message.dark === true);
      break;
    case Kind.Place:
      // The window's own first screen hands over: the same line at the same height.
      if (message.generation !== state.current.generation) break;
      // Again after each paint until the line stays and what is on screen is typeset: pieces
      // the move brought near are built, those it left far behind are held again, formulas and
      // diagrams take their height, and each changes the height above the line.
      const content = document.getElementById('content');
      let loaded = false;
      lastLoad.catch(() => {}).finally(() => { loaded = true; });
      for (let pass = 0; pass < PLACE_PAINTS; pass++) {
        const before = window.scrollY;
        placeLine(String(message.heading ?? ''), String(message.text ?? ''), Number(message.y) || 0);
        await painted();
        const typesetting = !loaded && placeholdersOnScreen(content);
        if (pass > 0 && Math.abs(window.scrollY - before) < 1 && !typesetting) break;
      }
      post({ type: Kind.Shown, generation: message.generation, placed: true });
      break;
    case Kind.Find:
      // Search covers the whole document: it waits for the load still being rendered.
      await lastLoad.catch(() => {});
      search(typeof message.text === 'string' ? message.text : '', message.first === true);
      break;
    case Kind.Print:
      await lastLoad;
      // Printing lays out the whole document: the pieces held as HTML are built for it.
      buildAll(document.getElementById('content'));
      await document.fonts.ready;
      post({ type: Kind.PrintReady });
      break;
    case Kind.Export: {
      const { bytes, omitted } = await enqueue(() => exportBytes(message.format, typeof message.target === 'string' ? message.target : undefined));
      post({ type: Kind.Exported, request: message.request, data: base64(bytes), omitted });
      break;
    }
    default:
      break;
  }
}

async function onMessage(event) {
  const message = event.data;
  if (!message || typeof message !== 'object') return;
  try {
    await handle(message);
  } catch (error) {
    post({ type: Kind.Error, request: message.request, message: errorText(error) });
  }
}

function onClick(event) {
  const anchor = event.target instanceof Element ? event.target.closest('a') : null;
  if (!anchor) return;
  const href = anchor.getAttribute('href') ?? anchor.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
  if (href === null) return;
  event.preventDefault();
  if (href.startsWith('#')) {
    let id = href.slice(1);
    try { id = decodeURIComponent(id); } catch { /* keep it as written */ }
    scrollToId(id);
    return;
  }
  let url;
  try { url = new URL(href, document.baseURI).href; } catch { return; }
  post({ type: Kind.Link, url });
}

const KEYS = new Set(FORWARDED_KEYS);
function onKey(event) {
  if (!event.ctrlKey && !event.metaKey) return;
  const key = event.key.toLowerCase();
  if (!KEYS.has(key)) return;
  event.preventDefault();
  post({ type: Kind.Key, key });
}

function onDrop(event) {
  event.preventDefault();
  const file = event.dataTransfer && event.dataTransfer.files[0];
  const channel = webview();
  if (!channel) return;
  // Dragged text or a web link carries no file: nothing to open, nothing to say. WebKit may
  // hide the addresses of a list dragged in from another program: the shell has them then.
  const types = event.dataTransfer ? [...event.dataTransfer.types] : [];
  const uris = types.includes('text/uri-list') ? event.dataTransfer.getData('text/uri-list') : '';
  const offersFile = types.includes('Files') || (types.includes('text/uri-list') && (!uris || /^file:/im.test(uris)));
  if (!file && !offersFile) return;
  if (typeof channel.postMessageWithAdditionalObjects === 'function') {
    if (file) channel.postMessageWithAdditionalObjects({ type: Kind.Drop }, [file]);
  } else {
    // WebKit has no additional objects and may expose no File at all (a URI list dragged in):
    // the shell takes the path from its own drop handling.
    channel.postMessage({ type: Kind.Drop });
  }
}

webview()?.addEventListener('message', onMessage);
document.addEventListener('click', onClick);
document.addEventListener('keydown', onKey);
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', onDrop);
showAltTextOfBrokenPictures(document);
followReading(() => state.current.generation ?? 0);
keepEndInView(document.getElementById('content'));

window.Tessuro = {
  load,
  exportDocument,
  markdown,
  search,
  // Every piece of a long document in the page's elements (the tests read them).
  buildAll: () => buildAll(document.getElementById('content')),
};

post({ type: Kind.Ready });

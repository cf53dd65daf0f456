// One load: Markdown to sanitised HTML, heading ids, formulas and diagrams, then "rendered".
import { post } from './bridge.js';
import { Kind } from './protocol.js';
import { sanitize, sanitizedBody } from './sanitize.js';
import { textOf } from './search.js';
import { prepareSource, prepareOpening, prepareTokens, prefetch, colourLater } from './markdown.js';
import { blockParse, inlineParse } from './parse.js';
import { pieces, pieceOf, heldPieceOf, resetPieces, setArriving, pixelsPerLine, estimateHeights, buildHolding, reveal } from './pieces.js';
import { HEADINGS } from './reading.js';
import { placeholdersOnScreen, typeset } from './typeset.js';
import { nextTask, painted, SLICE } from './tasks.js';
import { plainParagraphErrors } from './long-paragraphs.js';

export const state = {
  current: { title: 'Documento', source: '', generation: 0 },
  lists: { formulas: [], diagrams: [], later: [] },
};

const scriptUrl = document.currentScript ? document.currentScript.src : location.href;
const modules = {};
// Loaded once for the life of the page, always from next to this script (the app host).
export function importModule(name) {
  if (!modules[name]) {
    const promise = import(new URL(name, scriptUrl).href);
    modules[name] = promise;
    promise.catch(() => { if (modules[name] === promise) delete modules[name]; });
  }
  return modules[name];
}

export function headingId(text) {
  const id = text.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
  return id || 'titulo';
}

// Gives the headings of each root handed to assign, in document order, their ids. A repeated
// title gets the first free "-n" after its text's id. The search for it goes on from where the
// last one for the same text stopped: a document that repeats a title thousands of times would
// otherwise pay for every earlier repetition on each new one.
function headingIds() {
  const used = new Set();
  const next = new Map();  // candidate -> the first n not tried yet
  const headings = [];
  const assign = (root) => {
    for (const element of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
      const candidate = element.id || headingId(element.textContent);
      let id = candidate;
      let n = next.get(candidate) ?? 1;
      for (; used.has(id); n++) id = `${candidate}-${n}`;
      next.set(candidate, n);
      used.add(id);
      element.id = id;
      headings.push({ id, title: element.textContent, level: Number(element.tagName[1]) });
    }
  };
  return { headings, assign };
}

// Formula and diagram placeholders are filled in the page's own elements: a piece with any
// stays built.
const TYPESET = /\bdata-(?:formula|diagram)=/;

const PREVIEW_BYTES = 1_000_000;
const PREVIEW_LINES = 150;
// A shorter text whose parse still takes a while gets its opening shown first too, unless the
// reader's place is kept: the opening would show the top of the document for a moment.
const QUICK_PREVIEW_BYTES = 64_000;

// The opening is parsed, rendered and laid out before anything shows: it holds about as many
// lines with text as fill the window (none takes less than MIN_LINE_PIXELS on the page), and no
// more than PREVIEW_LINES lines.
const MIN_LINE_PIXELS = 16;
const MIN_OPENING_LINES = 30;

// The opening lines of source, cut at a blank line outside any code fence once they hold
// `wanted` lines with text or PREVIEW_LINES lines.
function openingLines(source, wanted) {
  let fenced = false;
  let at = 0;
  let filled = 0;
  for (let line = 0; at < source.length; line++) {
    const end = source.indexOf('\n', at);
    const text = source.slice(at, end < 0 ? source.length : end);
    if (/^ {0,3}(```|~~~)/.test(text)) fenced = !fenced;
    at = end < 0 ? source.length : end + 1;
    const blank = text.trim() === '';
    if (!blank) filled++;
    if ((filled >= wanted || line >= PREVIEW_LINES) && !fenced && blank) break;
  }
  return source.slice(0, at);
}

function ensureBase() {
  let base = document.head.querySelector('base');
  if (!base) {
    base = document.createElement('base');
    document.head.prepend(base);
  }
  return base;
}

// The reader may scroll while a long document arrives: from then on the load leaves the view
// where the reader put it.
function readerMoves() {
  const types = ['wheel', 'mousedown', 'touchstart', 'keydown'];
  const watch = { moved: false, stop: () => { for (const type of types) window.removeEventListener(type, mark, true); } };
  const mark = () => { watch.moved = true; };
  for (const type of types) window.addEventListener(type, mark, true);
  return watch;
}

export async function renderLoad(message, markdown) {
  const reader = readerMoves();
  resetPieces();
  setArriving(true);
  // A load that opens at a place puts the view there itself: the engine's scroll anchoring
  // would carry the old document's place over into the new one.
  const placed = message.preserve !== true && (Number(message.scroll) > 0 || Boolean(message.heading));
  const root = document.documentElement.style;
  if (placed) root.overflowAnchor = 'none';
  try {
    return await renderInto(message, markdown, reader);
  } finally {
    if (placed) root.removeProperty('overflow-anchor');
    setArriving(false);
    reader.stop();
  }
}

async function renderInto(message, markdown, reader) {
  // Where the view goes: kept on a reload, else where the shell asks (the place the reader
  // left this document, or a heading a link named), else the top.
  const keep = message.preserve === true;
  const scroll = keep ? window.scrollY : Math.max(0, Number(message.scroll) || 0);
  const heading = keep || typeof message.heading !== 'string' ? '' : message.heading;
  state.current = message;
  document.title = message.title || 'Documento';
  state.lists.formulas.length = 0;
  state.lists.diagrams.length = 0;
  state.lists.later.length = 0;
  const started = performance.now();
  // The window shows the document's opening on its own until the page has painted it.
  // A formula or diagram on screen is not painted until it is typeset: the window keeps its
  // own screen until then, or its lines would move once the page had taken over.
  let announced = false;
  const announceShown = (typeset = false) => {
    if (announced || (!typeset && placeholdersOnScreen(document.getElementById('content')))) return;
    announced = true;
    painted().then(() => post({ type: Kind.Shown, generation: message.generation }));
  };

  ensureBase().href = typeof message.base === 'string' ? message.base : location.href;

  const content = document.getElementById('content');
  const source = typeof message.source === 'string' ? message.source : '';
  // A long text takes a while just to parse: its opening lines are shown first on their
  // own, and replaced by the same lines of the whole document's rendering once it is parsed.
  // Even a look at the whole text for what it needs takes a while then: that waits too.
  const placed = keep || scroll > 0 || heading !== '';
  const preview = source.length > PREVIEW_BYTES || (source.length > QUICK_PREVIEW_BYTES && !placed);
  const opening = preview ? openingLines(source, Math.max(MIN_OPENING_LINES, Math.ceil(window.innerHeight / MIN_LINE_PIXELS))) : null;
  // The view goes back to where the load keeps it until the reader moves it (by a key, the
  // wheel, or the scroll bar, which sends no event of its own to the page).
  let kept = null;  // where the load last put it
  const restore = () => {
    if (reader.moved || (kept !== null && Math.abs(window.scrollY - kept) > 1)) {
      reader.moved = true;
      return;
    }
    const target = heading && (document.getElementById(heading) ?? (buildHolding(heading) ? document.getElementById(heading) : null));
    if (target) {
      reveal(target);
      target.scrollIntoView();
    } else {
      window.scrollTo(0, scroll);
    }
    kept = window.scrollY;
  };
  if (opening) {
    prefetch(opening, importModule);
    await prepareOpening(markdown, opening, importModule);
    // Its code is shown plain: the colours come with the whole document's rendering.
    const openingTokens = markdown.parse(opening, {});
    content.replaceChildren(sanitize(markdown.renderer.render(openingTokens, markdown.options, {})));
    restore();
    // The opening's formula and diagram placeholders are replaced, never typeset.
    state.lists.formulas.length = 0;
    state.lists.diagrams.length = 0;
    await painted();
    announceShown();
  }
  // The modules the text needs load while it is parsed; the inline parse waits for them.
  const emojiReady = prepareSource(markdown, source, importModule);
  prefetch(source, importModule);
  // The block parse in slices, then each piece's inline parse just before it is shown.
  const env = {};
  const { tokens, steps } = blockParse(markdown, source, env);
  let slice = performance.now();
  for (const _ of steps) {
    if (performance.now() - slice > SLICE) {
      await nextTask();
      slice = performance.now();
    }
  }
  await emojiReady;
  // The first piece does not wait for the colours of its code: it is shown plain and coloured
  // as soon as the grammars are there, before the next piece.
  const colours = prepareTokens(tokens, importModule);
  const inline = inlineParse(markdown, env);
  const ids = headingIds();
  const markup = (list) => markdown.renderer.render(list, markdown.options, env);
  const shown = (html) => {
    const fragment = sanitize(html);
    ids.assign(fragment);
    return fragment;
  };
  // A piece after the first is held as its sanitised HTML until it comes near the screen.
  const held = (html, lines, perLine) => {
    if (TYPESET.test(html)) return pieceOf(shown(html), lines, perLine);
    const body = sanitizedBody(html);
    ids.assign(body);
    const headings = body.querySelectorAll(HEADINGS);
    const record = { html: body.innerHTML, text: textOf(body), ids: [...body.querySelectorAll('[id]')].map((e) => e.id),
                     lastHeading: headings[headings.length - 1]?.id ?? '' };
    return heldPieceOf(record, lines, perLine);
  };
  const colourFirst = async () => {
    await colours;
    colourLater(content, state.lists.later, (list) => sanitize(markup(list)));
  };

  // The first piece is shown and painted before the rest is rendered; the rest follows in
  // pieces, each its own task, so the page keeps answering scrolling meanwhile.
  let first = true;
  let perLine = 0;
  for (const piece of pieces(tokens)) {
    const list = inline.finish(piece.tokens);
    if (first && piece.last) {
      content.replaceChildren(shown(markup(list.concat(inline.footnotes()))));
      restore();
      announceShown();
      await colourFirst();
      break;
    }
    if (first) {
      content.replaceChildren(pieceOf(shown(markup(list)), piece.lines));
      restore();
      first = false;
      await painted();
      announceShown();
      perLine = pixelsPerLine(content);
      await colourFirst();
    } else {
      content.append(held(markup(list), piece.lines, perLine));
      await nextTask();
    }
    if (piece.last) {
      const notes = inline.footnotes();
      if (notes.length) content.append(pieceOf(shown(markup(notes))));
    }
  }

  const math = state.lists.formulas.length ? importModule('math.js') : null;
  const diagram = state.lists.diagrams.length ? importModule('diagram.js') : null;
  // A module that fails to load is reported by the step that needs it.
  math?.catch(() => {});
  diagram?.catch(() => {});

  const { headings } = ids;
  const onScreenDone = () => {
    restore();
    announceShown(true);
  };
  const errors = [...plainParagraphErrors(env), ...(await typeset(content, state.lists, math, diagram, message.generation, onScreenDone))];
  estimateHeights(content);

  restore();
  announceShown(true);
  const record = {
    type: Kind.Rendered,
    generation: message.generation,
    headings,
    errors,
    milliseconds: performance.now() - started,
    math: content.querySelectorAll('[data-tex]').length,
    diagrams: content.querySelectorAll('.diagram svg').length,
  };
  post(record);
  return record;
}

// A long document is shown in pieces of top-level blocks: where the token stream may be cut,
// and the element each piece lives in on the page.

// Top-level block boundaries of a token stream where the document may be cut into pieces
// that are sanitised and inserted one after another: never inside an HTML element that a
// raw HTML block opened and a later one closes.
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
function htmlDepthChange(html) {
  let change = 0;
  for (const [, close, name, selfClosing] of html.matchAll(/<(\/?)([a-zA-Z][\w-]*)[^>]*?(\/?)>/g)) {
    if (VOID.has(name.toLowerCase()) || selfClosing) continue;
    change += close ? -1 : 1;
  }
  return change;
}

// The first piece ends near FIRST_LINES source lines (the first screen and a little more); the
// others near PIECE_LINES, so a huge document never passes through the sanitiser at once and
// no piece keeps the page busy for long. Yields { tokens, lines, last }; the tokens of a piece
// are let go in the stream once it has been handed out.
const FIRST_LINES = 120;
const PIECE_LINES = 1000;

export function* pieces(tokens) {
  let start = 0;
  let depth = 0;
  let firstLine = 0;
  let limit = FIRST_LINES;
  let blockEnd = null;  // last source line of the open top-level block (only opening tokens carry it)
  let lastEnd = 0;
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === 'html_block') depth = Math.max(0, depth + htmlDepthChange(token.content));
    if (token.level !== 0) continue;
    if (token.nesting === 1) {
      blockEnd = token.map ? token.map[1] : null;
      continue;
    }
    const end = token.nesting === -1 ? blockEnd : token.map ? token.map[1] : null;
    if (end !== null) lastEnd = end;
    if (depth === 0 && end !== null && end - firstLine >= limit && i + 1 < tokens.length) {
      yield { tokens: tokens.slice(start, i + 1), lines: end - firstLine, last: false };
      tokens.fill(null, start, i + 1);
      start = i + 1;
      firstLine = end;
      limit = PIECE_LINES;
    }
  }
  yield { tokens: tokens.slice(start), lines: Math.max(0, lastEnd - firstLine), last: true };
}

// A document that arrives in more than one piece keeps each piece in an element of its own:
// the page then has a few hundred top-level elements instead of a few hundred thousand, and
// blocks off screen are neither styled, laid out nor painted (see reader.css). The sanitiser
// never lets this element through, so only the page makes it; exports take it out again.
export const PIECE = 'tessuro-piece';

const linesOf = new WeakMap();  // piece -> source lines it holds

// perLine: pixels per source line, for the height the piece stands for until it is laid out.
export function pieceOf(fragment, lines, perLine = 0) {
  const piece = document.createElement(PIECE);
  if (lines) {
    linesOf.set(piece, lines);
    if (perLine) piece.style.containIntrinsicSize = `auto ${Math.round(perLine * lines)}px`;
  }
  piece.append(fragment);
  return piece;
}

// Held pieces. Even skipped by layout, the elements of a long document cost about two hundred
// bytes of memory per byte of its text: a piece far from the screen is therefore kept as its
// sanitised HTML (a string) in an empty element of the height it had, or is estimated to have,
// and built again from that string when it comes near. The string is the sanitiser's own
// output, so building it needs no second pass through the sanitiser. A piece with formulas or
// diagrams is never held: their typeset pictures live only in its elements.
const records = new WeakMap();  // piece -> { html, text, height, measured, built }
let holders = new Map();  // id -> the held piece whose HTML carries it (first one wins)
let observer = null;
const watchers = new Set();  // { built(piece), dropped(piece) }

// Near the screen: this far above and below it a piece is built, further away it is held.
const MARGIN = '150% 0px';

// Forgets the pieces of the previous document, and stops following its end.
export function resetPieces() {
  following?.();
  observer?.disconnect();
  observer = null;
  holders = new Map();
}

// A held piece: html is the sanitised HTML, text its text as search reads it, ids the ids of
// its elements, lastHeading the id of its last heading ("" when it has none).
export function heldPieceOf({ html, text, ids, lastHeading = '' }, lines, perLine = 0) {
  const piece = document.createElement(PIECE);
  linesOf.set(piece, lines);
  const height = Math.round(perLine * lines) || 2000;
  records.set(piece, { html, text, lastHeading, height, measured: false, built: false });
  piece.style.height = `${height}px`;
  for (const id of ids) if (!holders.has(id)) holders.set(id, piece);
  observer ??= new IntersectionObserver(near, { rootMargin: MARGIN });
  observer.observe(piece);
  return piece;
}

export function isHeld(piece) {
  const record = records.get(piece);
  return Boolean(record && !record.built);
}

// The text of a held piece, as search would read it from its elements.
export function heldText(piece) {
  return records.get(piece)?.text ?? '';
}

// The id of the last heading a held piece stands for ("" when none).
export function heldLastHeading(piece) {
  return records.get(piece)?.lastHeading ?? '';
}

// The sanitised HTML a held piece stands for.
export function heldHtml(piece) {
  return records.get(piece)?.html ?? '';
}

// Search keeps its highlights on the pieces that are built.
export function watchPieces(watcher) {
  watchers.add(watcher);
}

export function build(piece) {
  const record = records.get(piece);
  if (!record || record.built) return;
  piece.innerHTML = record.html;
  piece.style.removeProperty('height');
  piece.style.containIntrinsicSize = `auto ${record.height}px`;
  record.built = true;
  for (const watcher of watchers) watcher.built(piece);
}

// Back to its HTML, unless the reader is inside it (focus or a selection would be lost).
export function drop(piece) {
  const record = records.get(piece);
  if (!record?.built) return;
  if (piece.contains(document.activeElement)) return;
  const selection = document.getSelection();
  if (selection?.rangeCount && !selection.isCollapsed && selection.containsNode(piece, true)) return;
  const height = piece.getBoundingClientRect().height;
  for (const watcher of watchers) watcher.dropped(piece);
  piece.replaceChildren();
  record.height = height;
  record.measured = true;
  record.built = false;
  piece.style.height = `${height}px`;
}

// Builds the held piece that carries the element with this id; false when there is none.
export function buildHolding(id) {
  const piece = holders.get(id);
  if (!piece?.isConnected) return false;
  build(piece);
  return true;
}

// Builds every piece (printing lays out the whole document).
export function buildAll(content) {
  for (const piece of content.children) build(piece);
}

// A piece built above the screen moves what is on screen by as much as its height changes:
// the view moves with it, unless the engine has kept its place by itself (scroll anchoring).
function near(entries) {
  for (const entry of entries) {
    const piece = entry.target;
    if (!entry.isIntersecting) {
      drop(piece);
      continue;
    }
    if (!isHeld(piece)) continue;
    const above = entry.boundingClientRect.bottom <= 0;
    const before = piece.getBoundingClientRect().height;
    const y = window.scrollY;
    build(piece);
    if (!above) continue;
    piece.style.contentVisibility = 'visible';
    const after = piece.getBoundingClientRect().height;
    piece.style.removeProperty('content-visibility');
    if (after !== before && window.scrollY === y) window.scrollBy(0, after - before);
  }
}

// Pixels per source line of the first piece (laid out, being on screen), or 0.
export function pixelsPerLine(content) {
  const first = content.firstElementChild;
  if (first?.localName !== PIECE || !linesOf.has(first)) return 0;
  return first.getBoundingClientRect().height / linesOf.get(first);
}

// Gives the pieces not laid out yet a height in proportion to their source lines, at the
// first piece's pixels per line as it is now (formulas and diagrams make lines taller), so
// that the scrollbar and the end of the page stand about where they will be. A piece that
// has been laid out keeps its own height ("auto").
export function estimateHeights(content) {
  const perLine = pixelsPerLine(content);
  if (!perLine) return;
  for (const piece of content.children) {
    const lines = linesOf.get(piece);
    if (!lines) continue;
    const height = Math.round(perLine * lines);
    const record = records.get(piece);
    if (record && !record.measured) {
      record.height = height;
      if (!record.built) piece.style.height = `${height}px`;
    }
    if (!isHeld(piece)) piece.style.containIntrinsicSize = `auto ${height}px`;
  }
}

// The end of a long document moves while the pieces near it take their real height (and
// while the document still arrives): End takes the reader to the end, and the view follows
// the end each time the content changes size, until the reader does something else or the
// end has stood still for a second once the document is all in. The page scrolls itself
// there: the engine's own animated scroll would fight the following.
const STILL = 1000;
let following = null;  // stops the current following
let arriving = false;  // a document is on its way in: its end is not where it stands yet

// Set while a load runs.
export function setArriving(flag) {
  arriving = flag;
}

function followEnd(content) {
  const toEnd = () => {
    window.scrollTo(0, document.scrollingElement.scrollHeight);
    clearTimeout(timer);
    timer = setTimeout(() => (arriving ? toEnd() : stop()), STILL);
  };
  const observer = new ResizeObserver(toEnd);
  let timer = 0;
  const stop = (event) => {
    if (event?.type === 'keydown' && event.key === 'End') return;
    observer.disconnect();
    clearTimeout(timer);
    for (const type of ['wheel', 'mousedown', 'touchstart', 'keydown']) window.removeEventListener(type, stop, true);
    following = null;
  };
  for (const type of ['wheel', 'mousedown', 'touchstart', 'keydown']) window.addEventListener(type, stop, true);
  observer.observe(content);
  toEnd();
  following = stop;
}

export function keepEndInView(content) {
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'End' || event.altKey || event.shiftKey) return;
    // A document on its way in may still stand as its opening lines alone.
    if (!arriving && content.firstElementChild?.localName !== PIECE) return;
    event.preventDefault();
    if (!following) followEnd(content);
  });
}

// Lays out the piece that holds node now, so that positions inside it can be measured and
// scrolled to; once on screen the piece stays laid out on its own.
export function reveal(node) {
  const element = node instanceof Element ? node : node.parentElement;
  const piece = element?.closest(PIECE);
  if (!piece) return;
  build(piece);
  piece.style.contentVisibility = 'visible';
  requestAnimationFrame(() => requestAnimationFrame(() => piece.style.removeProperty('content-visibility')));
}

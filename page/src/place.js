// Putting a line of the document at a given height of the view: the window showed the
// document's opening on its own screen first, and the page takes over at the line the reader
// had at the top. The line is found by its text after the heading above it.
import { PIECE, build, buildHolding, heldText, isHeld, reveal } from './pieces.js';

const squeeze = (text) => text.replace(/\s+/g, ' ');

// The offset in raw text of the character at offset `at` of its squeezed form.
function rawOffset(raw, at) {
  let squeezed = 0;
  for (let i = 0; i < raw.length; i++) {
    if (squeezed >= at) return i;
    if (/\s/.test(raw[i])) {
      while (i + 1 < raw.length && /\s/.test(raw[i + 1])) i++;
    }
    squeezed++;
  }
  return raw.length;
}

// A range over the first character of the first occurrence of text (white space compared
// loosely) at or after start.
function findText(root, start, text) {
  const wanted = squeeze(text).trim();
  if (!wanted) return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  if (start) walker.currentNode = start;
  const nodes = [];
  let joined = '';
  for (let node = start && start.nodeType === Node.TEXT_NODE ? start : walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push({ node, at: joined.length });
    joined += squeeze(node.data);
    const found = joined.indexOf(wanted);
    if (found < 0) {
      // Keep only what a match could still begin in.
      while (nodes.length > 1 && nodes[1].at <= joined.length - wanted.length) nodes.shift();
      const cut = nodes[0].at;
      joined = joined.slice(cut);
      for (const entry of nodes) entry.at -= cut;
      continue;
    }
    let index = nodes.findLastIndex((entry) => entry.at <= found);
    let { node: first } = nodes[index];
    let offset = rawOffset(first.data, found - nodes[index].at);
    // A match that begins with the white space closing a node begins in the next one.
    while (offset >= first.data.length && index + 1 < nodes.length) {
      index += 1;
      first = nodes[index].node;
      offset = 0;
    }
    const range = document.createRange();
    range.setStart(first, Math.min(offset, first.data.length));
    range.setEnd(first, Math.min(offset + 1, first.data.length));
    return range;
  }
  return null;
}

// A piece far from the screen is held as its HTML, without text nodes to find: the first piece
// from start's on whose text holds the wanted text is built, when it is a held one.
function buildPieceWith(content, start, text) {
  const wanted = squeeze(text).trim();
  const first = start?.closest(PIECE) ?? content.firstElementChild;
  if (!wanted || first?.localName !== PIECE) return;
  for (let piece = first; piece; piece = piece.nextElementSibling) {
    const held = isHeld(piece);
    if (!squeeze(held ? heldText(piece) : piece.textContent).includes(wanted)) continue;
    if (held) build(piece);
    return;
  }
}

// Scrolls so that the text, after the heading with this id (the document's start when empty),
// has the top of its first character's box y pixels below the view's top (the window measures
// its line the same way: where the font's ascent begins, whatever the line's height). False
// when it is not found.
export function placeLine(headingId, text, y) {
  const content = document.getElementById('content');
  let start = content;
  if (headingId) {
    if (!document.getElementById(headingId)) buildHolding(headingId);
    start = document.getElementById(headingId) ?? content;
  }
  buildPieceWith(content, start === content ? null : start, text);
  const range = findText(content, start === content ? null : start, text);
  // Only the piece that holds the line is laid out for measuring: one far above it would
  // change its height and move the line again.
  if (range) reveal(range.startContainer);
  const target = range ? range.getBoundingClientRect() : null;
  if (!target || target.height === 0) {
    if (start !== content) {
      reveal(start);
      start.scrollIntoView();
    }
    return false;
  }
  window.scrollTo(0, window.scrollY + target.top - y);
  return true;
}

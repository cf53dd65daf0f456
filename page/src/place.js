// Putting a line of the document at a given height of the view: the window showed the
// document's opening on its own screen first, and the page takes over at the line the reader
// had at the top. The line is found by its text after the heading above it.
import { buildHolding, reveal } from './pieces.js';

const squeeze = (text) => text.replace(/\s+/g, ' ');

// The range of the first occurrence of text (white space compared loosely) at or after start.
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
      if (joined.length > 4 * wanted.length) {
        const keep = joined.length - wanted.length;
        while (nodes.length > 1 && nodes[1].at <= keep) nodes.shift();
      }
      continue;
    }
    const first = nodes.findLast((entry) => entry.at <= found);
    const range = document.createRange();
    range.setStart(first.node, Math.min(first.node.data.length, found - first.at));
    range.collapse(true);
    return range;
  }
  return null;
}

// Scrolls so that the line holding text, after the heading with this id (the document's
// start when empty), has its top y pixels below the view's top. False when it is not found.
export function placeLine(headingId, text, y) {
  const content = document.getElementById('content');
  let start = content;
  if (headingId) {
    if (!document.getElementById(headingId)) buildHolding(headingId);
    start = document.getElementById(headingId) ?? content;
    reveal(start);
  }
  const range = findText(content, start === content ? null : start, text);
  const target = range ? range.getClientRects()[0] ?? range.getBoundingClientRect() : null;
  if (!target) {
    if (start !== content) start.scrollIntoView();
    return false;
  }
  const element = range.startContainer.parentElement;
  const lineHeight = parseFloat(getComputedStyle(element).lineHeight);
  // The text's box sits in the middle of its line.
  const lineTop = target.top - (Number.isFinite(lineHeight) ? Math.max(0, (lineHeight - target.height) / 2) : 0);
  window.scrollTo(0, window.scrollY + lineTop - y);
  return true;
}

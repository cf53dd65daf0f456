// Find in the page: every match highlighted with a CSS custom highlight, the current one
// in a second highlight. Highlights live outside the DOM, so exports and print never see them.
import { post } from './bridge.js';
import { Kind } from './protocol.js';
import { PIECE, reveal, isHeld, heldText, build, watchPieces } from './pieces.js';

let searchIndex = 0;

const SKIPPED = new Set(['svg', 'mjx-container', 'script', 'style']);

// Text nodes in document order, outside formulas, diagrams, scripts and styles.
// A plain loop over the tree: much faster than a filtered tree walker on large documents.
function textNodes(root) {
  const nodes = [];
  const starts = [];
  let text = '';
  const after = (node) => {
    for (let at = node; at !== root; at = at.parentNode) {
      if (at.nextSibling) return at.nextSibling;
    }
    return null;
  };
  for (let node = root.firstChild; node;) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      if (!SKIPPED.has(node.localName) && node.firstChild) {
        node = node.firstChild;
        continue;
      }
    } else if (node.nodeType === Node.TEXT_NODE) {
      nodes.push(node);
      starts.push(text.length);
      text += node.data;
    }
    node = after(node);
  }
  return { nodes, starts, text };
}

// The text search reads in root (the engine's own concatenation when nothing is skipped).
export function textOf(root) {
  if (!root.querySelector([...SKIPPED].join())) return root.textContent;
  return textNodes(root).text;
}

// Lower-cases without moving offsets: the rare characters whose lower case has another
// length keep their own form.
function lowerSameLength(text) {
  const lower = text.toLocaleLowerCase();
  if (lower.length === text.length) return lower;
  let out = '';
  for (const ch of text) {
    const l = ch.toLocaleLowerCase();
    out += l.length === ch.length ? l : ch;
  }
  return out;
}

// Index of the node holding offset, by binary search over the start offsets.
function nodeAt(starts, nodes, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid; else hi = mid - 1;
  }
  return offset >= starts[lo] && offset < starts[lo] + nodes[lo].data.length ? lo : -1;
}

function registry() {
  return typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function' ? CSS.highlights : null;
}

// Where needle (lower case) starts in text, match after match without overlaps.
function* matchesIn(text, needle) {
  const haystack = lowerSameLength(text);
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) yield at;
}

// The ranges of needle (lower case) in the elements under root.
function rangesIn(root, needle) {
  const { nodes, starts, text } = textNodes(root);
  const ranges = [];
  for (const at of matchesIn(text, needle)) {
    const a = nodeAt(starts, nodes, at);
    const b = nodeAt(starts, nodes, at + needle.length - 1);
    if (a < 0 || b < 0) continue;
    const range = document.createRange();
    range.setStart(nodes[a], at - starts[a]);
    range.setEnd(nodes[b], at + needle.length - starts[b]);
    ranges.push(range);
  }
  return ranges;
}

function countIn(text, needle) {
  let count = 0;
  for (const _ of matchesIn(text, needle)) count++;
  return count;
}

// The current search: its text, the highlight of every match, and the ranges each built
// piece added to it. A held piece's matches are counted in its text, and highlighted once it
// is built; a piece held again takes its ranges out.
let current = null;

watchPieces({
  built(piece) {
    if (!current) return;
    const ranges = rangesIn(piece, current.needle);
    for (const range of ranges) current.all?.add(range);
    current.ranges.set(piece, ranges);
  },
  dropped(piece) {
    if (!current) return;
    for (const range of current.ranges.get(piece) ?? []) current.all?.delete(range);
    current.ranges.delete(piece);
  },
});

export function search(text, first) {
  const highlights = registry();
  highlights?.delete('tessuro-search');
  highlights?.delete('tessuro-current');
  current = null;
  if (!text) return null;

  const content = document.getElementById('content');
  const needle = text.toLocaleLowerCase();
  // A document in pieces is searched piece by piece, each built one in its elements.
  const units = content.firstElementChild?.localName === PIECE ? [...content.children] : [content];
  // Added one by one: spreading hundreds of thousands of ranges into the constructor
  // overflows the call stack of some engines.
  current = { needle, all: highlights ? new Highlight() : null, ranges: new Map() };
  const counts = units.map((unit) => {
    if (isHeld(unit)) return countIn(heldText(unit), needle);
    const ranges = rangesIn(unit, needle);
    for (const range of ranges) current.all?.add(range);
    current.ranges.set(unit, ranges);
    return ranges.length;
  });
  const total = counts.reduce((sum, n) => sum + n, 0);
  if (highlights) highlights.set('tessuro-search', current.all);

  searchIndex = first ? 0 : (searchIndex + 1) % (total || 1);
  if (total) {
    let unit = 0;
    let k = searchIndex;
    while (k >= counts[unit]) k -= counts[unit++];
    build(units[unit]);
    const ranges = current.ranges.get(units[unit]) ?? [];
    const match = ranges[Math.min(k, ranges.length - 1)];
    if (match) {
      if (highlights) highlights.set('tessuro-current', new Highlight(match));
      reveal(match.startContainer);
      const top = match.getBoundingClientRect().top;
      window.scrollBy(0, top - window.innerHeight / 2);
    }
  }
  const answer = { type: Kind.Search, count: total, current: total ? searchIndex + 1 : 0 };
  post(answer);
  return answer;
}

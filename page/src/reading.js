// Where the reader is: the heading of the section on screen and the scroll position, told to
// the shell as the reader scrolls. The heading list follows it, and a document the reader
// comes back to opens where it was left.
import { post } from './bridge.js';
import { Kind } from './protocol.js';
import { PIECE, isHeld, heldLastHeading } from './pieces.js';

export const HEADINGS = 'h1, h2, h3, h4, h5, h6';
// At most one "position" in this many milliseconds while the reader scrolls.
const EVERY = 100;

// Index of the last element of list whose top is at or above line, -1 when none.
function lastAbove(list, line) {
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].getBoundingClientRect().top <= line) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// The id of the heading whose section holds the line (pixels from the top of the view): the
// last heading above it, looked for backwards through the pieces (a held one knows its last
// heading without its elements). "" before the first heading.
export function headingOnScreen(content, line) {
  const units = content.firstElementChild?.localName === PIECE ? [...content.children] : [content];
  for (let i = lastAbove(units, line), first = true; i >= 0; i--, first = false) {
    const unit = units[i];
    if (isHeld(unit)) {
      const id = heldLastHeading(unit);
      if (id) return id;
      continue;
    }
    const headings = unit.querySelectorAll(HEADINGS);
    // A piece wholly above the line: its last heading, without laying it out.
    const at = first ? lastAbove(headings, line) : headings.length - 1;
    if (at >= 0) return headings[at].id;
  }
  return '';
}

let generation = () => 0;
let pinned = null;  // the heading a jump went to, until the reader moves the view himself
let timer = 0;
let told = '';

function tell() {
  timer = 0;
  const content = document.getElementById('content');
  if (!content) return;
  // A quarter down the view: a section's heading counts once it has come that far up.
  const heading = pinned ?? headingOnScreen(content, Math.max(24, window.innerHeight / 4));
  const message = { type: Kind.Position, generation: generation(), heading, scroll: Math.round(window.scrollY) };
  const key = JSON.stringify(message);
  if (key === told) return;
  told = key;
  post(message);
}

function soon() {
  if (!timer) timer = setTimeout(tell, EVERY);
}

// Starts following the reading; current() gives the generation of the document shown.
export function followReading(current) {
  generation = current;
  window.addEventListener('scroll', soon, { passive: true });
  window.addEventListener('resize', soon, { passive: true });
  for (const type of ['wheel', 'mousedown', 'touchstart', 'keydown']) {
    window.addEventListener(type, () => { pinned = null; }, { capture: true, passive: true });
  }
}

// A jump to a heading selects that heading, even when the sections after it are too short to
// leave it at the top of the view.
export function pinHeading(id) {
  pinned = id;
  soon();
}

// Tells the place of a document just rendered, at once.
export function tellPlace() {
  clearTimeout(timer);
  pinned = null;
  tell();
}

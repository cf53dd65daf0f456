// Formula syntax for markdown-it: "$…$", "\(…\)" inline; "$$…$$", "\[…\]" display,
// both inside paragraphs and as blocks of their own.

const isSpace = (ch) => ch !== undefined && /\s/.test(ch);
const isDigit = (ch) => ch !== undefined && ch >= '0' && ch <= '9';

function opening(src, pos) {
  if (src.startsWith('\\(', pos)) return ['\\(', '\\)'];
  if (src.startsWith('\\[', pos)) return ['\\[', '\\]'];
  if (src.startsWith('$$', pos)) return ['$$', '$$'];
  if (src[pos] === '$') return ['$', '$'];
  return null;
}

// First occurrence of `close` at or after `from` preceded by an even number of backslashes.
function findClosing(src, close, from, limit) {
  let at = from;
  for (;;) {
    at = src.indexOf(close, at);
    if (at < 0 || at + close.length > limit) return -1;
    let slashes = 0;
    for (let i = at - 1; i >= from && src[i] === '\\'; i--) slashes++;
    if (slashes % 2 === 0) return at;
    at += close.length;
  }
}

export function mathInline(state, silent) {
  const src = state.src;
  const pos = state.pos;
  const pair = opening(src, pos);
  if (!pair) return false;
  const [open, close] = pair;
  const single = open === '$';
  const start = pos + open.length;
  if (single && (start >= state.posMax || isSpace(src[start]) || isDigit(src[pos - 1]))) return false;
  const end = findClosing(src, close, start, state.posMax);
  if (end < 0 || end === start) return false;
  if (single && (isSpace(src[end - 1]) || isDigit(src[end + 1]))) return false;
  if (!silent) {
    const token = state.push('math_inline', 'span', 0);
    token.content = src.slice(start, end);
    token.markup = open;
    token.meta = { display: open === '$$' || open === '\\[' };
  }
  state.pos = end + close.length;
  return true;
}

export function mathBlock(state, startLine, endLine, silent) {
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  const lineText = (line) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  const first = lineText(startLine).trim();
  let close;
  if (first.startsWith('$$')) close = '$$';
  else if (first.startsWith('\\[')) close = '\\]';
  else return false;

  let content = first.slice(2);
  let next = startLine + 1;
  if (!(content.length >= 2 && content.endsWith(close))) {
    let closed = false;
    for (; next < endLine; next++) {
      const text = lineText(next);
      const trimmed = text.trimEnd();
      if (trimmed.endsWith(close)) {
        content += '\n' + trimmed.slice(0, -2);
        closed = true;
        next++;
        break;
      }
      content += '\n' + text;
    }
    if (!closed) return false;
  } else {
    content = content.slice(0, -2);
  }
  if (silent) return true;
  state.line = next;
  const token = state.push('math_block', 'span', 0);
  token.block = true;
  token.content = content;
  token.markup = first.slice(0, 2);
  token.map = [startLine, next];
  return true;
}

// Raw HTML in a document never hides what follows it.
// - GFM's tag filter: the elements whose content the browser reads as raw text (or that open a
//   frame) are shown as text, their "<" written "&lt;": once open, a <textarea>, <title> or
//   <plaintext> would swallow the rest of the document, whatever the sanitiser then removes.
// - A <style> block is dropped with its content (it could restyle the page), up to the line that
//   closes it, blank lines included.
// - A <script>, <style> or <textarea> block that is never closed ends with its paragraph instead
//   of running to the end of the document, so the Markdown after it is still read.

const FILTERED = /<(?=\/?(?:title|textarea|style|xmp|iframe|noembed|noframes|script|plaintext)(?:[\t\n\f\r >]|\/>))/gi;

export function filterTags(html) {
  return html.replace(FILTERED, '&lt;');
}

// The blocks markdown-it reads as HTML up to a closing tag (CommonMark's first kind), opened as
// its own html_block rule opens them. Such a block counts as closed only by its own closing tag:
// any of the kind's closing tags would end it, and a "</style>" far below would make a
// <textarea> block of everything up to it. <pre> keeps markdown-it's rule: left open, it shows
// the rest of the text as it is, and hides nothing.
const RAW_OPEN = /^<(script|style|textarea)(?=\s|>|$)/i;
const CLOSE = {
  script: /<\/script>/i,
  textarea: /<\/textarea>/i,
  style: /<\/style\s*>/i,
};

function lineText(state, line) {
  return state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
}

// The line after the one that closes the block opened at startLine, or -1 when no line before the
// end of its container does (blank lines inside a list item or quote belong to it). A text of many unclosed openings must not be scanned to its end for
// each of them: the lines known to have no closing after them are kept for the parse.
const unclosed = new WeakMap();
function closingEnd(state, startLine, endLine, close) {
  const key = `${close.source}:${endLine}:${state.blkIndent}`;
  const known = unclosed.get(state)?.get(key);
  if (known && startLine >= known.from && startLine < known.stop) return -1;
  let line = startLine;
  for (; line < endLine; line++) {
    if (line > startLine && !state.isEmpty(line) && state.sCount[line] < state.blkIndent) break;
    if (close.test(lineText(state, line))) return line + 1;
  }
  if (!unclosed.has(state)) unclosed.set(state, new Map());
  unclosed.get(state).set(key, { from: startLine, stop: line });
  return -1;
}

function paragraphEnd(state, startLine, endLine) {
  let line = startLine + 1;
  while (line < endLine && !state.isEmpty(line) && state.sCount[line] >= state.blkIndent) line++;
  return line;
}

function rawTextBlock(state, startLine, endLine, silent) {
  if (state.sCount[startLine] - state.blkIndent >= 4 || !state.md.options.html) return false;
  const opening = RAW_OPEN.exec(lineText(state, startLine));
  if (!opening) return false;
  if (silent) return true;
  const name = opening[1].toLowerCase();
  const style = name === 'style';
  const closed = closingEnd(state, startLine, endLine, CLOSE[name]);
  // A closed <script> or <textarea> is markdown-it's own HTML block.
  if (!style && closed >= 0) return false;
  const end = closed >= 0 ? closed : paragraphEnd(state, startLine, endLine);
  if (!style) {
    const token = state.push('html_block', '', 0);
    token.map = [startLine, end];
    token.content = state.getLines(startLine, end, state.blkIndent, true);
  }
  state.line = end;
  return true;
}

export function rawHtml(md) {
  md.block.ruler.before('html_block', 'raw_text_block', rawTextBlock, { alt: ['paragraph', 'reference', 'blockquote'] });
  for (const rule of ['html_block', 'html_inline']) {
    const render = md.renderer.rules[rule];
    md.renderer.rules[rule] = (tokens, idx, options, env, self) => filterTags(render(tokens, idx, options, env, self));
  }
}

// A raw <style> in the document is dropped before it reaches the HTML: closed or not, it
// would otherwise swallow what follows it (its text runs to the next "</style>", or to the
// end of the document) and could restyle the page.
const OPEN = /^<style(?=[\s>/]|$)/i;
const CLOSE = /<\/style\s*>/i;

function styleBlock(state, startLine, endLine, silent) {
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  const lineText = (line) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  if (!OPEN.test(lineText(startLine))) return false;
  if (silent) return true;
  // Up to the line that closes it, or else to the end of its paragraph.
  let line = startLine;
  while (line < endLine && !state.isEmpty(line)) {
    if (CLOSE.test(lineText(line++))) break;
  }
  state.line = line;
  return true;
}

export function dropRawStyle(md) {
  md.block.ruler.before('html_block', 'raw_style', styleBlock, { alt: ['paragraph', 'reference', 'blockquote'] });
  const inline = md.renderer.rules.html_inline;
  md.renderer.rules.html_inline = (tokens, idx, options, env, self) => {
    const content = tokens[idx].content;
    if (OPEN.test(content) || /^<\/style/i.test(content)) return '';
    return inline ? inline(tokens, idx, options, env, self) : content;
  };
}

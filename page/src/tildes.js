// GFM strikes text through between tildes, and a run of three or more is text
// (markdown-it would otherwise strike "~~~no~~~" through, keeping a tilde on each side).
function tildeRun(state, silent) {
  if (state.src.charCodeAt(state.pos) !== 0x7E /* ~ */) return false;
  let end = state.pos;
  while (end < state.posMax && state.src.charCodeAt(end) === 0x7E) end++;
  if (end - state.pos < 3) return false;
  if (!silent) state.pending += state.src.slice(state.pos, end);
  state.pos = end;
  return true;
}

export function tildeRuns(md) {
  md.inline.ruler.before('strikethrough', 'tilde_run', tildeRun);
}

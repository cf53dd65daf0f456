// markdown-it formats inline text in time that is linear but slow on hostile shapes (half a
// million bare addresses in one paragraph take it about 45 s, as many "[a](b)" links 30 s),
// and one paragraph is formatted in one piece of work. A paragraph longer than this is shown
// as its plain text instead, and the load says so among its errors.
export const MAX_FORMATTED = 100000;

// Wraps the core rule "inline" (keeping its name, so parse.js still finds it): a block's inline
// text past the limit becomes a "text" token, which the renderer writes escaped and no inline
// rule touches. env.plainParagraphs collects their lengths.
export function longParagraphs(md) {
  const rule = md.core.ruler.__rules__.find((r) => r.name === 'inline');
  const inline = rule.fn;
  md.core.ruler.at('inline', (state) => {
    for (const token of state.tokens) {
      if (token.type !== 'inline' || token.content.length <= MAX_FORMATTED) continue;
      token.type = 'text';
      (state.env.plainParagraphs ??= []).push(token.content.length);
    }
    inline(state);
  });
}

// The load's error for each paragraph shown unformatted.
export function plainParagraphErrors(env) {
  return (env.plainParagraphs ?? []).map((length) =>
    `Párrafo: ${length.toLocaleString('es-ES')} caracteres sin línea en blanco; se muestra como texto sin formato.`);
}

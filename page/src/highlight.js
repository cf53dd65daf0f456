// Code colouring: highlight.js's core with every grammar it ships, each registered on its
// first use (with the grammars it embeds), so a document pays only for its own languages.
import hljs from 'highlight.js/lib/core';
import { grammars, aliases, embeds } from 'tessuro-grammars';

function register(name) {
  if (hljs.getLanguage(name) || !grammars[name]) return;
  hljs.registerLanguage(name, grammars[name]);
  for (const other of embeds[name] ?? []) register(other);
}

// Registers the grammar that language names (a name or an alias, any case), if there is one.
export function prepare(language) {
  const key = language.toLowerCase();
  register(grammars[key] ? key : aliases[key] ?? '');
}

// The coloured HTML of code, or null when no grammar knows the language.
export function highlight(code, language) {
  if (!hljs.getLanguage(language)) return null;
  return hljs.highlight(code, { language, ignoreIllegals: true }).value;
}

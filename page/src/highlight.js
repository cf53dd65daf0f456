// Code colouring: highlight.js's core and the tables that find every grammar it ships. The
// grammars themselves live in files of their own (grammars-NN.js, beside this module), loaded
// when a document first names one of their languages, so a document pays only for its own.
import hljs from 'highlight.js/lib/core';
import { files, aliases, embeds } from 'tessuro-grammars';

const loading = new Map();  // file number -> promise of its { grammars }
function loadFile(n) {
  if (!loading.has(n)) {
    const promise = import(new URL(`grammars-${String(n).padStart(2, '0')}.js`, import.meta.url).href);
    loading.set(n, promise);
    // A file that fails to load is tried again by the next document that needs it.
    promise.catch(() => { if (loading.get(n) === promise) loading.delete(n); });
  }
  return loading.get(n);
}

// The grammar a language names (a name or an alias, any case), or undefined.
function grammarName(language) {
  const key = language.toLowerCase();
  return files[key] ? key : aliases[key];
}

// Loads and registers the grammars of languages (names or aliases) and of the languages they
// embed. A language no grammar knows is left out; a file that cannot be loaded leaves its
// languages plain.
export async function prepare(languages) {
  const wanted = new Set();
  const add = (name) => {
    if (!name || wanted.has(name) || hljs.getLanguage(name) || !files[name]) return;
    wanted.add(name);
    for (const other of embeds[name] ?? []) add(other);
  };
  for (const language of languages) add(grammarName(language));
  const byFile = new Map();
  for (const name of wanted) byFile.set(files[name], [...(byFile.get(files[name]) ?? []), name]);
  await Promise.all([...byFile].map(async ([n, names]) => {
    const { grammars } = await loadFile(n).catch(() => ({ grammars: {} }));
    for (const name of names) if (grammars[name] && !hljs.getLanguage(name)) hljs.registerLanguage(name, grammars[name]);
  }));
}

// Whether some grammar answers to language.
export function known(language) {
  return grammarName(language) !== undefined;
}

// Whether the grammar of language has been registered (prepare), and so highlight colours it.
export function ready(language) {
  return !!hljs.getLanguage(language);
}

// The coloured HTML of code, or null when no grammar knows the language.
export function highlight(code, language) {
  if (!hljs.getLanguage(language)) return null;
  return hljs.highlight(code, { language, ignoreIllegals: true }).value;
}

// Bundles the reader page into the eight files the executable carries:
// reader.html, reader.css, reader.js (classic script) and the on-demand
// modules math.js, diagram.js, word.js, highlight.js and emoji.js, each a single file;
// and channel.js, the script the web view host injects into the page.
// Usage: node build.mjs <output folder> [node_modules folder]
// The libraries may be installed outside the source tree (the build folder does that).
import { copyFile, mkdir, readdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? path.join(here, 'dist'));
const modules = path.resolve(process.argv[3] ?? path.join(here, 'node_modules'));
const require = createRequire(path.join(modules, 'index.js'));
const { build } = require('esbuild');
await mkdir(out, { recursive: true });

// Every grammar highlight.js ships, by name, with the aliases it answers to and the languages
// it embeds (read from the grammars here, so the page needs no grammar to find another).
async function grammarTable() {
  const folder = path.join(modules, 'highlight.js/lib/languages');
  const hljs = require('highlight.js/lib/core');
  const names = (await readdir(folder)).filter((f) => f.endsWith('.js') && !f.endsWith('.js.js')).map((f) => f.slice(0, -3)).sort();
  const aliases = {};
  const embeds = {};
  for (const name of names) {
    const definition = require(`highlight.js/lib/languages/${name}`)(hljs);
    for (const alias of definition.aliases ?? []) aliases[alias.toLowerCase()] ??= name;
    const found = new Set();
    const seen = new Set();
    const walk = (mode) => {
      if (!mode || typeof mode !== 'object' || seen.has(mode)) return;
      seen.add(mode);
      for (const sub of [mode.subLanguage ?? []].flat()) if (sub !== name) found.add(sub);
      for (const value of Object.values(mode)) walk(value);
    };
    walk(definition);
    if (found.size) embeds[name] = [...found];
  }
  return [
    ...names.map((name, i) => `import g${i} from 'highlight.js/lib/languages/${name}';`),
    `export const grammars = {${names.map((name, i) => `${JSON.stringify(name)}: g${i}`).join(', ')}};`,
    `export const aliases = ${JSON.stringify(aliases)};`,
    `export const embeds = ${JSON.stringify(embeds)};`,
  ].join('\n');
}
const grammars = await grammarTable();
const grammarPlugin = {
  name: 'grammars',
  setup(b) {
    b.onResolve({ filter: /^tessuro-grammars$/ }, () => ({ path: 'tessuro-grammars', namespace: 'grammars' }));
    b.onLoad({ filter: /.*/, namespace: 'grammars' }, () => ({ contents: grammars, resolveDir: modules }));
  },
};

const common = {
  bundle: true,
  minify: true,
  target: ['es2020'],
  legalComments: 'none',
  logLevel: 'warning',
  nodePaths: [modules],
  define: { 'process.env.NODE_ENV': '"production"' },
};

await Promise.all([
  build({ ...common, entryPoints: [path.join(here, 'src/reader.js')], outfile: path.join(out, 'reader.js'), format: 'iife' }),
  // Modules are imported with import() only when a document needs them; no code splitting,
  // so each one stays a single file.
  ...['math', 'diagram', 'word', 'highlight', 'emoji'].map((name) => build({
    ...common,
    plugins: [grammarPlugin],
    entryPoints: [path.join(here, `src/${name}.js`)],
    outfile: path.join(out, `${name}.js`),
    format: 'esm',
    splitting: false,
  })),
  // A classic script of its own, injected as it is written: not minified.
  build({ ...common, minify: false, entryPoints: [path.join(here, 'src/channel.js')], outfile: path.join(out, 'channel.js'), format: 'iife' }),
  copyFile(path.join(here, 'reader.html'), path.join(out, 'reader.html')),
  copyFile(path.join(here, 'reader.css'), path.join(out, 'reader.css')),
]);

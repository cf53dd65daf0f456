// Bundles the reader page into the files the executable carries:
// reader.html, reader.css, reader.js (classic script), the on-demand modules math.js,
// diagram.js, word.js, highlight.js and emoji.js, each a single file, and the grammar files
// grammars-01.js to grammars-24.js that highlight.js loads; and channel.js, the script the
// web view host injects into the page.
// Usage: node build.mjs <output folder> [node_modules folder]
// The libraries may be installed outside the source tree (the build folder does that).
import { copyFile, mkdir, readdir, readFile, rm } from 'node:fs/promises';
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
// it embeds (read from the grammars here, so the page needs no grammar to find another). The
// grammars are split into GRAMMAR_FILES files of about the same size, so that a document loads
// a few dozen kilobytes for its languages instead of all of them; the colouring module holds
// only highlight.js's core and the tables to find the files. The number of files is fixed:
// the executable carries each one by name.
const GRAMMAR_FILES = 24;
const grammarFile = (n) => `grammars-${String(n + 1).padStart(2, '0')}.js`;

async function grammarTables() {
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
  // Each grammar followed by the ones it embeds, so that a language and those it needs
  // mostly share a file.
  const order = [];
  const placed = new Set();
  const place = (name) => {
    if (placed.has(name) || !names.includes(name)) return;
    placed.add(name);
    order.push(name);
    for (const other of embeds[name] ?? []) place(other);
  };
  for (const name of names) place(name);
  // Sizes as they will be bundled (minified), not as written.
  const { transform } = require('esbuild');
  const sizes = await Promise.all(order.map(async (name) => {
    const source = await readFile(path.join(folder, `${name}.js`), 'utf8');
    return (await transform(source, { minify: true, format: 'esm', target: 'es2020' })).code.length;
  }));
  const groups = splitEvenly(sizes, GRAMMAR_FILES).map((run) => run.map((i) => order[i]));
  const fileOf = {};
  groups.forEach((members, n) => { for (const name of members) fileOf[name] = n + 1; });
  const table = [
    `export const files = ${JSON.stringify(fileOf)};`,
    `export const aliases = ${JSON.stringify(aliases)};`,
    `export const embeds = ${JSON.stringify(embeds)};`,
  ].join('\n');
  const files = groups.map((members) => [
    ...members.map((name, i) => `import g${i} from 'highlight.js/lib/languages/${name}';`),
    `export const grammars = {${members.map((name, i) => `${JSON.stringify(name)}: g${i}`).join(', ')}};`,
  ].join('\n'));
  return { table, files };
}

// Indices 0..sizes.length-1 in `count` runs of consecutive indices, none empty, the largest run
// as small as it can be (a single item larger than that stands alone).
function splitEvenly(sizes, count) {
  if (sizes.length < count) throw new Error(`only ${sizes.length} grammars for ${count} files`);
  const runs = (cap) => {
    const out = [];
    let run = [];
    let sum = 0;
    sizes.forEach((size, i) => {
      if (run.length && sum + size > cap) {
        out.push(run);
        run = [];
        sum = 0;
      }
      run.push(i);
      sum += size;
    });
    out.push(run);
    return out;
  };
  let low = 1;
  let high = sizes.reduce((a, b) => a + b, 0);
  while (low < high) {
    const middle = Math.floor((low + high) / 2);
    if (runs(middle).length <= count) high = middle;
    else low = middle + 1;
  }
  const out = runs(low);
  // Fewer runs than files: the longest ones are halved until there are enough.
  while (out.length < count) {
    const i = out.reduce((best, run, j) => (run.length > out[best].length ? j : best), 0);
    const run = out[i];
    out.splice(i, 1, run.slice(0, run.length >> 1), run.slice(run.length >> 1));
  }
  return out;
}

const grammars = await grammarTables();
// Grammar files of an earlier build with more files would otherwise stay beside the new ones.
const grammarFiles = new Set(grammars.files.map((_, n) => grammarFile(n)));
for (const name of await readdir(out)) {
  if (/^grammars-\d+\.js$/.test(name) && !grammarFiles.has(name)) await rm(path.join(out, name));
}
const grammarPlugin = {
  name: 'grammars',
  setup(b) {
    b.onResolve({ filter: /^tessuro-grammars(-\d+)?$/ }, (args) => ({ path: args.path, namespace: 'grammars' }));
    b.onLoad({ filter: /.*/, namespace: 'grammars' }, (args) => {
      const n = args.path.match(/-(\d+)$/);
      return { contents: n ? grammars.files[Number(n[1])] : grammars.table, resolveDir: modules };
    });
  },
};

// markdown-it needs only the entity decoder: the package's index also builds the encoder's
// tables when the page starts.
const decoderOnly = {
  name: 'entities-decoder',
  setup(b) {
    b.onResolve({ filter: /^entities$/ }, ({ kind, resolveDir }) => b.resolve('entities/lib/decode.js', { kind, resolveDir }));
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
  build({ ...common, plugins: [decoderOnly], entryPoints: [path.join(here, 'src/reader.js')], outfile: path.join(out, 'reader.js'), format: 'iife' }),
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
  ...grammars.files.map((_, n) => build({
    ...common,
    plugins: [grammarPlugin],
    stdin: { contents: `export { grammars } from 'tessuro-grammars-${n}';`, resolveDir: modules },
    outfile: path.join(out, grammarFile(n)),
    format: 'esm',
  })),
  // A classic script of its own, injected as it is written: not minified.
  build({ ...common, minify: false, entryPoints: [path.join(here, 'src/channel.js')], outfile: path.join(out, 'channel.js'), format: 'iife' }),
  copyFile(path.join(here, 'reader.html'), path.join(out, 'reader.html')),
  copyFile(path.join(here, 'reader.css'), path.join(out, 'reader.css')),
]);

// Bundles the reader page into the six files the executable carries:
// reader.html, reader.css, reader.js (classic script) and the on-demand
// modules math.js, diagram.js and word.js, each a single file; and channel.js,
// the script the web view host injects into the page.
// Usage: node build.mjs <output folder> [node_modules folder]
// The libraries may be installed outside the source tree (the build folder does that).
import { copyFile, mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? path.join(here, 'dist'));
const modules = path.resolve(process.argv[3] ?? path.join(here, 'node_modules'));
const { build } = createRequire(path.join(modules, 'index.js'))('esbuild');
await mkdir(out, { recursive: true });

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
  ...['math', 'diagram', 'word'].map((name) => build({
    ...common,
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

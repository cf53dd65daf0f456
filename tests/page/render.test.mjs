// Rendering: formula syntax, fences, heading ids, sanitising, the "rendered" record,
// failures that stay local, scroll keeping and the order of the work queue.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { withReader, openReader, PAGE_DIR, APP, DOC, NODE_MODULES } from './harness.mjs';

const shared = withReader();

const formulas = () => shared.reader.page.evaluate(() => [...document.querySelectorAll('#content .math-inline, #content .math-display')]
  .map((el) => ({ kind: el.className, tex: el.getAttribute('data-tex'), inParagraph: !!el.closest('p') })));

test('formula syntax inside paragraphs and as blocks', async () => {
  const cases = [
    ['Price $5 and $6', []],
    ['a $ b $ c', []],
    ['$a+b$', [['math-inline', 'a+b']]],
    ['\\(x\\) y \\[z\\]', [['math-inline', 'x'], ['math-display', 'z']]],
    ['$a\\$b$', [['math-inline', 'a\\$b']]],
    ['texto $$x$$ texto', [['math-display', 'x']]],
    ['$$\n\\alpha\n+ 1$$', [['math-display', '\n\\alpha\n+ 1']]],
    ['\\[\n\\beta\n\\]', [['math-display', '\n\\beta\n']]],
    ['$$e=mc^2$$', [['math-display', 'e=mc^2']]],
    ['$$\nx\n\nno se cierra', []],
    ['    $$x$$', []],
    ['```latex\n\\gamma\n```', [['math-display', '\\gamma\n']]],
    ['```math\n\\delta\n```', [['math-display', '\\delta\n']]],
  ];
  for (const [source, expected] of cases) {
    await shared.reader.load(source);
    const found = (await formulas()).map((f) => [f.kind, f.tex]);
    assert.deepEqual(found, expected, JSON.stringify(source));
  }
  // A "$$" line right under paragraph text does not open a block: the formula stays in the paragraph.
  await shared.reader.load('texto\n$$\nx\n$$');
  assert.deepEqual(await formulas(), [{ kind: 'math-display', tex: '\nx\n', inParagraph: true }]);
  await shared.reader.load('$$\nx\n$$');
  assert.deepEqual(await formulas(), [{ kind: 'math-display', tex: '\nx\n', inParagraph: false }]);
});

test('fences: diagrams, highlighted code and escaped unknown languages', async () => {
  const rendered = await shared.reader.load('```mermaid\ngraph TD; A-->B\n```\n\n```js\nconst a = "<b>";\n```\n\n```nadie\n<b>x</b> & "y"\n```');
  assert.equal(rendered.diagrams, 1);
  const html = await shared.reader.html();
  assert.match(html, /<span class="hljs-keyword">const<\/span>/);
  assert.match(html, /<code class="language-nadie">&lt;b&gt;x&lt;\/b&gt; &amp; "y"\n<\/code>/);
  assert.equal(await shared.reader.page.locator('#content .diagram svg').count(), 1);
  assert.equal(await shared.reader.page.locator('#content [data-diagram]').count(), 0);
});

test('heading ids and titles', async () => {
  const rendered = await shared.reader.load([
    '# Intro', '# Intro', '## ¿Qué es?', '### !!!', '### ???', '<h2 id="propio">Otro</h2>', '', '#### Con $x^2$ fórmula', '###### Año 2024_v-1',
    '# Intro 2', '# Intro', '# Intro',
  ].join('\n'));
  assert.deepEqual(rendered.headings, [
    { id: 'intro', title: 'Intro', level: 1 },
    { id: 'intro-1', title: 'Intro', level: 1 },
    { id: 'qué-es', title: '¿Qué es?', level: 2 },
    { id: 'titulo', title: '!!!', level: 3 },
    { id: 'titulo-1', title: '???', level: 3 },
    { id: 'propio', title: 'Otro', level: 2 },
    { id: 'con--fórmula', title: 'Con  fórmula', level: 4 },
    { id: 'año-2024_v-1', title: 'Año 2024_v-1', level: 6 },
    // A title's own text may take a number the repetitions of another would get.
    { id: 'intro-2', title: 'Intro 2', level: 1 },
    { id: 'intro-3', title: 'Intro', level: 1 },
    { id: 'intro-4', title: 'Intro', level: 1 },
  ]);
  const ids = await shared.reader.page.evaluate(() => [...document.querySelectorAll('#content :is(h1,h2,h3,h4,h5,h6)')].map((h) => h.id));
  assert.deepEqual(ids, rendered.headings.map((h) => h.id));
});

test('the sanitiser keeps checkboxes only, disabled, and drops frames, styles and forms', async () => {
  await shared.reader.load([
    '<input type="text" value="fuera"><input type="checkbox" checked><input type="CheckBox">',
    '',
    '<iframe src="https://ejemplo.org"></iframe><style>p { color: red }</style>',
    '<form><p>dentro</p></form><object data="x"></object><embed src="x">',
    '<img src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==" srcset="x 2x" alt="punto">',
    '',
    '- [x] hecha',
    '- [ ] pendiente',
  ].join('\n'));
  const result = await shared.reader.page.evaluate(() => {
    const content = document.getElementById('content');
    return {
      inputs: [...content.querySelectorAll('input')].map((i) => [i.type, i.disabled, i.checked]),
      forbidden: content.querySelectorAll('iframe, style, form, object, embed, [srcset]').length,
      img: content.querySelector('img')?.getAttribute('alt'),
      text: content.textContent.includes('dentro'),
      tasks: content.querySelectorAll('li.task-list-item').length,
    };
  });
  assert.deepEqual(result.inputs, [
    ['checkbox', true, true], ['checkbox', true, false], ['checkbox', true, true], ['checkbox', true, false],
  ]);
  assert.equal(result.forbidden, 0);
  assert.equal(result.img, 'punto');
  assert.equal(result.tasks, 2);
});

test('addresses in the text become links by GFM\'s rules; file names do not', async () => {
  const cases = [
    ['Lee README.md, setup.py y CONTRIBUTING.md; docs.rs o ejemplo.com.', []],
    ['Visita www.commonmark.org/help.', [['www.commonmark.org/help', 'http://www.commonmark.org/help']]],
    ['(Ver www.a.com/x_(y)) y www.b.com/q=(1))+ok', [['www.a.com/x_(y)', 'http://www.a.com/x_(y)'], ['www.b.com/q=(1))+ok', 'http://www.b.com/q=(1))+ok']]],
    ['www.google.com/search?q=commonmark&hl; y www.a_b.c_d', [['www.google.com/search?q=commonmark', 'http://www.google.com/search?q=commonmark']]],
    ['https://encrypted.google.com/search?q=Markup+(business)), ftp://foo.bar.baz. y http://localhost:8080/x.',
      [['https://encrypted.google.com/search?q=Markup+(business)', 'https://encrypted.google.com/search?q=Markup+(business)'],
        ['ftp://foo.bar.baz', 'ftp://foo.bar.baz'], ['http://localhost:8080/x', 'http://localhost:8080/x']]],
    ['www.commonmark.org/he<lp', [['www.commonmark.org/he', 'http://www.commonmark.org/he']]],
    ['foo@bar.baz, hello@mail+xyz.example, hello+xyz@mail.example y a.b-c_d@a.b-',
      [['foo@bar.baz', 'mailto:foo@bar.baz'], ['hello+xyz@mail.example', 'mailto:hello+xyz@mail.example']]],
    ['mailto:a.b-c_d@a.b/ y xmpp:foo@bar.baz/txt@bin.com y xmpp:foo@bar.baz/txt/bin',
      [['mailto:a.b-c_d@a.b', 'mailto:a.b-c_d@a.b'], ['xmpp:foo@bar.baz/txt@bin.com', 'xmpp:foo@bar.baz/txt@bin.com'], ['xmpp:foo@bar.baz/txt', 'xmpp:foo@bar.baz/txt']]],
    ['`www.codigo.com` y [texto](https://q.r) y <https://x.y>', [['texto', 'https://q.r'], ['https://x.y', 'https://x.y']]],
  ];
  for (const [source, links] of cases) {
    await shared.reader.load(source);
    const found = await shared.reader.page.evaluate(() => [...document.querySelectorAll('#content a')].map((a) => [a.textContent, a.getAttribute('href')]));
    assert.deepEqual(found, links, source);
  }
});

test('text is struck through between two tildes; a run of three or more is text', async () => {
  await shared.reader.load('~~tachado~~ y ~~~no~~~ ni ~~~~tampoco~~~~');
  assert.equal(await shared.reader.html(), '<p><s>tachado</s> y ~~~no~~~ ni ~~~~tampoco~~~~</p>\n');
});

test('a failing formula or diagram shows its error box and the rest renders', async () => {
  const rendered = await shared.reader.load([
    '# Antes', '', 'Mal: $\\frac{1$ y bien: $\\foo + 1$ y $y^2$', '',
    '```mermaid', 'graph TD', 'A -->', '```', '',
    '```mermaid', 'graph LR; C-->D', '```', '', '## Después', '',
  ].join('\n'), { generation: 77 });
  assert.equal(rendered.generation, 77);
  assert.deepEqual(rendered.headings.map((h) => h.id), ['antes', 'después']);
  assert.equal(rendered.errors.length, 2);
  assert.match(rendered.errors[0], /^Fórmula: ./);
  assert.match(rendered.errors[1], /^Diagrama: ./);
  assert.equal(rendered.math, 2);
  assert.equal(rendered.diagrams, 1);
  assert.equal(typeof rendered.milliseconds, 'number');
  const boxes = await shared.reader.page.evaluate(() => [...document.querySelectorAll('#content .render-error')].map((el) => el.textContent));
  assert.equal(boxes.length, 2);
  assert.ok(boxes[0].startsWith('\\frac{1\n'), boxes[0]);
  assert.ok(boxes[1].startsWith('graph TD\nA -->\n\n'), boxes[1]);
  // An unknown command is drawn in red instead of failing.
  const unknown = await shared.reader.page.evaluate(() => document.querySelector('[data-tex="\\\\foo + 1"]')?.innerHTML || '');
  assert.match(unknown, /fill="red"|color="red"/);
  assert.equal(await shared.reader.page.evaluate(() => document.body.querySelectorAll(':scope > [id^="ddiagram-"], :scope > [id^="diagram-"]').length), 0);
});

test('formula errors read in Spanish; an uncommon one keeps MathJax text after a Spanish lead', async () => {
  const cases = [
    ['x^{2', 'Sobra una llave de apertura o falta una de cierre'],
    ['\\text{a', 'Falta una llave de cierre'],
    ['x}', 'Sobra una llave de cierre o falta una de apertura'],
    ['\\begin{nada}x\\end{nada}', 'Entorno desconocido "nada"'],
    ['\\frac{a}', 'Falta el argumento de \\frac'],
    ['x^2^3', 'Exponente doble: usa llaves para aclararlo'],
    ['x_1_2', 'Subíndice doble: usa llaves para aclararlo'],
    ['a & b', '& fuera de lugar'],
    ['x \\right)', 'Falta \\left o sobra \\right'],
    ['\\left( x', 'Fórmula no válida: Extra \\left or missing \\right'],
  ];
  const rendered = await shared.reader.load(cases.map(([tex]) => `$${tex}$`).join('\n\n'));
  assert.deepEqual(rendered.errors, cases.map(([, text]) => 'Fórmula: ' + text));
});

test('"preserve" keeps the scroll position; a new document starts at the top', async () => {
  const long = Array.from({ length: 200 }, (_, i) => `Párrafo ${i}`).join('\n\n');
  await shared.reader.load(long);
  await shared.reader.page.evaluate(() => window.scrollTo(0, 900));
  await shared.reader.load(long + '\n\nmás', { preserve: true });
  assert.equal(await shared.reader.page.evaluate(() => window.scrollY), 900);
  await shared.reader.load(long, { preserve: false });
  assert.equal(await shared.reader.page.evaluate(() => window.scrollY), 0);
});

test('a long text shows its opening lines before it is parsed, but not on a reload that keeps the place', async () => {
  const source = ['# Arriba', '', filler(3000, 'a')].join('\n\n');
  // What the first change of the content put at its top.
  const firstShown = async (extra) => {
    await shared.reader.page.evaluate(() => {
      const content = document.getElementById('content');
      const observer = new MutationObserver(() => {
        observer.disconnect();
        window.__first = content.firstElementChild?.localName;
      });
      observer.observe(content, { childList: true });
    });
    await shared.reader.load(source, extra);
    return shared.reader.page.evaluate(() => window.__first);
  };
  assert.equal(await firstShown({}), 'h1');
  assert.ok((await sameAsWhole(shared.reader, source)).same);
  await shared.reader.page.evaluate(() => window.scrollTo(0, 900));
  assert.equal(await firstShown({ preserve: true }), 'tessuro-piece');
  assert.equal(await shared.reader.page.evaluate(() => window.scrollY), 900);
});

test('title and base come from the load', async () => {
  await shared.reader.load('[x](otro.md)', { title: 'Tema 1.md', base: 'https://doc.tessuro.test/Notas%20de%20clase/' });
  assert.equal(await shared.reader.page.title(), 'Tema 1.md');
  assert.equal(await shared.reader.page.evaluate(() => document.querySelector('#content a').href), 'https://doc.tessuro.test/Notas%20de%20clase/otro.md');
  await shared.reader.load('x', { title: '' });
  assert.equal(await shared.reader.page.title(), 'Documento');
});

test('loads and exports run one after another in arrival order; a failed load does not stop the queue', async () => {
  const page = await openReader(shared.browser);
  try {
    const { deliver } = page;
    await deliver({ type: 'load', source: '# Uno\n\n$$\\int_0^1 x\\,dx$$', title: 'a.md', base: 'https://doc.tessuro.test/', generation: 1 });
    await deliver({ type: 'export', format: 'html', request: 1 });
    await deliver({ type: 'load', source: '# Dos', title: 'b.md', base: 'https://doc.tessuro.test/', generation: 2 });
    await deliver({ type: 'export', format: 'html', request: 2 });
    await page.message('exported', 1);
    const posted = (await page.posted()).filter((m) => !['ready', 'position', 'shown'].includes(m.type));
    assert.deepEqual(posted.map((m) => [m.type, m.generation ?? m.request]), [['rendered', 1], ['exported', 1], ['rendered', 2], ['exported', 2]]);
    const decode = (m) => Buffer.from(m.data, 'base64').toString('utf8');
    assert.match(decode(posted[1]), /<title>a\.md<\/title>.*id="uno"/s);
    assert.doesNotMatch(decode(posted[1]), /Dos/);
    assert.match(decode(posted[3]), /<title>b\.md<\/title>.*id="dos"/s);

    // Without its content element the load fails: "error" without request, and "print" after it fails too.
    await page.page.evaluate(() => { window.__saved = document.getElementById('content'); window.__saved.remove(); });
    await deliver({ type: 'load', source: '# Tres', generation: 3 });
    const failure = await page.message('error', 0);
    assert.equal(failure.request, undefined);
    assert.ok(failure.message);
    await deliver({ type: 'print' });
    await page.message('error', 1);
    assert.equal(await page.count('print-ready'), 0);
    await page.page.evaluate(() => document.body.append(window.__saved));
    await deliver({ type: 'load', source: '# Cuatro', generation: 4 });
    assert.equal((await page.message('rendered', 2)).generation, 4);
    await deliver({ type: 'print' });
    await page.message('print-ready');
  } finally {
    await page.close();
  }
});

test('formula and diagram modules are fetched only for documents that need them', async () => {
  const page = await openReader(shared.browser);
  try {
    const fetched = () => shared.browser.requests.filter((url) => /\/(math|diagram|word)\.js$/.test(url)).length;
    const start = fetched();
    await page.load('# Sin fórmulas\n\n```js\nlet a;\n```');
    assert.equal(fetched(), start);
    await page.load('$x$');
    assert.equal(fetched(), start + 1);
  } finally {
    await page.close();
  }
});

test('page markup and content security policy', async () => {
  const html = await readFile(path.join(PAGE_DIR, 'reader.html'), 'utf8');
  const policy = html.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  assert.deepEqual(policy.split(';').map((d) => d.trim()), [
    "default-src 'none'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' https: http: data: blob: tessuro://doc",
    "connect-src 'self' tessuro://doc",
    "font-src 'self' data:",
    "base-uri 'self' tessuro://doc",
    "form-action 'none'",
  ]);
  const page = await shared.browser.context.newPage();
  try {
    await page.goto(`${APP}/reader.html`);
    const markup = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.querySelector('title'),
      main: document.body.innerHTML.trim(),
    }));
    assert.deepEqual(markup, {
      lang: 'es',
      title: null,
      main: '<main id="content" aria-label="Documento Markdown"><p class="loading">Preparando el documento…'
        + '<span class="warm" aria-hidden="true"><b>Aa</b> <i>Aa</i> <b><i>Aa</i></b> <code>Aa <b>Aa</b></code></span></p></main>',
    });
  } finally {
    await page.close();
  }
});

test('colouring and emoji data arrive with the first document that needs them', async () => {
  const reader = await openReader(shared.browser);
  try {
    const requested = (name) => shared.browser.requests.filter((url) => url === `${APP}/${name}`).length;
    const before = { highlight: requested('highlight.js'), emoji: requested('emoji.js') };
    await reader.load('# Solo texto\n\nSin código ni caras: 10:30 y https://ejemplo.org.\n\n```\nsin lenguaje\n```');
    assert.equal(requested('highlight.js'), before.highlight);
    assert.equal(await reader.page.evaluate(() => document.querySelector('#content code').innerHTML), 'sin lenguaje\n');
    await reader.load([
      '```markdown', '# Título', '**negrita**', '```', '',
      '```HTML', '<script>const a = 1;</script>', '```', '',
      '```ts', 'let b: number = 2;', '```', '',
      ':smile: y :) y <3',
    ].join('\n'));
    assert.equal(requested('highlight.js'), before.highlight + 1);
    const html = await reader.html();
    assert.match(html, /<span class="hljs-section"># Título<\/span>/);  // markdown is coloured too
    assert.match(html, /<span class="hljs-keyword">const<\/span>/);  // JavaScript inside HTML
    assert.match(html, /<span class="hljs-keyword">let<\/span>/);  // an alias
    assert.match(html, /😄 y 😃 y ❤️/);
  } finally {
    await reader.close();
  }
});

test('code on the first screen is shown before its colours arrive and ends coloured, as in one rendering', async () => {
  const reader = await openReader(shared.browser);
  try {
    const source = ['# Código', '', '```markdown', '# Título', '**negrita**', '```', '',
      // The document's own attribute of the same name is kept as written.
      '<pre data-colour-later="0-0">propio</pre>', '', '> ```js', '> const dentro = 1;', '> ```', '',
      '```nadie', 'sin gramática', '```', '', filler(300, 'a'), '', '```python', 'def f(): pass', '```'].join('\n');
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    for (const files of ['**/highlight.js', '**/grammars-*.js']) await reader.page.route(files, async (route) => { await held; await route.fallback(); });
    await reader.deliver({ type: 'load', source, title: 'código.md', base: `${DOC}/`, generation: 1, preserve: false });
    await reader.page.waitForFunction(() => document.querySelector('#content tessuro-piece pre code'));
    const early = await reader.page.evaluate(() => ({
      code: [...document.querySelectorAll('#content pre code')].map((code) => code.innerHTML),
      marked: document.querySelectorAll('#content pre[data-colour-later]').length,
    }));
    assert.deepEqual(early.code, ['# Título\n**negrita**\n', 'const dentro = 1;\n', 'sin gramática\n']);
    assert.equal(early.marked, 4);  // the three fences, and the document's own
    assert.equal(await reader.count('rendered'), 0);
    release();
    const rendered = await reader.message('rendered');
    assert.deepEqual(rendered.errors, []);
    await reader.page.evaluate(() => window.Tessuro.buildAll());
    const html = await reader.html();
    assert.match(html, /<span class="hljs-section"># Título<\/span>/);
    assert.match(html, /<span class="hljs-keyword">const<\/span> dentro/);
    assert.match(html, /<span class="hljs-keyword">def<\/span>/);
    assert.match(html, /<pre data-colour-later="0-0">propio<\/pre>/);
    assert.equal(await reader.page.evaluate(() => document.querySelectorAll('#content pre[data-colour-later]').length), 1);
    assert.deepEqual(await sameAsWhole(reader, source), { pieces: 2, same: true });
  } finally {
    await reader.close();
  }
});

test('grammar files that cannot be loaded leave the code plain, and a later document loads them again', async () => {
  const reader = await openReader(shared.browser);
  try {
    const source = '```markdown\n# Título\n```\n\n```js\nlet b = 2;\n```';
    await reader.page.route('**/grammars-*.js', (route) => route.fulfill({ status: 404, body: '' }));
    const plain = await reader.load(source);
    assert.deepEqual(plain.errors, []);
    assert.equal(await reader.html(), '<pre><code class="language-markdown"># Título\n</code></pre>\n<pre><code class="language-js">let b = 2;\n</code></pre>\n');
    await reader.page.unroute('**/grammars-*.js');
    await reader.load(source);
    assert.match(await reader.html(), /<span class="hljs-section"># Título<\/span>[^]*<span class="hljs-keyword">let<\/span>/);
  } finally {
    await reader.close();
  }
});

test('every language highlight.js ships is there, a document loading only the files of its own', async () => {
  const names = (await readdir(path.join(NODE_MODULES, 'highlight.js/lib/languages')))
    .filter((f) => f.endsWith('.js') && !f.endsWith('.js.js')).map((f) => f.slice(0, -3));
  assert.ok(names.length > 150 && names.includes('markdown'));
  const reader = await openReader(shared.browser);
  try {
    const grammarFiles = () => shared.browser.requests.filter((url) => /\/grammars-\d+\.js$/.test(url)).length;
    const before = grammarFiles();
    await reader.load('```markdown\n# Título\n```');
    // markdown, and the languages it embeds (HTML, and CSS and JavaScript inside HTML).
    assert.ok(grammarFiles() - before <= 4, `${grammarFiles() - before} files`);
    const missing = await reader.page.evaluate(async (all) => {
      const colours = await import(new URL('highlight.js', location.href).href);
      await colours.prepare([...all, 'HTML', 'ts', 'c++']);
      return [...all, 'html', 'ts', 'c++'].filter((name) => !colours.ready(name));
    }, names);
    assert.deepEqual(missing, []);
  } finally {
    await reader.close();
  }
});

test('every emoji name and emoticon is replaced as the emoji plugin alone replaces them', async () => {
  const library = (file) => import(path.join(NODE_MODULES, file));
  const { default: MarkdownIt } = await library('markdown-it/index.mjs');
  const { bare } = await library('markdown-it-emoji/index.mjs');
  const { default: defs } = await library('markdown-it-emoji/lib/data/full.mjs');
  const { default: shortcuts } = await library('markdown-it-emoji/lib/data/shortcuts.mjs');
  const source = [
    Object.keys(defs).map((name) => `:${name}:`).join(' '),
    Object.values(shortcuts).flat().join(' ') + ' a:) :)b (:)) *:)*',
    // Not in web addresses, written or found in the text, nor in code.
    'https://ejemplo.org/x:/y <https://ejemplo.org/:)/> www.ejemplo.org/:smile: `:smile:` [:smile:](https://ejemplo.org)',
    filler(200, 'a'),
    'Al final :wink: y ;)',
  ].join('\n\n');
  // The page finds addresses by its own rules (page/src/autolinks.js, a module without imports).
  // Imported from its text: Node 18 takes a .js file outside a "type": "module" package for
  // CommonJS, whatever its syntax.
  const autolinksSource = await readFile(new URL('../../page/src/autolinks.js', import.meta.url), 'utf8');
  const { autolinks } = await import(`data:text/javascript,${encodeURIComponent(autolinksSource)}`);
  const reference = new MarkdownIt('default', { html: true, linkify: true }).use(bare, { defs, shortcuts });
  reference.linkify = autolinks;
  const expected = reference.render(source);
  await shared.reader.load(source);
  const same = await shared.reader.page.evaluate((html) => {
    window.Tessuro.buildAll();
    const whole = document.createElement('template');
    whole.innerHTML = html;
    const content = document.getElementById('content').cloneNode(true);
    for (const piece of content.querySelectorAll(':scope > tessuro-piece')) piece.replaceWith(...piece.childNodes);
    return content.innerHTML === whole.innerHTML;
  }, expected);
  assert.ok(same);
  assert.match(expected, /😉 y 😉/);
  assert.match(expected, /<code>:smile:<\/code>/);
});

// The page's HTML of the current document with its pieces built and taken out and its typeset
// formulas back to placeholders, beside markdown-it's rendering of the whole text in one go
// (which is not sanitised: the documents compared hold nothing the sanitiser changes).
function sameAsWhole(reader, source) {
  return reader.page.evaluate((text) => {
    window.Tessuro.buildAll();
    const strip = (html) => html.replace(/ id="[^"]*"/g, '').replace(/ data-formula="\d+"/g, '');
    const whole = document.createElement('template');
    whole.innerHTML = window.Tessuro.markdown.render(text);
    const content = document.getElementById('content').cloneNode(true);
    const pieces = content.querySelectorAll(':scope > tessuro-piece').length;
    for (const piece of content.querySelectorAll(':scope > tessuro-piece')) piece.replaceWith(...piece.childNodes);
    for (const element of content.querySelectorAll('[data-tex]')) {
      element.replaceChildren();
      element.removeAttribute('data-tex');
    }
    return { pieces, same: strip(content.innerHTML) === strip(whole.innerHTML) };
  }, source);
}

// Text that carries the constructs below across many pieces.
const filler = (n, tag) => Array.from({ length: n }, (_, i) => `Relleno ${tag} ${i} con *algo* de texto.`).join('\n\n');

test('formulas and diagrams on screen are typeset before those further down', async () => {
  const plain = Array.from({ length: 80 }, (_, i) => `Línea ${i}.`).join('\n\n');
  const far = Array.from({ length: 400 }, (_, i) => `Línea ${i} con $y_{${i}}$.`).join('\n\n');
  const source = ['Arriba $x^2$.', '', '```mermaid', 'graph LR; A-->B', '```', '', plain, '', far, '', '```mermaid', 'graph LR; C-->D', '```'].join('\n');
  // Records the order in which placeholders are filled: index 0 of each kind is on screen.
  await shared.reader.page.evaluate(() => {
    window.__order = [];
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.target.hasAttribute(r.attributeName)) continue;
        const kind = r.attributeName === 'data-formula' ? 'formula' : 'diagram';
        window.__order.push(`${r.oldValue === '0' ? 'near' : 'far'} ${kind}`);
      }
    }).observe(document.getElementById('content'), { subtree: true, attributeOldValue: true, attributeFilter: ['data-formula', 'data-diagram'] });
  });
  const rendered = await shared.reader.load(source);
  assert.equal(rendered.math, 401);
  assert.equal(rendered.diagrams, 2);
  const order = await shared.reader.page.evaluate(() => window.__order.filter((kind, i, all) => kind !== all[i - 1]));
  assert.deepEqual(order, ['near formula', 'near diagram', 'far diagram', 'far formula']);
});

test('formulas the reader brings on screen while diagrams are drawn go before the other diagrams', async () => {
  const plain = Array.from({ length: 80 }, (_, i) => `Línea ${i}.`).join('\n\n');
  const diagrams = Array.from({ length: 8 }, (_, i) => `\`\`\`mermaid\ngraph LR; A${i}-->B${i}\n\`\`\``).join('\n\n');
  const end = Array.from({ length: 20 }, (_, i) => `Final ${i} con $z_{${i}}$.`).join('\n\n');
  const source = ['Arriba $x^2$.', '', '```mermaid', 'graph LR; A-->B', '```', '', plain, '', diagrams, '', plain, '', end].join('\n');
  // The reader goes to the end as soon as the first formula is in; index 0 of each kind is at the top.
  await shared.reader.page.evaluate(() => {
    window.__moved = [];
    window.__watch = new MutationObserver((records) => {
      for (const r of records) {
        if (r.target.hasAttribute(r.attributeName)) continue;
        const kind = r.attributeName === 'data-formula' ? 'formula' : 'diagram';
        window.__moved.push(`${r.oldValue === '0' ? 'top' : 'lower'} ${kind}`);
        if (r.oldValue === '0' && kind === 'formula') window.scrollTo(0, document.scrollingElement.scrollHeight);
      }
    });
    window.__watch.observe(document.getElementById('content'), { subtree: true, attributeOldValue: true, attributeFilter: ['data-formula', 'data-diagram'] });
  });
  const rendered = await shared.reader.load(source);
  assert.equal(rendered.math, 21);
  assert.equal(rendered.diagrams, 9);
  const order = await shared.reader.page.evaluate(() => {
    window.__watch.disconnect();
    window.scrollTo(0, 0);
    return window.__moved.filter((kind, i, all) => kind !== all[i - 1]);
  });
  assert.deepEqual(order, ['top formula', 'top diagram', 'lower formula', 'lower diagram']);
});

test('a document parsed in pieces renders as markdown-it renders it whole', async () => {
  const cases = {
    // Definitions at the end resolve links at the start; a later duplicate loses.
    references: ['[uno][r1], [r2] y [foto][r3]', filler(400, 'a'), '[Uno][R1] otra vez', filler(400, 'b'),
      '[r1]: https://example.com/uno "Uno"', '[r2]: <https://example.com/dos>', '[r3]: /foto.png',
      '[r1]: https://example.com/otra'].join('\n\n'),
    // Footnotes used before and after their definition, twice, inline, nested, and never.
    footnotes: ['Nota[^a] y otra[^b] e inline^[con **énfasis** y :smile:].', filler(300, 'a'),
      '[^a]: Primera, con [enlace](https://example.com) y https://example.org.\n\n    Segundo párrafo de la nota.',
      filler(300, 'b'), 'Otra vez[^a] y la última[^c].', filler(300, 'c'),
      '[^b]: Segunda[^c].', '[^c]: Tercera.', '[^nunca]: Sin uso.'].join('\n\n'),
    // Blocks that run over blank lines and over a thousand lines.
    spans: [filler(100, 'a'), '```txt\n' + Array.from({ length: 1500 }, (_, i) => (i % 3 ? `# no ${i}` : '')).join('\n') + '\n```',
      '<pre>\n\n' + filler(50, 'pre') + '\n\n</pre>',
      '$$\n\\sum_{k}\n\n k^2\n$$', '<div>\n\n' + filler(1200, 'div') + '\n\n</div>', filler(100, 'z')].join('\n\n'),
    // One loose list of many items, a table, task items, emoji, links in text, escapes.
    lists: [filler(150, 'a'), Array.from({ length: 1500 }, (_, i) => `- [${i % 2 ? 'x' : ' '}] elemento ${i} :tada: \\*`).join('\n\n'),
      '| a | b |\n| - | - |\n' + Array.from({ length: 1200 }, (_, i) => `| ${i} | www.example.com/${i} |`).join('\n'),
      filler(150, 'b')].join('\n\n'),
    // Over a megabyte: its opening is shown on its own first, then replaced.
    preview: ['[pie][r] y nota[^n].', filler(30000, 'a'), '[r]: /x', '[^n]: La nota.'].join('\n\n'),
    // Other line ends and NUL characters.
    lineEnds: [filler(200, 'a'), 'línea\r\notra\rfin\0nul', filler(1200, 'b'), '[x]\r\n\r\n[x]: /x'].join('\r\n\r\n'),
  };
  for (const [name, source] of Object.entries(cases)) {
    const rendered = await shared.reader.load(source);
    assert.deepEqual(rendered.errors, [], name);
    const { pieces, same } = await sameAsWhole(shared.reader, source);
    assert.ok(same, name);
    assert.ok(pieces > 1, `${name}: ${pieces} pieces`);
  }
  // A short document comes in one go, without pieces.
  await shared.reader.load('# Corto[^n]\n\n[^n]: nota');
  assert.deepEqual(await sameAsWhole(shared.reader, '# Corto[^n]\n\n[^n]: nota'), { pieces: 0, same: true });
});

test('a long document arrives in pieces and ends as one rendering of the whole', async () => {
  const parts = [];
  for (let i = 0; i < 1500; i++) {
    parts.push(`## Parte ${i}`, '', `Texto ${i} con **énfasis**[^n${i % 3}] y $x_{${i}}$.`, '');
    if (i === 10) parts.push('<div class="caja">', '', 'Dentro de la caja.', '');
    if (i === 600) parts.push('</div>', '');
    if (i % 250 === 0) parts.push('```js', `const n = ${i};`, '```', '');
  }
  parts.push('[^n0]: Primera.', '[^n1]: Segunda.', '[^n2]: Tercera.');
  const source = parts.join('\n');
  const rendered = await shared.reader.load(source);
  assert.equal(rendered.headings.length, 1500);
  assert.equal(rendered.math, 1500);
  assert.deepEqual(rendered.errors, []);
  const { pieces, same } = await sameAsWhole(shared.reader, source);
  assert.ok(same);
  assert.ok(pieces > 1, `${pieces} pieces`);
  // The raw block that spans many sections stays one element.
  assert.equal(await shared.reader.page.evaluate(() => document.querySelectorAll('#content .caja h2').length), 590);
  // Search covers all of it.
  const searches = await shared.reader.count('search');
  await shared.reader.deliver({ type: 'find', text: 'Parte 1499', first: true });
  assert.equal((await shared.reader.message('search', searches)).count, 1);
});

test('a paragraph too long to format is shown as its plain text, and the load says so', async () => {
  // 300,000 characters of bare addresses: formatted, they would hold the page for seconds.
  const long = 'www.a.com '.repeat(30000).trim();
  const rendered = await shared.reader.load(`# Antes\n\n${long}\n\nDespués con www.b.com.`);
  assert.deepEqual(rendered.errors, ['Párrafo: 299.999 caracteres sin línea en blanco; se muestra como texto sin formato.']);
  await shared.reader.page.evaluate(() => window.Tessuro.buildAll());
  const html = await shared.reader.html();
  assert.equal((html.match(/<a /g) || []).length, 1);  // only the short paragraph's address
  assert.match(html, /<a href="http:\/\/www\.b\.com">www\.b\.com<\/a>/);
  const text = await shared.reader.page.evaluate(() => document.querySelector('#content').textContent);
  assert.equal(text.split('www.a.com').length - 1, 30000);
});

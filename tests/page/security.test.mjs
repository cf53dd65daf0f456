// Markdown that tries to run script never does: not on render, not on a click, not
// through formulas or diagrams. Checked on the DOM (so the sanitiser is tested on its
// own) and by watching for any effect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withReader } from './harness.mjs';

const shared = withReader();

const hit = (n) => `window.top.__hit=(window.top.__hit||[]).concat(${n})`;
const PAYLOADS = [
  `<script>${hit(1)}</script>`,
  `<img src="x" onerror="${hit(2)}">`,
  `[md](javascript:${hit(3)})`,
  `<a href="javascript:${hit(4)}">raw link</a>`,
  `<a href="JaVaScRiPt&colon;${hit(5)}">entity link</a>`,
  `[data](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)`,
  `<svg><script>${hit(6)}</script></svg>`,
  `<svg onload="${hit(7)}"><circle r="5"/></svg>`,
  `<svg><a xlink:href="javascript:${hit(8)}"><text x="0" y="15">svg link</text></a></svg>`,
  `<svg><animate attributeName="href" to="javascript:${hit(9)}"/><set attributeName="onmouseover" to="${hit(9)}"/></svg>`,
  `<math><mtext><table><mglyph><style><img src=x onerror="${hit(10)}"></style></mglyph></table></mtext></math>`,
  `<math href="javascript:${hit(11)}"><mi>x</mi></math>`,
  `<iframe srcdoc="<script>${hit(12)}</script>"></iframe>`,
  `<object data="javascript:${hit(13)}"></object><embed src="javascript:${hit(13)}">`,
  `<details open ontoggle="${hit(14)}"><summary>s</summary></details>`,
  `<a href="#" onclick="${hit(15)}">onclick link</a>`,
  `<form action="javascript:${hit(16)}"><button>enviar</button></form>`,
  `<meta http-equiv="refresh" content="0;url=javascript:${hit(17)}">`,
  `<base href="javascript:${hit(18)}//">`,
  `<div style="background:url(javascript:${hit(19)})">estilo</div>`,
  `<noscript><p title="</noscript><img src=x onerror=${hit(20)}>"></noscript>`,
  `<input type="image" src="x" onerror="${hit(21)}"><input type="checkbox" onfocus="${hit(21)}" autofocus>`,
  `$\\href{javascript:${hit(22)}}{formula link}$`,
  `$\\cssId{content}{x}\\class{render-error}{y}\\style{background:url(javascript:${hit(23)})}{z}$`,
  '```mermaid\ngraph TD\nA["<img src=x onerror=' + hit(24) + '>"] --> B["<script>' + hit(24) + '</script>"]\nclick A href "javascript:' + hit(25) + '"\nclick B call ' + hit(26).replace(/[()]/g, '') + '()\n```',
  '```mermaid\nsequenceDiagram\nAlice->>Bob: <img src=x onerror="' + hit(27) + '">\n```',
];

// Elements and attributes in the content that could run script.
function activeInContent(page) {
  return page.evaluate(() => {
    const content = document.getElementById('content');
    const found = [];
    for (const el of content.querySelectorAll('*')) {
      if (['script', 'iframe', 'object', 'embed', 'form', 'meta', 'base', 'noscript'].includes(el.localName)) found.push(el.localName);
      for (const attr of el.attributes) {
        if (/^on/i.test(attr.name)) found.push(`${el.localName}[${attr.name}]`);
        if (/^\s*(javascript|data):/i.test(attr.value) && !(el.localName === 'img' && attr.name === 'src')) found.push(`${el.localName}[${attr.name}=${attr.value.slice(0, 20)}]`);
      }
    }
    return found;
  });
}

test('script in Markdown never runs, on render or on click', async () => {
  const dialogs = [];
  shared.reader.page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss().catch(() => {}); });
  const source = PAYLOADS.map((payload, i) => `## Caso ${i}\n\n${payload}\n`).join('\n');
  const start = shared.reader.page.url();
  const rendered = await shared.reader.load(source);
  assert.equal(rendered.headings.length, PAYLOADS.length);

  // Nothing active is left in the content.
  const active = await activeInContent(shared.reader.page);
  assert.deepEqual(active, []);

  // Click every link and every element a payload tried to make clickable.
  const targets = shared.reader.page.locator('#content a, #content svg text, #content .diagram g.node, #content button, #content summary');
  const count = await targets.count();
  assert.ok(count >= 8, `only ${count} click targets`);
  for (let i = 0; i < count; i++) {
    await targets.nth(i).click({ force: true, timeout: 2000 }).catch(() => {});
  }
  await shared.reader.page.mouse.move(5, 5);
  await shared.reader.page.waitForTimeout(300);

  assert.equal(await shared.reader.page.evaluate(() => window.__hit), undefined);
  assert.deepEqual(dialogs, []);
  assert.equal(shared.reader.page.url(), start);
  assert.equal(await shared.reader.page.evaluate(() => document.querySelectorAll('#content').length), 1);
  // Links reach the shell only as web or document addresses, never as script.
  const urls = (await shared.reader.posted()).filter((m) => m.type === 'link').map((m) => m.url);
  assert.deepEqual(urls.filter((url) => /^(javascript|data):/i.test(url)), []);
  assert.deepEqual(shared.reader.errors.map(String), []);
});

test('a piece of a long document held as HTML is built from sanitised markup only', async () => {
  const filler = Array.from({ length: 1500 }, (_, i) => `Relleno ${i}.`).join('\n\n');
  // Formulas and diagrams keep their piece built; the rest goes far down, into a held piece.
  const payloads = PAYLOADS.filter((payload) => !/^(\$|```)/.test(payload));
  const source = `${filler}\n\n${payloads.map((payload, i) => `## Caso ${i}\n\n${payload}\n`).join('\n')}`;
  await shared.reader.load(source);
  const page = shared.reader.page;
  assert.equal(await page.evaluate(() => document.querySelector('#content > tessuro-piece:last-child').childElementCount), 0);
  await page.evaluate(() => window.Tessuro.buildAll());
  assert.equal(await page.evaluate(() => document.querySelectorAll('#content h2').length), payloads.length);
  assert.deepEqual(await activeInContent(page), []);
  await page.evaluate(() => window.scrollTo(0, document.scrollingElement.scrollHeight));
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  assert.deepEqual(shared.reader.errors.map(String), []);
});

test('a raw style element from the document never reaches the page, wherever it stands', async () => {
  const hide = '<style>#content * { display: none !important; } body { visibility: hidden; }</style>';
  const placements = [
    hide + '\n\n# Visible',
    '# Visible\n\n' + hide,
    `<STYLE>#content { display: none }</STYLE>\n\n# Visible`,
    `<svg>${hide}<circle r="5"/></svg>\n\n# Visible`,
    `<math>${hide}<mi>x</mi></math>\n\n# Visible`,
    `<div>\n\n${hide}\n\n</div>\n\n# Visible`,
    // Left open, it would swallow everything after it.
    '<style>\n#content { display: none }\n\n# Visible\n\ntexto',
    'Un párrafo <style>#content { display: none } y\n\n# Visible',
    '> <style>\n\n# Visible',
  ];
  for (const source of placements) {
    await shared.reader.load(source);
    const seen = await shared.reader.page.evaluate(() => ({
      styles: document.querySelectorAll('#content style, #content template').length,
      shown: document.querySelector('#content h1')?.getBoundingClientRect().height > 0,
    }));
    assert.deepEqual(seen, { styles: 0, shown: true }, source);
  }
});

test('a style block is dropped up to the line that closes it, blank lines included', async () => {
  const sources = [
    '<style>\n#content { color: red }\n\np { color: blue }\n</style>\n\n# Visible\n\nDespués.',
    '- punto\n\n  <style>\n  a { color: red }\n\n  b { color: blue }\n  </style>\n\n# Visible\n\nDespués.',
    '> <style>\n> a { color: red }\n>\n> b { color: blue }\n> </style>\n\n# Visible\n\nDespués.',
  ];
  for (const source of sources) {
    const rendered = await shared.reader.load(source);
    const text = await shared.reader.page.evaluate(() => document.getElementById('content').innerText);
    assert.ok(!text.includes('color'), source);
    assert.ok(text.includes('Después.'), source);
    assert.deepEqual(rendered.headings.map((h) => h.title), ['Visible'], source);
  }
});

// GFM's tag filter: opened, each of these would take the rest of the document as its own text
// (or frame), and the sanitiser would then remove it all.
test('a raw tag the browser would read the rest of the text into shows as text, and nothing after it is lost', async () => {
  const tags = ['title', 'textarea', 'xmp', 'iframe', 'noembed', 'noframes', 'script', 'plaintext'];
  for (const tag of tags) {
    const sources = [
      `Antes.\n\n<${tag}>\n\n## Después\n\nTexto final.`,
      `Antes <${tag}> en la línea.\n\n## Después\n\nTexto final.`,
      `<${tag.toUpperCase()} lang="es">\ndentro\n</${tag}>\n\n## Después\n\nTexto final.`,
      `- <${tag}/>\n\n## Después\n\nTexto final.`,
      // Another element's closing tag further down does not close it.
      `<${tag}>\n\n## Después\n\n<style>\np {}\n</style>\n\n</pre>\n\nTexto final.`,
    ];
    for (const source of sources) {
      const rendered = await shared.reader.load(source);
      const seen = await shared.reader.page.evaluate((name) => {
        const content = document.getElementById('content');
        return {
          elements: content.querySelectorAll(name).length,
          tagShown: content.innerText.toLowerCase().includes(`<${name}`),
          last: content.lastElementChild?.textContent,
          visible: content.querySelector('h2')?.getBoundingClientRect().height > 0,
        };
      }, tag);
      assert.deepEqual(seen, { elements: 0, tagShown: true, last: 'Texto final.', visible: true }, source);
      assert.deepEqual(rendered.headings.map((h) => h.title), ['Después'], source);
    }
  }
});

test('a diagram cannot change the security settings of the diagram library', async () => {
  const directives = [
    '%%{init: {"htmlLabels": true}}%%',
    '%%{init: {"flowchart": {"htmlLabels": true}}}%%',
    '%%{init: {"securityLevel": "loose"}}%%',
    '%%{init: {"secure": []}}%%',
    '%%{init: {"dompurifyConfig": {"ADD_TAGS": ["foreignObject"]}}}%%',
    '%%{init: {"themeCSS": "#content { display: none }"}}%%',
  ];
  const source = directives.map((directive) => '```mermaid\n' + directive + '\ngraph LR\nA["<b>negrita</b>"] --> B\n```').join('\n\n');
  const rendered = await shared.reader.load('# Diagramas\n\n' + source);
  assert.equal(rendered.diagrams, directives.length, JSON.stringify(rendered.errors));
  const seen = await shared.reader.page.evaluate(() => ({
    foreign: document.querySelectorAll('#content foreignObject').length,
    bold: document.querySelectorAll('#content .diagram b').length,
    themed: [...document.querySelectorAll('#content .diagram style')].some((s) => s.textContent.includes('#content')),
    shown: document.querySelector('#content h1').getBoundingClientRect().height > 0,
  }));
  assert.deepEqual(seen, { foreign: 0, bold: 0, themed: false, shown: true });
});

// Exports: the self-contained web page and the Word package, opened and read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withReader, DOC } from './harness.mjs';
import { png, pngSize, unzip } from './fixtures.mjs';

const shared = withReader((browser) => {
  browser.docFiles.set('/notas/ancha.png', { type: 'image/png', body: png(1200, 300) });
  browser.docFiles.set('/notas/alta.png', { type: 'image/png', body: png(100, 2000) });
});

async function exported(format, request, extra = {}) {
  await shared.reader.deliver({ type: 'export', format, request, ...extra });
  const answer = await shared.reader.page.waitForFunction((r) => window.__posted.find((m) => (m.type === 'exported' || m.type === 'error') && m.request === r), request, { timeout: 60000 });
  const message = await answer.jsonValue();
  assert.equal(message.type, 'exported', message.message);
  assert.match(message.data, /^[A-Za-z0-9+/]*={0,2}$/);
  return Buffer.from(message.data, 'base64');
}

test('web page export: inline SVG with fixed size and colour, embedded pictures, no outside references', async () => {
  await shared.reader.load([
    '# Informe', '', 'Área $\\frac{a}{b}$ y [enlace](otro.md).', '',
    '```mermaid', 'graph LR; A-->B', '```', '', '![alta](alta.png)', '', '<script>no</script>',
  ].join('\n'), { title: 'A&B <"x">\'.md' });
  const html = (await exported('html', 41)).toString('utf8');
  assert.ok(html.startsWith('<!doctype html><html lang="es"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1"><title>A&amp;B &lt;&quot;x&quot;&gt;&#39;.md</title><style>'));
  assert.ok(html.endsWith('</main></body></html>'));
  assert.match(html, /<style>:root \{[^]*::highlight\(tessuro-search\)[^]*<\/style><\/head><body><main><h1 id="informe">Informe<\/h1>/);

  const page = await shared.browser.context.newPage();
  try {
    await page.setContent(html);
    const result = await page.evaluate(() => {
      const svgs = [...document.querySelectorAll('svg')].filter((s) => !s.parentElement.closest('svg'));
      const references = [...document.querySelectorAll('[src], [href], [srcset], [data]')]
        .filter((el) => el.localName !== 'a')
        .map((el) => el.getAttribute('src') || el.getAttribute('href') || '')
        .filter((value) => !value.startsWith('data:') && !value.startsWith('#'));
      return {
        svgs: svgs.map((s) => ({ width: Number(s.getAttribute('width')), height: Number(s.getAttribute('height')), colour: s.style.color, xmlns: s.getAttribute('xmlns') })),
        currentColor: document.querySelectorAll('[fill="currentColor"], [stroke="currentColor"]').length,
        references,
        img: document.querySelector('img').getAttribute('src').slice(0, 22),
        scripts: document.querySelectorAll('script').length,
        link: document.querySelector('main a').getAttribute('href'),
      };
    });
    assert.equal(result.svgs.length, 2);
    for (const svg of result.svgs) {
      assert.ok(svg.width >= 1 && svg.height >= 1, JSON.stringify(svg));
      assert.equal(svg.colour, 'rgb(36, 59, 48)');
      assert.equal(svg.xmlns, 'http://www.w3.org/2000/svg');
    }
    assert.equal(result.currentColor, 0);
    assert.deepEqual(result.references, []);
    assert.equal(result.img, 'data:image/png;base64,');
    assert.equal(result.scripts, 0);
    assert.equal(result.link, 'otro.md');
    assert.doesNotMatch(html, /url\((?!#)|@import|xlink:href="(?!#)/);
  } finally {
    await page.close();
  }
});

test('a picture that cannot be included leaves its alt text, and the export is written and names it', async () => {
  // Missing, and answered with something that is not a picture: neither may reach an export.
  shared.browser.docFiles.set('/notas/texto.png', { type: 'text/plain', body: Buffer.from('secreto del disco') });
  await shared.reader.load('![falta la foto](ausente.png)\n\n![no es foto](texto.png)\n\n![alta](alta.png)');
  const onScreen = await shared.reader.page.waitForFunction(() => {
    const stands = [...document.querySelectorAll('#content .picture-missing')];
    return stands.length === 2 && stands.map((s) => s.textContent);
  });
  assert.deepEqual(await onScreen.jsonValue(), ['falta la foto', 'no es foto']);
  for (const [format, request] of [['html', 42], ['word', 44]]) {
    const bytes = await exported(format, request);
    const message = (await shared.reader.posted()).find((m) => m.type === 'exported' && m.request === request);
    assert.deepEqual(message.omitted.map((o) => o.src), ['ausente.png', 'texto.png']);
    const text = format === 'html' ? bytes.toString('utf8') : unzip(bytes).get('word/document.xml').toString('utf8');
    assert.match(text, /falta la foto[^]*no es foto/);
    assert.doesNotMatch(text, /secreto del disco|c2VjcmV0byBkZWwgZGlzY2/);
    if (format === 'html') assert.equal(text.match(/src="data:image\/png;base64,/g).length, 1);
  }
});

test('Word export: footnotes, numbering, tasks, tables, formula and pictures', async () => {
  await shared.reader.load([
    '# Resumen', '',
    'Texto con nota[^n] y **negrita** y `código`.', '',
    '3. tercero', '4. cuarto', '', 'separa', '',
    '1. otra lista', '', 'separa', '',
    '- [x] hecha', '- [ ] pendiente', '',
    '| Col | Der |', '| --- | ---: |', '| a | 1 |', '',
    '> cita', '',
    'Fórmula: $\\frac{a}{b}$', '',
    '![ancha](ancha.png)', '', '![alta](alta.png)', '',
    '[^n]: Cuerpo de la nota.',
  ].join('\n'));
  const files = unzip(await exported('word', 43));
  const documentXml = files.get('word/document.xml').toString('utf8');
  const footnotes = files.get('word/footnotes.xml').toString('utf8');
  const numbering = files.get('word/numbering.xml').toString('utf8');
  const core = files.get('docProps/core.xml').toString('utf8');

  assert.match(footnotes, /Cuerpo de la nota\./);
  assert.doesNotMatch(footnotes + documentXml, /↩/);
  assert.match(documentXml, /<w:footnoteReference w:id="1"\/>/);
  assert.match(core, /<dc:title>prueba\.md<\/dc:title>/);
  assert.match(core, /<dc:creator>Tessuro<\/dc:creator>/);

  // Each list has its own definition (beside the library's default one); the first starts at 3.
  const starts = [...numbering.matchAll(/<w:abstractNum [^]*?<\/w:abstractNum>/g)]
    .map(([xml]) => [xml.match(/<w:numFmt w:val="(\w+)"/)?.[1], xml.match(/<w:start w:val="(\d+)"/)?.[1], xml.match(/<w:lvlText w:val="([^"]*)"/)?.[1]])
    .filter(([, , text]) => text === '%1.' || text === '•');
  assert.deepEqual(starts, [['decimal', '3', '%1.'], ['decimal', '1', '%1.'], ['bullet', '1', '•']]);

  const paragraphs = [...documentXml.matchAll(/<w:p>[^]*?<\/w:p>|<w:p [^>]*>[^]*?<\/w:p>/g)].map(([xml]) => xml);
  const paragraphWith = (text) => paragraphs.find((p) => p.includes(text));
  assert.match(paragraphWith('tercero'), /<w:numPr>/);
  assert.match(paragraphWith('hecha'), /☑ /);
  assert.match(paragraphWith('pendiente'), /☐ /);
  assert.doesNotMatch(paragraphWith('hecha'), /<w:numPr>/);
  assert.match(paragraphWith('>Resumen<'), /<w:pStyle w:val="Heading1"\/>/);
  assert.match(paragraphWith('cita'), /<w:left w:val="single" w:color="B5CABA" w:sz="16" w:space="8"\/>/);
  assert.match(documentXml, /<w:tblHeader\/>/);
  assert.match(paragraphWith('>1<'), /<w:jc w:val="right"\/>/);

  // The formula: an SVG picture with a PNG fallback, titled with its TeX source.
  const formula = documentXml.match(/<w:drawing>(?:(?!<\/w:drawing>)[^])*?title="\\frac\{a\}\{b\}"[^]*?<\/w:drawing>/)?.[0];
  assert.ok(formula, 'formula drawing with the TeX source as title');
  assert.match(formula, /descr="Imagen del documento"/);
  assert.match(formula, /<a:blip r:embed="[^"]+"/);
  assert.match(formula, /<asvg:svgBlip [^>]*r:embed="[^"]+"/);

  // Pictures: 1200 × 300 placed at 600 × 150 and rasterised at 1200 × 300; 100 × 2000 at 43 × 850.
  const emu = 9525;
  const extents = [...documentXml.matchAll(/<wp:extent cx="(\d+)" cy="(\d+)"\/>/g)].map(([, cx, cy]) => [cx / emu, cy / emu]);
  assert.deepEqual(extents.slice(-2), [[600, 150], [43, 850]]);
  const media = [...files.keys()].filter((name) => name.startsWith('word/media/'));
  assert.ok(media.some((name) => name.endsWith('.svg')));
  const sizes = media.filter((name) => name.endsWith('.png')).map((name) => pngSize(files.get(name)));
  assert.ok(sizes.some((s) => s.width === 1200 && s.height === 300), JSON.stringify(sizes));
  assert.ok(sizes.some((s) => s.width === 85 && s.height === 1700), JSON.stringify(sizes));
});

test('Word export: links name the files they point to, relative to the exported file, and look like links', async () => {
  await shared.reader.load([
    '# Resumen', '',
    '[otro](otro.md#parte) [sub](sub/tema%202.md) [mismo](./) [fuera](../../informe.md) [raíz](/etc/x.md?v=1)',
    '[web](https://ejemplo.org/a) [ancla](#resumen) <a name="solo">sin destino</a>',
  ].join('\n'));
  const targets = async (request, extra) => {
    const files = unzip(await exported('word', request, extra));
    const rels = files.get('word/_rels/document.xml.rels').toString('utf8');
    const documentXml = files.get('word/document.xml').toString('utf8');
    const byId = new Map([...rels.matchAll(/Id="([^"]+)" Type="[^"]*\/hyperlink" Target="([^"]*)"/g)].map(([, id, target]) => [id, target]));
    const links = [...documentXml.matchAll(/<w:hyperlink ([^>]*)>([^]*?)<\/w:hyperlink>/g)].map(([, attributes, runs]) => {
      // A fragment is the hyperlink's anchor, beside the relationship of the file it is in.
      const id = attributes.match(/r:id="([^"]+)"/)?.[1];
      const anchor = attributes.match(/w:anchor="([^"]+)"/)?.[1];
      const target = (id ? byId.get(id) : '') + (anchor ? '#' + anchor : '');
      return [runs.match(/<w:t[^>]*>([^<]*)/)[1], target, /<w:rStyle w:val="Hyperlink"\/>/.test(runs)];
    });
    return { links, files, documentXml };
  };
  const beside = await targets(48, { target: `${DOC}/notas/salida/informe.docx` });
  assert.deepEqual(beside.links, [
    ['otro', '../otro.md#parte', true], ['sub', '../sub/tema%202.md', true], ['mismo', '../', true],
    ['fuera', 'file:///informe.md', true], ['raíz', 'file:///etc/x.md?v=1', true],
    ['web', 'https://ejemplo.org/a', true], ['ancla', '#resumen', true],
  ]);
  assert.match(beside.documentXml, /sin destino/);
  // Without the exported file's place, absolute file addresses.
  const unknown = await targets(49);
  assert.deepEqual(unknown.links.slice(0, 3).map(([, target]) => target), ['file:///notas/otro.md#parte', 'file:///notas/sub/tema%202.md', 'file:///notas/']);

  const styles = beside.files.get('word/styles.xml').toString('utf8');
  assert.match(styles, /<w:style w:type="character" w:styleId="Hyperlink">[^]*?<w:color w:val="176D91"\/>[^]*?<\/w:style>/);
  // Lines grow with a taller formula or diagram: the spacing rule is "auto".
  assert.match(styles, /<w:pPrDefault><w:pPr><w:spacing w:line="280" w:lineRule="auto"\/>/);
});

test('window.Tessuro.exportDocument waits for the last load', async () => {
  const bytes = await shared.reader.page.evaluate(async () => {
    window.Tessuro.load({ source: '# Último', title: 'u.md', generation: 900 });
    const result = await window.Tessuro.exportDocument('html');
    return new TextDecoder().decode(result);
  });
  assert.match(bytes, /<title>u\.md<\/title>.*<h1 id="último">Último<\/h1>/s);
});

test('a long document shown in pieces exports whole, without the pieces', async () => {
  const parts = [];
  for (let i = 0; i < 700; i++) parts.push(`## Parte ${i}`, '', `Texto ${i} con nota[^n].`, '');
  parts.push('[^n]: La nota.');
  await shared.reader.load(parts.join('\n'));
  assert.ok(await shared.reader.page.evaluate(() => document.querySelectorAll('#content > tessuro-piece').length > 1));

  const html = (await exported('html', 46)).toString('utf8');
  const body = html.slice(html.indexOf('</head>'));
  assert.doesNotMatch(body, /tessuro-piece/);
  assert.equal(body.match(/<h2 id="parte-\d+">/g).length, 700);
  assert.match(body, /<main><h2 id="parte-0">Parte 0<\/h2>/);
  assert.match(body, /Texto 699 con nota[^]*<section class="footnotes">[^]*La nota\.[^]*<\/section>\n?<\/main>/);

  const documentXml = unzip(await exported('word', 47)).get('word/document.xml').toString('utf8');
  assert.equal(documentXml.match(/<w:pStyle w:val="Heading2"\/>/g).length, 700);
  assert.match(documentXml, /Texto 699 con nota/);
});

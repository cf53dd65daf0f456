// Speed figures of the reader page in headless Chromium (run by hand, not by ctest):
//   node tests/page/timing.mjs            (after a build; TESSURO_PAGE_DIR overrides build/page)
// Reports the "milliseconds" of "rendered" for the welcome document and for a generated
// large document, the time of a search on it, and the sizes of the built files.
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { launch, openReader, PAGE_DIR } from './harness.mjs';

const WELCOME = [
  '# Markdown, al instante.', '',
  'Abre un archivo y concéntrate en el contenido. **Tessuro** es un visor nativo para el escritorio Linux.', '',
  '## Abre y empieza a leer', '',
  'Arrastra un archivo **.md** a esta ventana o pulsa **Ctrl+O**. Usa el índice para saltar entre títulos y **Ctrl+F** para buscar.', '',
  '> Sin conexión, sin cuentas y sin modificar el archivo original.', '',
  '## Leer, imprimir, compartir', '',
  '| Lo que necesitas | Dónde encontrarlo |', '| --- | --- |',
  '| Papel o PDF | **Imprimir** · Ctrl+P |', '| Un documento editable | **Exportar → Word** |', '| Una página con formato | **Exportar → HTML** |', '',
  'Se conservan títulos, **negrita**, *cursiva*, ~~tachado~~, enlaces, listas, citas, código, tablas e imágenes locales.', '',
  '## Listo para tus documentos', '',
  '- Fórmulas, matrices, diagramas Mermaid, HTML, SVG y notas al pie.',
  '- Exporta a Word sin tener Microsoft Word instalado.',
  '- Si guardas cambios en el archivo, la vista se actualiza.', '',
  '```markdown', '# Las buenas ideas empiezan en texto', 'Un archivo. Un doble clic. Todo el contenido.', '```', '',
].join('\n');

const PROSE = 'El análisis de la señal muestra que la energía se conserva en cada intervalo, y los resultados '
  + 'coinciden con las medidas tomadas durante la campaña de verano en las tres estaciones del valle. ';

// At least 1 MB of Markdown with 200+ formulas, 5 diagrams, tables and code.
function largeDocument() {
  const parts = [];
  let formulas = 0;
  let diagrams = 0;
  for (let s = 0; parts.join('').length < 1_100_000; s++) {
    parts.push(`## Sección ${s}\n\n`);
    for (let p = 0; p < 6; p++) parts.push(PROSE.repeat(3) + `Referencia ${s}.${p} con **énfasis** y \`código\`.\n\n`);
    if (formulas < 240) {
      parts.push(`La relación $E_{${s}} = m c^2 + \\alpha_{${s}}$ se cumple, y también\n\n$$\n\\sum_{k=1}^{${s + 2}} \\frac{1}{k^2} \\le \\int_0^1 x^{${s}}\\,dx\n$$\n\n`);
      formulas += 2;
    }
    if (diagrams < 5 && s % 20 === 3) {
      parts.push(`\`\`\`mermaid\ngraph LR\n  A${s}[Entrada] --> B${s}{¿Válido?}\n  B${s} -->|sí| C${s}[Proceso]\n  B${s} -->|no| D${s}[Rechazo]\n\`\`\`\n\n`);
      diagrams += 1;
    }
    parts.push('| Columna | Valor | Nota |\n| --- | ---: | :---: |\n');
    for (let r = 0; r < 8; r++) parts.push(`| fila ${r} | ${(r * s) % 97} | ok |\n`);
    parts.push('\n```js\n');
    parts.push(`function paso${s}(datos) {\n  const total = datos.reduce((a, b) => a + b, 0);\n  return { total, media: total / datos.length, nombre: "sección ${s}" };\n}\n`);
    parts.push('```\n\n');
  }
  return { text: parts.join(''), formulas, diagrams };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const browser = await launch();
try {
  const reader = await openReader(browser);
  const welcome = [];
  for (let i = 0; i < 21; i++) welcome.push((await reader.load(WELCOME, { title: 'Bienvenido.md' })).milliseconds);
  console.log(`welcome document (${Buffer.byteLength(WELCOME)} bytes): first ${ms(welcome[0])}, median of the next 20 ${ms(median(welcome.slice(1)))} (target 50 ms)`);

  const large = largeDocument();
  const bytes = Buffer.byteLength(large.text);
  const first = await reader.load(large.text, { title: 'grande.md' });
  const second = await reader.load(large.text, { title: 'grande.md' });
  console.log(`large document (${(bytes / 1048576).toFixed(2)} MiB, ${large.formulas} formulas, ${large.diagrams} diagrams): `
    + `first ${ms(first.milliseconds)} (math ${first.math}, diagrams ${first.diagrams}, errors ${first.errors.length}), `
    + `again ${ms(second.milliseconds)} (target 5000 ms)`);

  // Let the page lay out and paint the document first, as it has when a person searches.
  await reader.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const searches = await reader.page.evaluate(() => {
    const times = [];
    let count = 0;
    for (const [i, word] of ['energía', 'sección 1', 'medidas tomadas', 'valle', 'x'].entries()) {
      const start = performance.now();
      count = window.Tessuro.search(word, i === 0).count;
      times.push([word, performance.now() - start, count]);
    }
    return times;
  });
  for (const [word, time, count] of searches) console.log(`search "${word}" on the large document: ${ms(time)}, ${count} matches (target 150 ms)`);

  for (const name of ['reader.html', 'reader.css', 'reader.js', 'math.js', 'diagram.js', 'word.js', 'highlight.js', 'emoji.js']) {
    const { size } = await stat(path.join(PAGE_DIR, name));
    console.log(`${name}: ${size} bytes`);
  }
} finally {
  await browser.close();
}

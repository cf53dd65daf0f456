// What the page hands back to the shell: links, shortcut keys, dropped files, heading
// navigation, print and search.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withReader, DOC } from './harness.mjs';

const shared = withReader();

const ofType = async (type) => (await shared.reader.posted()).filter((m) => m.type === type);

test('links go to the shell resolved against the base; "#" links scroll inside the page', async () => {
  const filler = Array.from({ length: 80 }, (_, i) => `Línea ${i}`).join('\n\n');
  await shared.reader.load(`[relativo](../otro%20tema.md#intro) [web](https://ejemplo.org/a?b=1) <https://auto.example> [correo](mailto:ana@ejemplo.org) [nota](#destino)\n\n${filler}\n\n## Destino`);
  const start = shared.reader.page.url();
  for (const name of ['relativo', 'web', 'https://auto.example', 'correo', 'nota']) {
    await shared.reader.page.getByText(name, { exact: true }).click();
  }
  assert.deepEqual((await ofType('link')).map((m) => m.url), [
    `${DOC}/otro%20tema.md#intro`, 'https://ejemplo.org/a?b=1', 'https://auto.example/', 'mailto:ana@ejemplo.org',
  ]);
  assert.equal(shared.reader.page.url(), start);
  assert.ok(await shared.reader.page.evaluate(() => window.scrollY) > 0, 'the "#" link scrolled to its heading');
});

test('footnote references and back references scroll to their targets', async () => {
  const filler = Array.from({ length: 80 }, (_, i) => `Línea ${i}`).join('\n\n');
  await shared.reader.load(`Texto[^uno].\n\n${filler}\n\n[^uno]: La nota.`);
  const links = (await ofType('link')).length;
  await shared.reader.page.locator('.footnote-ref a').click();
  const down = await shared.reader.page.evaluate(() => window.scrollY);
  assert.ok(down > 0);
  await shared.reader.page.locator('.footnote-backref').click();
  assert.ok(await shared.reader.page.evaluate(() => window.scrollY) < down);
  assert.equal((await ofType('link')).length, links);
});

test('shortcut keys with Ctrl or Meta are forwarded in lower case; others are not', async () => {
  await shared.reader.load('# Teclas');
  await shared.reader.page.locator('#content').click();
  for (const chord of ['Control+Shift+O', 'Control+f', 'Meta+p', 'Control+Equal', 'Control+Minus', 'Control+0', 'Control+w', 'o', 'Alt+f']) {
    await shared.reader.page.keyboard.press(chord);
  }
  await shared.reader.page.keyboard.down('Control');
  await shared.reader.page.keyboard.type('+');
  await shared.reader.page.keyboard.up('Control');
  assert.deepEqual((await ofType('key')).map((m) => m.key), ['o', 'f', 'p', '=', '-', '0', '+']);
});

test('heading messages scroll to the heading; unknown ids do nothing', async () => {
  const filler = Array.from({ length: 80 }, (_, i) => `Línea ${i}`).join('\n\n');
  await shared.reader.load(`# Arriba\n\n${filler}\n\n## Abajo\n\n${filler}`);
  await shared.reader.deliver({ type: 'heading', id: 'no-existe' });
  await shared.reader.deliver({ type: 'heading', id: 'abajo' });
  await shared.reader.page.waitForFunction(() => window.scrollY > 0);
  const top = await shared.reader.page.evaluate(() => document.getElementById('abajo').getBoundingClientRect().top);
  assert.ok(top >= 0 && top < 40, `heading at ${top}`);
});

test('the page says once a load has painted its first screen, and takes over a line where the window put it', async () => {
  const { reader } = shared;
  const paragraphs = Array.from({ length: 25 }, (_, i) => `Párrafo   número ${i} con  texto corrido.`).join('\n\n');
  const before = await reader.count('shown');
  const rendered = await reader.load(`# Arriba\n\n${paragraphs}\n\n## Abajo\n\n${paragraphs}`);
  const shown = await reader.message('shown', before);
  assert.equal(shown.generation, rendered.generation);
  assert.equal(shown.placed, undefined);

  // The paragraph's line comes to y pixels below the top (white space compared loosely), the
  // occurrence after the heading named; the answer comes once it is painted.
  const topOf = (n, nth) => reader.page.evaluate(([n, nth]) => [...document.querySelectorAll('#content p')]
    .filter((e) => e.textContent.includes(`número ${n} `))[nth].getBoundingClientRect().top, [n, nth]);
  const cases = [['arriba', 12, 0, 40], ['abajo', 5, 1, 16], ['', 3, 0, 100]];
  for (const [heading, n, nth, y] of cases) {
    const count = await reader.count('shown');
    await reader.deliver({ type: 'place', heading, text: `Párrafo número ${n} con texto corrido.`, y, generation: rendered.generation });
    assert.equal((await reader.message('shown', count)).placed, true);
    const top = await topOf(n, nth);
    assert.ok(Math.abs(top - y) < 4, `${heading} ${n}: ${top}`);
  }
  // A text that is not there leaves the view at its heading; another generation's place is not taken.
  const count = await reader.count('shown');
  await reader.deliver({ type: 'place', heading: 'abajo', text: 'no está en el documento', y: 0, generation: rendered.generation });
  await reader.message('shown', count);
  const heading = await reader.page.evaluate(() => document.getElementById('abajo').getBoundingClientRect().top);
  assert.ok(Math.abs(heading - 16) < 4, `${heading}`);  // its scroll margin
  await reader.deliver({ type: 'place', heading: 'arriba', text: 'Párrafo', y: 0, generation: rendered.generation + 7 });
  assert.equal(await reader.count('shown'), count + 1);
});

test('a place in a long document is taken in any piece: the first, one held far below, and while the rest still arrives', async () => {
  const { reader } = shared;
  const para = (i) => `Párrafo número ${i} con texto corrido, lo bastante largo para ocupar una línea entera de la vista.`;
  const run = (from, to) => Array.from({ length: to - from }, (_, k) => para(from + k)).join('\n\n');
  // About 800 source lines: a first piece of some 120 and a second one held while far away.
  const source = `# Arriba\n\n${run(0, 50)}\n\n## Medio\n\n${run(50, 200)}\n\n## Abajo\n\n${run(200, 400)}`;
  const topOf = (n) => reader.page.evaluate((n) => [...document.querySelectorAll('#content p')]
    .find((e) => e.textContent.startsWith(`Párrafo número ${n} `)).getBoundingClientRect().top, n);
  const frames = () => reader.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const place = async (generation, heading, n, y) => {
    const count = await reader.count('shown');
    await reader.deliver({ type: 'place', heading, text: para(n), y, generation });
    assert.equal((await reader.message('shown', count)).placed, true);
    await frames();
    const top = await topOf(n);
    assert.ok(Math.abs(top - y) < 4, `${heading} ${n}: ${top}`);
  };

  // As the window does it: the place goes as soon as the first screen is painted.
  const before = await reader.count('shown');
  const loading = reader.load(source);
  await place((await reader.message('shown', before)).generation, 'medio', 120, 40);
  const { generation } = await loading;
  assert.equal(await reader.page.evaluate(() => document.querySelectorAll('#content > tessuro-piece').length), 2);

  for (const [heading, n, y] of [['arriba', 30, 20], ['medio', 60, 40], ['abajo', 300, 100], ['', 250, 0], ['medio', 55, 60]]) {
    await reader.page.evaluate(() => window.scrollTo(0, 0));
    await frames();
    await place(generation, heading, n, y);
  }
});

test('a dropped file is offered to the shell', async () => {
  const drop = () => shared.reader.page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['# x'], 'nota.md', { type: 'text/markdown' }));
    const event = new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });
    document.getElementById('content').dispatchEvent(event);
    return event.defaultPrevented;
  });
  // Dragged text and a web link carry no file: the page takes the drop and says nothing; a
  // file address does (WebKit may hand the URI list without a File).
  const dropData = (entries) => shared.reader.page.evaluate((list) => {
    const data = new DataTransfer();
    for (const [type, value] of list) data.setData(type, value);
    document.getElementById('content').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, entries);
  await dropData([['text/plain', 'un texto']]);
  await dropData([['text/uri-list', 'https://example.com/'], ['text/plain', 'https://example.com/']]);
  assert.deepEqual(await ofType('drop'), []);
  await dropData([['text/uri-list', '# comentario\r\nfile:///tmp/nota.md']]);
  assert.deepEqual(await ofType('drop'), [{ type: 'drop' }]);
  assert.equal(await drop(), true);
  assert.deepEqual(await ofType('drop'), [{ type: 'drop' }, { type: 'drop' }]);
  // Where the web view can attach the file itself, it travels with the message.
  await shared.reader.page.evaluate(() => {
    window.chrome.webview.postMessageWithAdditionalObjects = (message, objects) => {
      window.__withObjects = { message, names: [...objects].map((f) => f.name) };
    };
  });
  await drop();
  assert.deepEqual(await shared.reader.page.evaluate(() => window.__withObjects), { message: { type: 'drop' }, names: ['nota.md'] });
  const dragOver = await shared.reader.page.evaluate(() => {
    const event = new DragEvent('dragover', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(dragOver, true);
});

test('print waits for the load and answers "print-ready"', async () => {
  const before = (await ofType('print-ready')).length;
  await shared.reader.deliver({ type: 'load', source: '$$\\sum_i i$$', title: 'p.md', base: `${DOC}/`, generation: 500 });
  await shared.reader.deliver({ type: 'print' });
  await shared.reader.message('print-ready', before);
  const order = (await shared.reader.posted()).map((m) => m.type);
  assert.ok(order.lastIndexOf('rendered') < order.lastIndexOf('print-ready'));
});

test('search counts matches across element boundaries and cycles through them', async () => {
  await shared.reader.load('Markdown y **mark**down.\n\nSolo en fórmula: $qwerty$');
  const current = () => shared.reader.page.evaluate(() => {
    const range = [...CSS.highlights.get('tessuro-current')][0];
    const all = CSS.highlights.get('tessuro-search').size;
    return { text: range.toString(), inBold: !!range.startContainer.parentElement.closest('strong'), all };
  });
  await shared.reader.deliver({ type: 'find', text: 'MARKDOWN', first: true });
  assert.equal((await shared.reader.message('search', 0)).count, 2);
  assert.deepEqual(await current(), { text: 'Markdown', inBold: false, all: 2 });
  const seen = [];
  const where = [];
  for (let i = 1; i <= 3; i++) {
    await shared.reader.deliver({ type: 'find', text: 'markdown', first: false });
    where.push((await shared.reader.message('search', i)).current);
    seen.push((await current()).inBold);
  }
  assert.deepEqual(seen, [true, false, true]);
  // The answer says which match is the current one, counting from 1.
  assert.deepEqual(where, [2, 1, 2]);
  assert.deepEqual(await shared.reader.page.evaluate(() => window.Tessuro.search('markdown', true)), { type: 'search', count: 2, current: 1 });

  // Formula text is not searched; an empty text clears the highlights and sends nothing.
  await shared.reader.deliver({ type: 'find', text: 'qwerty', first: true });
  assert.equal((await shared.reader.message('search', 5)).count, 0);
  const answers = await shared.reader.count('search');
  await shared.reader.deliver({ type: 'find', text: '', first: true });
  await shared.reader.page.waitForTimeout(50);
  assert.equal(await shared.reader.count('search'), answers);
  assert.equal(await shared.reader.page.evaluate(() => CSS.highlights.has('tessuro-search') || CSS.highlights.has('tessuro-current')), false);
});

test('a search with hundreds of thousands of matches still counts and highlights them', async () => {
  await shared.reader.load('a '.repeat(300000));
  const answer = await shared.reader.page.evaluate(() => window.Tessuro.search('a', true));
  assert.deepEqual(answer, { type: 'search', count: 300000, current: 1 });
  assert.equal(await shared.reader.page.evaluate(() => CSS.highlights.get('tessuro-search').size), 300000);
});

test('the search scrolls the current match to the middle of the window', async () => {
  const filler = Array.from({ length: 120 }, (_, i) => `Línea ${i}`).join('\n\n');
  await shared.reader.load(`${filler}\n\naguja en medio\n\n${filler}`);
  await shared.reader.page.evaluate(() => window.Tessuro.search('aguja', true));
  const top = await shared.reader.page.evaluate(() => [...CSS.highlights.get('tessuro-current')][0].getBoundingClientRect().top - window.innerHeight / 2);
  assert.ok(Math.abs(top) < 2, `offset ${top}`);
});

test('End reaches the end of a long document whose pieces are taller than the first', async () => {
  const short = Array.from({ length: 70 }, (_, i) => `Corta ${i}.`).join('\n\n');
  const long = Array.from({ length: 3000 }, (_, i) => `Larga ${i}: ${'palabra '.repeat(60)}`).join('\n\n');
  await shared.reader.load(`${short}\n\n${long}\n\nÚltima línea.`);
  assert.ok(await shared.reader.page.evaluate(() => document.querySelectorAll('#content > tessuro-piece').length > 2));
  await shared.reader.page.locator('#content').click();
  await shared.reader.page.keyboard.press('End');
  await shared.reader.page.waitForFunction(() => {
    const box = [...document.querySelectorAll('#content p')].at(-1).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  }, null, { timeout: 5000 });
});

test('pieces far from the screen are held as HTML and built for scrolling, heading jumps and search', async () => {
  const parts = [];
  for (let i = 0; i < 3000; i++) parts.push(`## Sección ${i}`, '', `Texto ${i} con **${i % 1000 === 999 ? 'agujafinal' : 'paja'}**.`, '');
  const rendered = await shared.reader.load(parts.join('\n'));
  assert.equal(rendered.headings.length, 3000);
  assert.equal(rendered.headings[2500].id, 'sección-2500');
  const page = shared.reader.page;
  const built = () => page.evaluate(() => [...document.querySelectorAll('#content > tessuro-piece')].map((p) => p.childElementCount > 0));
  const atTop = await built();
  assert.ok(atTop.length > 5, `${atTop.length} pieces`);
  assert.equal(atTop[0], true);
  assert.equal(atTop.at(-1), false);
  const onScreen = (selector) => page.waitForFunction((s) => {
    const box = document.querySelector(s)?.getBoundingClientRect();
    return box && box.top >= 0 && box.bottom <= window.innerHeight;
  }, selector, { timeout: 5000 });

  // A heading in a held piece: built and scrolled to; a piece built before, now far, is held again.
  await shared.reader.deliver({ type: 'heading', id: 'sección-999' });
  await onScreen('#sección-999');
  await shared.reader.deliver({ type: 'heading', id: 'sección-2500' });
  await onScreen('#sección-2500');
  await page.waitForFunction(() => !document.getElementById('sección-999'), null, { timeout: 5000 });

  // Search counts the matches of held pieces, and builds the piece of the current one.
  const searches = await shared.reader.count('search');
  await shared.reader.deliver({ type: 'find', text: 'AgujaFinal', first: true });
  assert.equal((await shared.reader.message('search', searches)).count, 3);
  const current = () => page.evaluate(() => {
    const range = [...CSS.highlights.get('tessuro-current')][0];
    const box = range.getBoundingClientRect();
    return { text: range.toString(), heading: range.startContainer.parentElement.closest('p').previousElementSibling.id, visible: box.top >= 0 && box.bottom <= window.innerHeight };
  });
  const seen = [await current()];
  for (let i = 1; i <= 2; i++) {
    await shared.reader.deliver({ type: 'find', text: 'agujafinal', first: false });
    await shared.reader.message('search', searches + i);
    seen.push(await current());
  }
  assert.deepEqual(seen, ['sección-999', 'sección-1999', 'sección-2999'].map((heading) => ({ text: 'agujafinal', heading, visible: true })));

  // A piece built again after the search gets its matches highlighted again.
  await page.evaluate(() => window.scrollTo(0, 0));
  await shared.reader.deliver({ type: 'heading', id: 'sección-999' });
  await onScreen('#sección-999');
  const highlighted = await page.evaluate(() => [...CSS.highlights.get('tessuro-search')]
    .filter((range) => range.startContainer.isConnected)
    .map((range) => `${range.startContainer.parentElement.closest('p').previousElementSibling.id} ${range}`));
  assert.ok(highlighted.includes('sección-999 agujafinal'), highlighted.join());
});

test('the reader moves the view while a long document arrives: End ends at its end, the wheel stays put', async () => {
  const source = Array.from({ length: 32000 }, (_, i) => `Relleno ${i} con *algo* de texto.`).join('\n\n') + '\n\nÚltima línea.';
  assert.ok(source.length > 1_000_000);  // shown first by its opening lines
  const page = shared.reader.page;
  const lastInView = () => page.evaluate(() => {
    const last = [...document.querySelectorAll('#content p')].at(-1);
    const box = last.getBoundingClientRect();
    return last.textContent === 'Última línea.' && box.top >= 0 && box.bottom <= window.innerHeight;
  });
  const cases = {
    End: { move: () => page.keyboard.press('End'), after: lastInView },
    wheel: { move: () => page.mouse.wheel(0, 1500), after: () => page.evaluate(() => window.scrollY > 1000) },
  };
  for (const [name, { move, after }] of Object.entries(cases)) {
    await page.evaluate(() => window.scrollTo(0, 0));
    const before = await shared.reader.count('rendered');
    await shared.reader.deliver({ type: 'load', source, title: 'largo.md', base: `${DOC}/`, generation: 100 + before, preserve: false });
    await page.waitForFunction(() => document.querySelector('#content p'));
    await page.mouse.move(300, 300);
    await move();
    await shared.reader.message('rendered', before);
    await page.waitForTimeout(300);
    for (let i = 0; i < 50 && !(await after()); i++) await page.waitForTimeout(200);
    assert.ok(await after(), name);
  }
});

test('a piece built above the screen leaves what is on screen in place', async () => {
  // The first piece is short lines; the rest wrap over many screen lines, so each piece is far
  // taller than the first piece's lines estimate.
  const short = Array.from({ length: 70 }, (_, i) => `Corta ${i}.`).join('\n\n');
  const long = Array.from({ length: 3000 }, (_, i) => `${i % 100 ? '' : `## Marca ${i}\n\n`}Larga ${i}: ${'palabra '.repeat(60)}`).join('\n\n');
  await shared.reader.load(`${short}\n\n${long}`);
  const page = shared.reader.page;
  await shared.reader.deliver({ type: 'heading', id: 'marca-2000' });
  await page.waitForFunction(() => window.scrollY > 0);
  // Upwards a screen at a time, through the pieces above: the heading moves by the scroll alone.
  const step = () => page.evaluate(() => new Promise((resolve) => {
    const heading = document.getElementById('marca-2000');
    if (!heading) return resolve(null);  // far below now: held again
    const before = heading.getBoundingClientRect().top;
    window.scrollBy(0, -600);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      resolve(heading.isConnected ? Math.round(heading.getBoundingClientRect().top - before) : null);
    }, 50)));
  }));
  const moves = [];
  for (let move = await step(); move !== null; move = await step()) moves.push(move);
  assert.ok(moves.length > 5, moves.join());
  // (Within a few pixels: margins between pieces.)
  assert.deepEqual(moves.filter((move) => Math.abs(move - 600) > 20), [], moves.join());
});

test("the reader's place: the section on screen as the view moves, also from a held piece; a load opens at a heading or a scroll position", async () => {
  // "Larga" starts in the second piece and runs on through pieces without headings.
  const parts = ['# Inicio', ''];
  for (let i = 0; i < 400; i++) parts.push(`Párrafo de inicio ${i}.`, '');
  parts.push('## Larga', '');
  for (let i = 0; i < 2000; i++) parts.push(`Párrafo largo ${i}.`, '');
  const source = parts.join('\n');
  const rendered = await shared.reader.load(source);
  assert.deepEqual(rendered.headings.map((h) => h.id), ['inicio', 'larga']);
  const page = shared.reader.page;
  const told = (heading) => page.waitForFunction((h) => {
    const place = window.__posted.filter((m) => m.type === 'position').at(-1);
    return place?.heading === h && place.scroll === Math.round(window.scrollY) ? place : null;
  }, heading, { timeout: 10000 }).then((handle) => handle.jsonValue());

  assert.equal((await told('inicio')).generation, rendered.generation);
  await page.evaluate(() => window.scrollTo(0, document.scrollingElement.scrollHeight));
  await told('larga');
  const held = await page.evaluate(() => {
    const heading = document.getElementById('larga');
    return heading === null;  // its piece is far above the view, held as HTML
  });
  assert.equal(held, true);
  await page.evaluate(() => window.scrollTo(0, 0));
  await told('inicio');

  // Opening at a heading (a link's #fragment) and at a scroll position (the way back).
  const atHeading = await shared.reader.load(source, { heading: 'larga' });
  const top = await page.evaluate(() => document.getElementById('larga').getBoundingClientRect().top);
  assert.ok(Math.abs(top - 16) < 4, `${top}`);
  assert.equal((await told('larga')).generation, atHeading.generation);
  await shared.reader.load(source, { scroll: 3000 });
  const scrolled = await page.evaluate(() => [window.scrollY, document.scrollingElement.scrollHeight, window.innerHeight]);
  assert.ok(Math.abs(scrolled[0] - 3000) < 2, `${scrolled}`);
  await told('inicio');
});

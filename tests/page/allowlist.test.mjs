// The page's sanitiser and the converter keep the same raw HTML: the elements and attributes
// the page's own sanitiser configuration lets through, and its verdict on addresses, equal
// md/html_allowlist.json, the list the converter is built from.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, NODE_MODULES } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const list = JSON.parse(await readFile(path.resolve(here, '../../md/html_allowlist.json'), 'utf8'));

// The page's sanitiser module as the page bundles it, with a way in to the library's lists.
async function probeScript() {
  const { build } = createRequire(path.join(NODE_MODULES, 'index.js'))('esbuild');
  const result = await build({
    stdin: {
      contents: "import DOMPurify from 'dompurify'; import { sanitize, options } from './sanitize.js'; window.__probe = { DOMPurify, sanitize, options };",
      resolveDir: path.resolve(here, '../../page/src'),
    },
    nodePaths: [NODE_MODULES],
    bundle: true,
    write: false,
    format: 'iife',
  });
  return result.outputFiles[0].text;
}

test('the page keeps exactly the elements, attributes and addresses of the shared list', async () => {
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.setContent('<!doctype html><title>t</title>');
    await page.addScriptTag({ content: await probeScript() });
    const kept = await page.evaluate((samples) => {
      const { DOMPurify, sanitize, options } = window.__probe;
      let tags = null;
      let attributes = null;
      DOMPurify.addHook('uponSanitizeElement', (node, data) => { tags ??= Object.keys(data.allowedTags); });
      DOMPurify.addHook('uponSanitizeAttribute', (node, data) => { attributes ??= Object.keys(data.allowedAttributes); });
      sanitize('<p title="t">x</p>');
      DOMPurify.removeAllHooks();
      // What the configuration forbids stays in the library's lists.
      const forbidden = options.FORBID_TAGS;
      const urls = samples.map(([url]) => {
        const probe = document.createElement('div');
        const a = document.createElement('a');
        a.setAttribute('href', url);
        a.textContent = 'x';
        probe.append(sanitize(a.outerHTML));
        return probe.querySelector('a')?.hasAttribute('href') ?? false;
      });
      return {
        tags: tags.filter((t) => !forbidden.includes(t) && t !== '#text'),
        attributes: attributes.filter((a) => !options.FORBID_ATTR.includes(a)),
        urls,
      };
    }, list.urlSamples);
    const listed = [...new Set([...list.elements.html, ...list.elements.svg, ...list.elements.mathml])].sort();
    assert.deepEqual([...new Set(kept.tags.map((t) => t.toLowerCase()))].sort(), listed);
    assert.deepEqual(kept.attributes.sort(), [...list.attributes].sort());
    assert.deepEqual(kept.urls, list.urlSamples.map(([, keep]) => keep));
  } finally {
    await browser.close();
  }
});

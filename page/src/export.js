// Exports of the rendered document: a self-contained web page, or a Word document
// through the word.js module. Both start from what is on screen.
import { state, importModule } from './load.js';
import { PIECE, isHeld, heldHtml, build, drop } from './pieces.js';
import { escapeHtml } from './markdown.js';
import { errorText } from './bridge.js';
import { base64 } from './base64.js';
import { exportedLink } from './file-links.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const TEXT_COLOUR = '#243b30';

// A copy of an on-screen SVG with fixed size and colour, fit to stand alone.
function normalizedClone(svg) {
  const clone = svg.cloneNode(true);
  const box = svg.getBoundingClientRect();
  const width = Math.max(1, box.width);
  const height = Math.max(1, box.height);
  clone.setAttribute('xmlns', SVG_NS);
  clone.setAttribute('width', String(width));
  clone.setAttribute('height', String(height));
  clone.style.color = TEXT_COLOUR;
  for (const element of clone.querySelectorAll('[fill="currentColor"]')) element.setAttribute('fill', TEXT_COLOUR);
  for (const element of clone.querySelectorAll('[stroke="currentColor"]')) element.setAttribute('stroke', TEXT_COLOUR);
  return { clone, width, height };
}

export function normalizedSvg(svg) {
  const { clone, width, height } = normalizedClone(svg);
  return { xml: new XMLSerializer().serializeToString(clone), width, height };
}

// A picture as a data address, only when its address answered with a picture (the document
// host serves nothing else). The error says whether it does not exist or could not be read.
export async function imageData(img) {
  const source = img.getAttribute('src') || '';
  if (/^data:image\//i.test(source)) return source;
  const address = img.src;
  let response;
  try {
    response = await fetch(address);
  } catch {
    throw new Error('No se pudo leer la imagen ' + address);
  }
  if (response.status === 404) throw new Error('La imagen no existe: ' + address);
  if (!response.ok) throw new Error('No se pudo leer la imagen ' + address);
  const blob = await response.blob();
  if (!blob.type.startsWith('image/')) throw new Error('No se pudo leer la imagen ' + address);
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return 'data:' + blob.type + ';base64,' + base64(bytes);
}

// What stands in an export for a picture it leaves out: its alt text.
export function altText(img) {
  return document.createTextNode(img.getAttribute('alt') || '');
}

// imageData for one export: a picture that cannot be included gives null and is added to
// omitted ({ src, reason }) in document order.
function collecting(omitted) {
  const failures = new Map();
  const data = async (img) => {
    try {
      return await imageData(img);
    } catch (error) {
      failures.set(img, { src: img.getAttribute('src') || '', reason: errorText(error) });
      return null;
    }
  };
  const finish = (images) => {
    for (const img of images) if (failures.has(img)) omitted.push(failures.get(img));
  };
  return { data, finish };
}

// Outermost SVG elements only: nested ones travel inside their parent.
function outerSvgs(root) {
  return [...root.querySelectorAll('svg')].filter((svg) => !svg.parentElement.closest('svg'));
}

// The HTML of one part of the document, ready to stand alone: on-screen SVG fixed in size and
// colour, pictures as data addresses. root is a copy of the page's elements, or an inert
// element holding a held piece's HTML (whose pictures were never shown, whose SVG is as written).
async function standAlone(root, onScreen, pictures) {
  outerSvgs(root).forEach((svg, i) => {
    if (onScreen[i]) svg.replaceWith(normalizedClone(onScreen[i]).clone);
  });
  for (const stand of root.querySelectorAll('.picture-missing')) stand.removeAttribute('data-src');
  const images = [...root.querySelectorAll('img')];
  const sources = await Promise.all(images.map(pictures.data));
  pictures.finish(images);
  images.forEach((img, i) => (sources[i] ? img.setAttribute('src', sources[i]) : img.replaceWith(altText(img))));
  return root.innerHTML;
}

// The document's HTML part by part: the pieces a long document was shown in are the page's
// own (the document has none), and a held piece is read from its HTML, never built.
async function documentHtml(content, pictures) {
  if (content.firstElementChild?.localName !== PIECE) {
    return standAlone(content.cloneNode(true), outerSvgs(content), pictures);
  }
  const parts = [];
  for (const piece of content.children) {
    if (isHeld(piece)) {
      parts.push(await standAlone(inert(heldHtml(piece)), [], pictures));
    } else {
      parts.push(await standAlone(piece.cloneNode(true), outerSvgs(piece), pictures));
    }
  }
  return parts.join('');
}

// Sanitised HTML in an element of a template's inert document: its pictures do not load.
function inert(html) {
  const template = document.createElement('template');
  const element = template.content.ownerDocument.createElement('div');
  element.innerHTML = html;
  return element;
}

async function webPage(content, title, omitted) {
  const body = await documentHtml(content, collecting(omitted));
  const response = await fetch(new URL('reader.css', location.href));
  if (!response.ok) throw new Error('HTTP ' + response.status);
  const css = await response.text();
  const html = '<!doctype html><html lang="es"><head><meta charset="utf-8">'
    + '<meta name="viewport" content="width=device-width, initial-scale=1"><title>'
    + escapeHtml(title) + '</title><style>' + css + '</style></head><body><main>'
    + body + '</main></body></html>';
  return new TextEncoder().encode(html);
}

// Pictures the page itself could not show: already their alt text on screen.
function missingOnScreen(content) {
  return [...content.querySelectorAll('.picture-missing')].map((element) => ({
    src: element.dataset.src || '', reason: 'La imagen no se pudo mostrar',
  }));
}

// The export: "word" gives the Word document, anything else the web page. bytes, and the
// pictures left out of it ({ src, reason }), which keep their alt text. target: the exported
// file's address under the document host, when the shell gives it (see exportedLink).
export async function exportBytes(format, target) {
  const content = document.getElementById('content');
  const title = state.current.title || 'Documento';
  const omitted = missingOnScreen(content);
  if (format === 'word') {
    const { word } = await importModule('word.js');
    const found = [];
    const pictures = collecting(found);
    // A held piece is built while it is converted, and held again afterwards.
    const images = new Set();
    const piece = async (element, convert) => {
      const wasHeld = isHeld(element);
      build(element);
      try {
        return await convert();
      } finally {
        for (const img of element.querySelectorAll('img')) images.add(img);
        if (wasHeld) drop(element);
      }
    };
    const link = (href) => exportedLink(href, document.baseURI, target, location.href);
    const bytes = await word(content, title, { imageData: pictures.data, normalizedSvg, link, piece });
    for (const img of content.querySelectorAll('img')) images.add(img);
    pictures.finish([...images]);
    return { bytes, omitted: omitted.concat(found) };
  }
  const found = [];
  const bytes = await webPage(content, title, found);
  return { bytes, omitted: omitted.concat(found) };
}

// Exports of the rendered document: a self-contained web page, or a Word document
// through the word.js module. Both start from what is on screen.
import { state, importModule } from './load.js';
import { escapeHtml } from './markdown.js';
import { errorText } from './bridge.js';
import { base64 } from './base64.js';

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

export async function imageData(img) {
  const source = img.getAttribute('src') || '';
  if (source.startsWith('data:')) return source;
  const address = img.src;
  try {
    const response = await fetch(address);
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const blob = await response.blob();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return 'data:' + blob.type + ';base64,' + base64(bytes);
  } catch (error) {
    throw new Error('No se pudo incluir la imagen ' + address + ': ' + errorText(error));
  }
}

// Outermost SVG elements only: nested ones travel inside their parent.
function outerSvgs(root) {
  return [...root.querySelectorAll('svg')].filter((svg) => !svg.parentElement.closest('svg'));
}

async function webPage(content, title) {
  const clone = content.cloneNode(true);
  const onScreen = outerSvgs(content);
  outerSvgs(clone).forEach((svg, i) => {
    if (onScreen[i]) svg.replaceWith(normalizedClone(onScreen[i]).clone);
  });
  const images = [...clone.querySelectorAll('img')];
  const sources = await Promise.all(images.map(imageData));
  images.forEach((img, i) => img.setAttribute('src', sources[i]));
  const response = await fetch(new URL('reader.css', location.href));
  if (!response.ok) throw new Error('HTTP ' + response.status);
  const css = await response.text();
  const html = '<!doctype html><html lang="es"><head><meta charset="utf-8">'
    + '<meta name="viewport" content="width=device-width, initial-scale=1"><title>'
    + escapeHtml(title) + '</title><style>' + css + '</style></head><body><main>'
    + clone.innerHTML + '</main></body></html>';
  return new TextEncoder().encode(html);
}

// Bytes of the export: "word" gives the Word document, anything else the web page.
export async function exportBytes(format) {
  const content = document.getElementById('content');
  const title = state.current.title || 'Documento';
  if (format === 'word') {
    const { word } = await importModule('word.js');
    return word(content, title, { imageData, normalizedSvg });
  }
  return webPage(content, title);
}

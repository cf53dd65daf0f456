// Word export: walks the rendered content and builds a .docx with the docx library.
// Formulas and diagrams go in as SVG pictures with a PNG fallback, pictures as PNG.
import {
  AlignmentType, Bookmark, BorderStyle, Document, ExternalHyperlink, FootnoteReferenceRun,
  HeadingLevel, ImageRun, InternalHyperlink, LevelFormat, LineRuleType, Packer, Paragraph, ShadingType,
  Table, TableCell, TableRow, TextRun, UnderlineType, WidthType,
} from 'docx';
import { base64 } from './base64.js';

const HEADINGS = [HeadingLevel.HEADING_1, HeadingLevel.HEADING_2, HeadingLevel.HEADING_3,
  HeadingLevel.HEADING_4, HeadingLevel.HEADING_5, HeadingLevel.HEADING_6];
const ALIGNMENTS = { left: AlignmentType.LEFT, right: AlignmentType.RIGHT, center: AlignmentType.CENTER, justify: AlignmentType.BOTH };
// tessuro-piece: one of the pieces the page shows a long document in.
const CONTAINERS = new Set(['tessuro-piece', 'div', 'section', 'article', 'aside', 'details', 'summary', 'figure', 'figcaption', 'dl', 'dt', 'dd']);
const shading = (fill) => ({ type: ShadingType.CLEAR, color: 'auto', fill });

// Paragraph options: later ones win, except that indentation and borders merge.
function merge(...all) {
  const out = {};
  for (const options of all) {
    for (const [key, value] of Object.entries(options || {})) {
      out[key] = (key === 'indent' || key === 'border' || key === 'spacing') && out[key] ? { ...out[key], ...value } : value;
    }
  }
  return out;
}

function alignmentOf(element) {
  const own = element.style && element.style.textAlign;
  const cell = element.closest('td, th');
  const value = own || (cell && cell.style.textAlign) || '';
  return ALIGNMENTS[value];
}

function hexColour(element) {
  const match = getComputedStyle(element).color.match(/\d+(\.\d+)?/g);
  if (!match) return undefined;
  return match.slice(0, 3).map((n) => Math.round(Number(n)).toString(16).padStart(2, '0')).join('');
}

async function rasterise(source, width, height) {
  const image = new Image();
  image.src = source;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').drawImage(image, 0, 0, width, height);
  const blob = await new Promise((resolve, reject) => canvas.toBlob(
    (result) => (result ? resolve(result) : reject(new Error('No se pudo rasterizar la imagen.'))), 'image/png'));
  return new Uint8Array(await blob.arrayBuffer());
}

class Converter {
  constructor(callbacks) {
    this.callbacks = callbacks;
    this.footnoteNumbers = new Map();
    this.numbering = [];
  }

  // Blocks are kept as plain records until the end so that a list can still number
  // the first paragraph of an item and a cell can still end with a paragraph.
  async blocks(container, options, chars) {
    const blocks = [];
    let pending = [];
    const flush = () => {
      if (!pending.length) return;
      blocks.push({ paragraph: merge({ children: pending, alignment: alignmentOf(container), spacing: { after: 160 } }, options) });
      pending = [];
    };
    for (const node of container.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.data.trim()) pending.push(...await this.runs(node, chars));
        continue;
      }
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const tag = node.localName;
      const classes = node.classList;
      if (classes.contains('footnotes') || classes.contains('footnotes-sep')) continue;
      if (/^h[1-6]$/.test(tag)) {
        flush();
        blocks.push(await this.paragraph(node, merge({ heading: HEADINGS[Number(tag[1]) - 1], keepNext: true }, options), chars));
      } else if (tag === 'p') {
        flush();
        blocks.push(await this.paragraph(node, options, chars));
      } else if (tag === 'pre') {
        flush();
        blocks.push(this.code(node, options));
      } else if (tag === 'ul' || tag === 'ol') {
        flush();
        blocks.push(...await this.list(node, options, chars));
      } else if (tag === 'table') {
        flush();
        const table = await this.table(node);
        if (table) blocks.push({ table });
        blocks.push({ paragraph: { children: [], spacing: { after: 100 } } });
      } else if (tag === 'blockquote') {
        flush();
        const left = ((options.indent && options.indent.left) || 0) + 360;
        const border = { left: { style: BorderStyle.SINGLE, color: 'B5CABA', size: 16, space: 8 } };
        blocks.push(...await this.blocks(node, merge(options, { indent: { left }, border }), chars));
      } else if (tag === 'hr') {
        flush();
        blocks.push({ paragraph: merge(options, { children: [], border: { bottom: { style: BorderStyle.SINGLE, color: 'D6E0D4', size: 6 } }, spacing: { after: 160 } }) });
      } else if (tag === 'tessuro-piece' && this.callbacks.piece) {
        flush();
        blocks.push(...await this.callbacks.piece(node, () => this.blocks(node, options, chars)));
      } else if (CONTAINERS.has(tag) || classes.contains('math-display')) {
        flush();
        blocks.push(...await this.blocks(node, options, chars));
      } else {
        pending.push(...await this.runs(node, chars));
      }
    }
    flush();
    return blocks;
  }

  async paragraph(element, options, chars) {
    let children = [];
    for (const child of element.childNodes) children.push(...await this.runs(child, chars));
    if (element.id) children = [new Bookmark({ id: element.id, children })];
    return { paragraph: merge({ children, alignment: alignmentOf(element), spacing: { after: 160 } }, options) };
  }

  code(element, options) {
    const lines = element.textContent.replace(/\n$/, '').split('\n');
    const children = [];
    lines.forEach((line, i) => {
      if (i) children.push(new TextRun({ break: 1 }));
      children.push(new TextRun({ text: line, font: 'Consolas', size: 19 }));
    });
    return { paragraph: merge({ children, shading: shading('F3F5F1'), spacing: { before: 120, after: 180 } }, options) };
  }

  async list(element, options, chars) {
    const reference = 'list-' + (this.numbering.length + 1);
    const ordered = element.localName === 'ol';
    const start = Number.parseInt(element.getAttribute('start') || '1', 10);
    this.numbering.push({
      reference,
      levels: [{
        level: 0,
        format: ordered ? LevelFormat.DECIMAL : LevelFormat.BULLET,
        text: ordered ? '%1.' : '•',
        start: ordered && Number.isFinite(start) ? start : 1,
        alignment: AlignmentType.START,
        style: { paragraph: { indent: { left: 720, right: 0, hanging: 300 } } },
      }],
    });
    const left = ((options.indent && options.indent.left) || 0) + 720;
    const blocks = [];
    for (const item of element.children) {
      if (item.localName !== 'li') continue;
      const itemBlocks = await this.blocks(item, merge(options, { indent: { left } }), chars);
      if (!itemBlocks.length) itemBlocks.push({ paragraph: merge(options, { children: [], indent: { left } }) });
      if (!item.classList.contains('task-list-item')) {
        const first = itemBlocks.find((block) => block.paragraph);
        if (first) first.paragraph.numbering = { reference, level: 0 };
      }
      blocks.push(...itemBlocks);
    }
    return blocks;
  }

  async table(element) {
    const rows = [];
    for (const group of [element, ...element.querySelectorAll(':scope > thead, :scope > tbody, :scope > tfoot')]) {
      for (const tr of group.children) {
        if (tr.localName !== 'tr') continue;
        const cells = [];
        for (const cell of tr.children) {
          if (cell.localName !== 'td' && cell.localName !== 'th') continue;
          const header = cell.localName === 'th';
          const blocks = await this.blocks(cell, {}, header ? { bold: true } : {});
          if (!blocks.length || !blocks[blocks.length - 1].paragraph) blocks.push({ paragraph: { children: [] } });
          cells.push(new TableCell({
            children: build(blocks),
            columnSpan: Number(cell.getAttribute('colspan')) || 1,
            rowSpan: Number(cell.getAttribute('rowspan')) || 1,
            shading: header ? shading('EDF3E9') : undefined,
            margins: { top: 80, bottom: 80, left: 100, right: 100 },
          }));
        }
        if (cells.length) rows.push({ tr, cells });
      }
    }
    rows.sort((a, b) => (a.tr.compareDocumentPosition(b.tr) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
    if (!rows.length) return null;
    return new Table({
      width: { size: 100, type: WidthType.PERCENTAGE },
      rows: rows.map(({ tr, cells }) => new TableRow({ children: cells, tableHeader: tr.parentElement.localName === 'thead' })),
    });
  }

  async runs(node, chars) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.data.replace(/\s+/g, ' ');
      return text ? [new TextRun({ ...chars, text })] : [];
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return [];
    const element = node;
    const tag = element.localName;
    const classes = element.classList;
    if (classes.contains('footnote-backref') || classes.contains('footnotes-sep')) return [];
    if (tag === 'svg' || tag === 'img') return [await this.picture(element)];
    if (tag === 'br') return [new TextRun({ ...chars, break: 1 })];
    if (tag === 'input') return [new TextRun({ ...chars, text: element.checked || element.hasAttribute('checked') ? '☑ ' : '☐ ' })];
    if (classes.contains('footnote-ref')) {
      const href = element.querySelector('a')?.getAttribute('href') || '';
      const number = href.startsWith('#') ? this.footnoteNumbers.get(decodeId(href.slice(1))) : undefined;
      return number ? [new FootnoteReferenceRun(number)] : [];
    }
    const link = tag === 'a' ? this.link(element) : null;
    const inner = { ...chars };
    if (link) inner.style = 'Hyperlink';
    if (tag === 'strong' || tag === 'b') inner.bold = true;
    else if (tag === 'em' || tag === 'i') inner.italics = true;
    else if (tag === 's' || tag === 'del' || tag === 'strike') inner.strike = true;
    else if (tag === 'u') inner.underline = {};
    else if (tag === 'sup') inner.superScript = true;
    else if (tag === 'sub') inner.subScript = true;
    else if (tag === 'code') Object.assign(inner, { font: 'Consolas', shading: shading('F3F5F1'), size: 20 });
    if (element.style && element.style.color) inner.color = hexColour(element) ?? inner.color;

    const children = [];
    for (const child of element.childNodes) children.push(...await this.runs(child, inner));
    if (link?.anchor !== undefined) return [new InternalHyperlink({ anchor: link.anchor, children })];
    if (link) return [new ExternalHyperlink({ link: link.address, children })];
    return children;
  }

  // Where a link goes in the file: { anchor } inside it, { address } outside, or null for none.
  link(element) {
    const href = element.getAttribute('href') || '';
    if (href.startsWith('#')) return { anchor: decodeId(href.slice(1)) };
    const address = href && (this.callbacks.link ? this.callbacks.link(element.href) : element.href);
    return address ? { address } : null;
  }

  async picture(element) {
    const isSvg = element.localName === 'svg';
    let source;
    let svgText;
    let width;
    let height;
    if (isSvg) {
      const normal = this.callbacks.normalizedSvg(element);
      svgText = new TextEncoder().encode(normal.xml);
      source = 'data:image/svg+xml;base64,' + base64(svgText);
      ({ width, height } = normal);
    } else {
      source = await this.callbacks.imageData(element);
      // A picture that cannot be included leaves its alt text.
      if (!source) return new TextRun({ text: element.getAttribute('alt') || '' });
      const box = element.getBoundingClientRect();
      width = box.width > 0 ? box.width : element.naturalWidth;
      height = box.height > 0 ? box.height : element.naturalHeight;
    }
    if (!(width > 0) || !(height > 0)) throw new Error('La imagen no tiene un tamaño válido.');
    const scale = Math.min(1, 600 / width, 850 / height);
    const transformation = {
      width: Math.max(1, Math.round(width * scale)),
      height: Math.max(1, Math.round(height * scale)),
    };
    const png = await rasterise(source, Math.ceil(width * scale * 2), Math.ceil(height * scale * 2));
    const formula = element.closest('[data-tex]');
    const altText = {
      title: (formula && formula.getAttribute('data-tex')) || element.getAttribute('alt') || 'Imagen',
      description: 'Imagen del documento',
      name: 'Imagen',
    };
    if (isSvg) return new ImageRun({ type: 'svg', data: svgText, transformation, fallback: { type: 'png', data: png }, altText });
    return new ImageRun({ type: 'png', data: png, transformation, altText });
  }
}

function decodeId(text) {
  try { return decodeURIComponent(text); } catch { return text; }
}

function build(blocks) {
  return blocks.map((block) => block.table || new Paragraph(block.paragraph));
}

// callbacks: imageData(img), normalizedSvg(svg); link(href) when given, the address a link's
// resolved href gets in the file (null: none, its text stays); piece(element, convert) when
// given, which runs convert() (the blocks of one piece of a long document) with the piece built.
export async function word(root, title, callbacks) {
  const converter = new Converter(callbacks);
  const items = [...root.querySelectorAll('.footnote-item')];
  items.forEach((item, i) => converter.footnoteNumbers.set(item.id, i + 1));

  const body = await converter.blocks(root, {}, {});
  if (!body.length) body.push({ paragraph: { children: [] } });
  const footnotes = {};
  for (const [i, item] of items.entries()) {
    footnotes[i + 1] = { children: build(await converter.blocks(item, {}, {})) };
  }

  const document = new Document({
    title,
    creator: 'Tessuro',
    description: 'Exportado desde Markdown con Tessuro',
    styles: {
      default: {
        document: {
          run: { font: 'Calibri', size: 22, color: '243B30' },
          // "auto": 280 is 1.17 lines, and a line holding a taller formula or diagram grows
          // with it (without the rule LibreOffice reads an exact height and clips them).
          paragraph: { spacing: { line: 280, lineRule: LineRuleType.AUTO } },
        },
        hyperlink: { run: { color: '176D91', underline: { type: UnderlineType.SINGLE } } },
      },
    },
    numbering: { config: converter.numbering },
    footnotes,
    sections: [{
      properties: { page: { margin: { top: 1020, right: 1020, bottom: 1020, left: 1020 } } },
      children: build(body),
    }],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}

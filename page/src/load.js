// One load: Markdown to sanitised HTML, heading ids, formulas and diagrams, then "rendered".
import { post, errorText } from './bridge.js';
import { Kind } from './protocol.js';
import { sanitize } from './sanitize.js';

export const state = {
  current: { title: 'Documento', source: '', generation: 0 },
  lists: { formulas: [], diagrams: [] },
};

const scriptUrl = document.currentScript ? document.currentScript.src : location.href;
const modules = {};
// Loaded once for the life of the page, always from next to this script (the app host).
export function importModule(name) {
  if (!modules[name]) {
    const promise = import(new URL(name, scriptUrl).href);
    modules[name] = promise;
    promise.catch(() => { if (modules[name] === promise) delete modules[name]; });
  }
  return modules[name];
}

export function headingId(text) {
  const id = text.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
  return id || 'titulo';
}

function assignHeadingIds(content) {
  const used = new Set();
  const headings = [];
  for (const element of content.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    const candidate = element.id || headingId(element.textContent);
    let id = candidate;
    for (let n = 1; used.has(id); n++) id = `${candidate}-${n}`;
    used.add(id);
    element.id = id;
    headings.push({ id, title: element.textContent, level: Number(element.tagName[1]) });
  }
  return headings;
}

function showError(element, source, error) {
  element.className = 'render-error';
  element.textContent = `${source}\n${errorText(error)}`;
}

async function typesetFormulas(content, math, errors) {
  const { render, reset } = await math;
  reset();
  for (const element of content.querySelectorAll('[data-formula]')) {
    const entry = state.lists.formulas[Number(element.dataset.formula)];
    if (!entry) continue;
    try {
      element.innerHTML = render(entry.source, entry.display);
      element.setAttribute('data-tex', entry.source);
      element.removeAttribute('data-formula');
    } catch (error) {
      errors.push('Fórmula: ' + errorText(error));
      showError(element, entry.source, error);
    }
  }
}

async function drawDiagrams(content, diagram, generation, errors) {
  const mermaid = (await diagram).default;
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: 'strict',
    theme: 'neutral',
    flowchart: { htmlLabels: false },
    htmlLabels: false,
    suppressErrorRendering: true,
    // Settings a diagram's own directives may not change (they would let it bring markup in).
    secure: ['secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'suppressErrorRendering', 'maxEdges',
      'htmlLabels', 'dompurifyConfig', 'themeCSS', 'fontFamily', 'altFontFamily'],
  });
  let n = 0;
  for (const element of content.querySelectorAll('[data-diagram]')) {
    const source = state.lists.diagrams[Number(element.dataset.diagram)] ?? '';
    const id = `diagram-${generation}-${n++}`;
    try {
      const { svg } = await mermaid.render(id, source);
      element.innerHTML = svg;
      element.removeAttribute('data-diagram');
    } catch (error) {
      errors.push('Diagrama: ' + errorText(error));
      showError(element, source, error);
    } finally {
      // A failed render can leave its scratch element behind in the body.
      document.getElementById('d' + id)?.remove();
    }
  }
}

function ensureBase() {
  let base = document.head.querySelector('base');
  if (!base) {
    base = document.createElement('base');
    document.head.prepend(base);
  }
  return base;
}

export async function renderLoad(message, markdown) {
  const scroll = message.preserve === true ? window.scrollY : 0;
  state.current = message;
  document.title = message.title || 'Documento';
  state.lists.formulas.length = 0;
  state.lists.diagrams.length = 0;
  const started = performance.now();

  ensureBase().href = typeof message.base === 'string' ? message.base : location.href;

  const content = document.getElementById('content');
  const source = typeof message.source === 'string' ? message.source : '';
  content.replaceChildren(sanitize(markdown.render(source)));

  const math = state.lists.formulas.length ? importModule('math.js') : null;
  const diagram = state.lists.diagrams.length ? importModule('diagram.js') : null;
  // A module that fails to load is reported by the step that needs it.
  math?.catch(() => {});
  diagram?.catch(() => {});

  const headings = assignHeadingIds(content);
  const errors = [];
  if (math) await typesetFormulas(content, math, errors);
  if (diagram) await drawDiagrams(content, diagram, message.generation, errors);

  window.scrollTo(0, scroll);
  const record = {
    type: Kind.Rendered,
    generation: message.generation,
    headings,
    errors,
    milliseconds: performance.now() - started,
    math: content.querySelectorAll('[data-tex]').length,
    diagrams: content.querySelectorAll('.diagram svg').length,
  };
  post(record);
  return record;
}

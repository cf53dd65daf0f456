// Formulas and diagrams of a load, typeset once its text is in the page: formulas and then
// diagrams near the screen first, then the other diagrams and formulas, in document order.
// Long runs give the page back between slices, so scrolling, keys and search stay live; when
// the reader has moved the view meanwhile, what is on screen then goes before the rest.
import { errorText } from './bridge.js';
import { nextTask, SLICE } from './tasks.js';

function showError(element, source, error) {
  element.className = 'render-error';
  element.textContent = `${source}\n${errorText(error)}`;
}

// elements split into those on screen and the rest, each in document order. Only the
// top-level blocks are measured: measuring an element inside a block that is not laid out yet
// (content-visibility) would lay it out.
function byScreen(content, elements) {
  const height = window.innerHeight;
  const onScreen = new Map();
  const near = [];
  const later = [];
  for (const element of elements) {
    let block = element;
    while (block.parentElement && block.parentElement !== content) block = block.parentElement;
    let visible = onScreen.get(block);
    if (visible === undefined) {
      const box = block.getBoundingClientRect();
      visible = box.bottom >= 0 && box.top <= height;
      onScreen.set(block, visible);
    }
    (visible ? near : later).push(element);
  }
  return { near, later };
}

const PLACEHOLDERS = '[data-formula], [data-diagram]';

// Whether a formula or a diagram in a block on screen is still waiting to be typeset.
export function placeholdersOnScreen(content) {
  const height = window.innerHeight;
  for (const block of content.children) {
    const box = block.getBoundingClientRect();
    if (box.top > height) break;
    if (box.bottom >= 0 && (block.matches(PLACEHOLDERS) || block.querySelector(PLACEHOLDERS))) return true;
  }
  return false;
}

// Placeholders already filled (or failed), whichever list they came in.
let done = new WeakSet();

// between: called at each pause, may typeset what the reader has brought on screen.
async function typesetFormulas(elements, render, formulas, failed, between = null) {
  let slice = performance.now();
  for (const element of elements) {
    const entry = formulas[Number(element.dataset.formula)];
    if (!entry || done.has(element)) continue;
    done.add(element);
    try {
      element.innerHTML = render(entry.source, entry.display);
      element.setAttribute('data-tex', entry.source);
      element.removeAttribute('data-formula');
    } catch (error) {
      failed.push([Number(element.dataset.formula), 'Fórmula: ' + errorText(error)]);
      showError(element, entry.source, error);
    }
    if (performance.now() - slice > SLICE) {
      await nextTask();
      await between?.();
      slice = performance.now();
    }
  }
}

function prepareMermaid(mermaid) {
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
  return mermaid;
}

// One diagram per task: a diagram cannot be drawn in slices, but the page answers between two.
async function drawDiagrams(elements, mermaid, diagrams, newId, failed, between = null) {
  for (const element of elements) {
    await between?.();
    if (done.has(element)) continue;
    done.add(element);
    const index = Number(element.dataset.diagram);
    const source = diagrams[index] ?? '';
    const id = newId();
    try {
      const { svg } = await mermaid.render(id, source);
      element.innerHTML = svg;
      element.removeAttribute('data-diagram');
    } catch (error) {
      failed.push([index, 'Diagrama: ' + errorText(error)]);
      showError(element, source, error);
    } finally {
      // A failed render can leave its scratch element behind in the body.
      document.getElementById('d' + id)?.remove();
    }
    await nextTask();
  }
}

// lists: the load's { formulas, diagrams }; math and diagram: the modules' promises, or null
// when the document has none; onScreenDone: called once those on screen are typeset. Returns
// the errors, formulas' then diagrams', each in document order.
export async function typeset(content, lists, math, diagram, generation, onScreenDone = null) {
  const formulas = byScreen(content, content.querySelectorAll('[data-formula]'));
  const diagrams = byScreen(content, content.querySelectorAll('[data-diagram]'));
  let seenAt = window.scrollY;  // where the view stood when what is near was measured
  done = new WeakSet();
  const failedFormulas = [];  // [index, text]
  const failedDiagrams = [];
  let n = 0;
  const newId = () => `diagram-${generation}-${n++}`;

  let render = null;
  if (math) {
    const module = await math;
    module.reset();
    render = module.render;
    await typesetFormulas(formulas.near, render, lists.formulas, failedFormulas);
  }
  const mermaid = diagram ? prepareMermaid((await diagram).default) : null;
  if (mermaid) await drawDiagrams(diagrams.near, mermaid, lists.diagrams, newId, failedDiagrams);
  onScreenDone?.();

  // Whatever has come on screen since the last look: its formulas, then its diagrams.
  const onScreenNow = async () => {
    if (window.scrollY === seenAt) return;
    seenAt = window.scrollY;
    if (render) await typesetFormulas(byScreen(content, content.querySelectorAll('[data-formula]')).near, render, lists.formulas, failedFormulas);
    if (mermaid) await drawDiagrams(byScreen(content, content.querySelectorAll('[data-diagram]')).near, mermaid, lists.diagrams, newId, failedDiagrams);
  };
  // Diagrams before the formulas off screen: drawing one lays out and styles the whole page
  // again, which costs several times more once a thousand formulas are in it.
  if (mermaid) await drawDiagrams(diagrams.later, mermaid, lists.diagrams, newId, failedDiagrams, onScreenNow);
  if (render) await typesetFormulas(formulas.later, render, lists.formulas, failedFormulas, onScreenNow);

  const inOrder = (failed) => failed.sort((a, b) => a[0] - b[0]).map(([, text]) => text);
  return inOrder(failedFormulas).concat(inOrder(failedDiagrams));
}

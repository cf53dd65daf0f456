// Formula typesetting: MathJax 3, TeX input with every package, SVG output whose
// glyphs are inline paths (no font cache), so each formula's SVG stands alone.
import { mathjax } from 'mathjax-full/js/mathjax.js';
import { TeX } from 'mathjax-full/js/input/tex.js';
import { SVG } from 'mathjax-full/js/output/svg.js';
import { browserAdaptor } from 'mathjax-full/js/adaptors/browserAdaptor.js';
import { RegisterHTMLHandler } from 'mathjax-full/js/handlers/html.js';
import { SafeHandler } from 'mathjax-full/js/ui/safe/SafeHandler.js';
import { AllPackages } from 'mathjax-full/js/input/tex/AllPackages.js';
import { texErrorText } from './tex-errors.js';

const adaptor = browserAdaptor();
// The safe filter drops javascript: links, styles and ids that \href, \style and \cssId could bring in.
SafeHandler(RegisterHTMLHandler(adaptor));

const tex = new TeX({
  packages: AllPackages,
  formatError(jax, error) {
    throw new Error(texErrorText(error));
  },
});
const svg = new SVG({ fontCache: 'none' });
const html = mathjax.document(document, { InputJax: tex, OutputJax: svg });

document.head.appendChild(svg.styleSheet(html));

export function render(source, display) {
  const node = html.convert(source, { display });
  return adaptor.outerHTML(node);
}

export function reset() {
  tex.reset(0);
}

// DOMPurify set up for rendered Markdown: HTML, SVG and MathML, no active content,
// and checkboxes as the only form controls, always disabled.
import DOMPurify from 'dompurify';

// The library's own instance (made for this window when the module is evaluated): a second
// one would cost the page's start as much again.
const purifier = DOMPurify;
purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.nodeName !== 'INPUT') return;
  if ((node.getAttribute('type') || '').toLowerCase() !== 'checkbox') {
    node.remove();
  } else {
    node.setAttribute('disabled', '');
  }
});

// Exported for the check that the converter keeps the same raw HTML (md/html_allowlist.json).
export const options = {
  USE_PROFILES: { html: true, svg: true, svgFilters: true, mathMl: true },
  ADD_ATTR: ['target', 'align', 'checked', 'disabled'],
  FORBID_TAGS: ['style', 'iframe', 'object', 'embed', 'form'],
  FORBID_ATTR: ['srcset'],
  RETURN_DOM_FRAGMENT: true,
};

export function sanitize(html) {
  return purifier.sanitize(html, options);
}

// The same, as the body of the sanitiser's own inert document: for markup that is read and
// kept as text rather than shown at once (nothing in it loads or runs).
const bodyOptions = { ...options, RETURN_DOM_FRAGMENT: false, RETURN_DOM: true };
export function sanitizedBody(html) {
  return purifier.sanitize(html, bodyOptions);
}

// MathJax's TeX errors in the reader's language: the common ones by their identifier, with
// the argument MathJax put into its English text; any other keeps MathJax's text.
const TEXTS = {
  MissingCloseBrace: ['Missing close brace', () => 'Falta una llave de cierre'],
  ExtraOpenMissingClose: ['Extra open brace or missing close brace', () => 'Sobra una llave de apertura o falta una de cierre'],
  ExtraCloseMissingOpen: ['Extra close brace or missing open brace', () => 'Sobra una llave de cierre o falta una de apertura'],
  UndefinedControlSequence: ['Undefined control sequence %1', (name) => `Orden desconocida ${name}`],
  UnknownEnv: ['Unknown environment %1', (name) => `Entorno desconocido "${name.replace(/^['"]|['"]$/g, '')}"`],
  MissingArgFor: ['Missing argument for %1', (name) => `Falta el argumento de ${name}`],
  DoubleExponent: ['Double exponent: use braces to clarify', () => 'Exponente doble: usa llaves para aclararlo'],
  DoubleSubscripts: ['Double subscripts: use braces to clarify', () => 'Subíndice doble: usa llaves para aclararlo'],
  Misplaced: ['Misplaced %1', (name) => `${name} fuera de lugar`],
  MissingLeftExtraRight: ['Missing \\left or extra \\right', () => 'Falta \\left o sobra \\right'],
};

function argumentOf(template, message) {
  const [before, after = ''] = template.split('%1');
  if (!message.startsWith(before) || !message.endsWith(after)) return '';
  return message.slice(before.length, message.length - after.length);
}

export function texErrorText(error) {
  const message = error && typeof error.message === 'string' ? error.message : String(error);
  const entry = error && Object.hasOwn(TEXTS, error.id) ? TEXTS[error.id] : null;
  if (!entry) return 'Fórmula no válida: ' + message;
  const [template, text] = entry;
  return text(argumentOf(template, message));
}

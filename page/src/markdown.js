// The configured Markdown renderer. Formulas and diagrams become empty placeholders
// whose index points into the lists of the current load; they are typeset after sanitising.
// Code colouring and emoji data are modules of their own, loaded by the first document that
// needs them (see prepareSource and prepareTokens): most documents never pay for them.
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { bare as emoji } from 'markdown-it-emoji';
import shortcuts from 'markdown-it-emoji/lib/data/shortcuts.mjs';
import { mathInline, mathBlock } from './math-rules.js';
import { rawHtml } from './raw-html.js';
import { autolinks } from './autolinks.js';
import { tildeRuns } from './tildes.js';
import { longParagraphs } from './long-paragraphs.js';

export function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[ch]);
}

// Set once the colouring module has arrived: { prepare, known, ready, highlight } (highlight.js).
let highlighter = null;

// Languages of the current load whose grammars may still be on their way (see prepareTokens).
const colouring = new Set();

// Code in a language that is still being loaded is rendered plain, its <pre> marked with an
// attribute whose value nobody else can write (the token's place in lists.later after a value
// drawn for this page), and coloured later by colourLater.
const LATER = 'data-colour-later';
const LATER_PREFIX = `${crypto.getRandomValues(new Uint32Array(2)).join('')}-`;

function waitsForColours(language) {
  if (!colouring.has(language)) return false;
  return !highlighter || (highlighter.known(language) && !highlighter.ready(language));
}

function highlight(code, language) {
  const html = language && highlighter ? highlighter.highlight(code, language) : null;
  return html ?? escapeHtml(code);
}

// Languages the renderer keeps for itself; every other fence language asks for colouring.
const OWN_FENCES = new Set(['math', 'latex', 'tex', 'mermaid']);

function fenceLanguage(info) {
  return info.trim().split(/\s/)[0];
}

// A superset of what the emoji rule replaces: ":name:" or one of the emoticons.
const quote = (text) => text.replace(/[.?*+^$[\]\\(){}|-]/g, '\\$&');
const EMOJI_CANDIDATE = new RegExp([':[\\w+-]+:', ...Object.values(shortcuts).flat().map(quote)].join('|'));

// lists: { formulas: [{source, display}], diagrams: [source], later: [fence token] }, emptied by
// each load.
export function createMarkdown(lists) {
  const md = new MarkdownIt('default', { html: true, linkify: true, typographer: false, highlight });
  md.use(footnote).use(taskLists).use(rawHtml).use(tildeRuns).use(longParagraphs);
  // Addresses in the text are found by GFM's rules rather than linkify-it's, which takes any
  // name ending in a country's domain for a web address ("README.md").
  md.linkify = autolinks;

  md.inline.ruler.before('escape', 'math_inline', mathInline);
  md.block.ruler.before('fence', 'math_block', mathBlock);

  const formula = (source, display) => {
    lists.formulas.push({ source, display });
    const kind = display ? 'math-display' : 'math-inline';
    return `<span class="${kind}" data-formula="${lists.formulas.length - 1}"></span>`;
  };
  md.renderer.rules.math_inline = (tokens, idx) => formula(tokens[idx].content, tokens[idx].meta.display);
  md.renderer.rules.math_block = (tokens, idx) => formula(tokens[idx].content, true) + '\n';

  const defaultFence = md.renderer.rules.fence;
  md.renderer.rules.fence = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const language = fenceLanguage(token.info);
    if (language === 'math' || language === 'latex' || language === 'tex') {
      return formula(token.content, true) + '\n';
    }
    if (language === 'mermaid') {
      lists.diagrams.push(token.content);
      return `<div class="diagram" data-diagram="${lists.diagrams.length - 1}"></div>\n`;
    }
    const html = defaultFence(tokens, idx, options, env, self);
    if (!language || !waitsForColours(language) || !html.startsWith('<pre>')) return html;
    lists.later.push(token);
    return `<pre ${LATER}="${LATER_PREFIX}${lists.later.length - 1}">${html.slice('<pre>'.length)}`;
  };
  return md;
}

// The emoji rule tests each text token against a pattern of every emoji name, which takes long
// on long text. It is given only the blocks with a candidate in a text token outside an
// autolink (the tokens it looks at, walked as it walks them); the others it would leave as
// they are. Its tokens are changed in place, so the blocks it gets are the document's own.
function onlyWhereCandidates(rule) {
  return (state) => {
    const blocks = state.tokens.filter((block) => {
      if (block.type !== 'inline') return false;
      let autolink = 0;
      for (let i = block.children.length - 1; i >= 0; i--) {
        const token = block.children[i];
        if ((token.type === 'link_open' || token.type === 'link_close') && token.info === 'auto') autolink -= token.nesting;
        if (token.type === 'text' && autolink === 0 && EMOJI_CANDIDATE.test(token.content)) return true;
      }
      return false;
    });
    if (blocks.length) rule({ tokens: blocks, Token: state.Token });
  };
}

// Before parsing source: loads the emoji data when the text may hold an emoji. The rule is
// added once and stays; text without candidates renders the same with or without it.
let emojiReady = null;
export async function prepareSource(md, source, importModule) {
  if (emojiReady || !EMOJI_CANDIDATE.test(source)) return emojiReady;
  emojiReady = importModule('emoji.js').then(({ defs }) => {
    md.use(emoji, { defs, shortcuts });
    const rule = md.core.ruler.__rules__.find((r) => r.name === 'emoji');
    md.core.ruler.at('emoji', onlyWhereCandidates(rule.fn));
  });
  // Without the data the text stays as written; the next document tries again.
  return emojiReady.catch(() => { emojiReady = null; });
}

// The same for an opening shown until the whole document's rendering replaces it: the ":/" of a
// web address ("https://") is no reason for it to wait for the data.
export function prepareOpening(md, source, importModule) {
  return prepareSource(md, source.replace(/(?<=[\p{L}\p{N}]):(?=\/\/)/gu, ' '), importModule);
}

// A fence with a language of its own (not one the renderer keeps for itself): the text may
// need the colouring module. prefetch starts loading it, so that it arrives while the text is
// parsed; prepareTokens decides.
const FENCE_WITH_LANGUAGE = /^ {0,3}(?:`{3,}|~{3,})[ \t]*(?!(?:math|latex|tex|mermaid)(?:\s|$))[^\s`]/m;
export function prefetch(source, importModule) {
  if (FENCE_WITH_LANGUAGE.test(source)) importModule('highlight.js').catch(() => {});
}

// After parsing: loads the colouring module and the grammars of the fences' languages. Code
// rendered meanwhile stays plain, marked for colourLater; the promise resolves once the
// grammars have arrived (or failed to: the code then stays plain, as for an unknown language).
let round = 0;
export function prepareTokens(tokens, importModule) {
  const mine = ++round;
  colouring.clear();
  for (const token of tokens) {
    if (token?.type !== 'fence') continue;
    const language = fenceLanguage(token.info);
    if (language && !OWN_FENCES.has(language)) colouring.add(language);
  }
  if (!colouring.size) return Promise.resolve();
  const languages = [...colouring];
  return importModule('highlight.js')
    .then((module) => {
      highlighter = module;
      return module.prepare(languages);
    })
    .catch(() => {})
    .finally(() => { if (round === mine) colouring.clear(); });
}

// Replaces the marked plain code under root with its rendering now that its grammar is there
// (the same HTML a render with the grammar at hand gives, through render: tokens -> sanitised
// fragment). Marks that are not the page's own are left as the document wrote them.
export function colourLater(root, later, render) {
  for (const element of root.querySelectorAll(`pre[${LATER}]`)) {
    const value = element.getAttribute(LATER);
    if (!value.startsWith(LATER_PREFIX)) continue;
    const token = later[Number(value.slice(LATER_PREFIX.length))];
    const pre = token && render([token]).querySelector('pre');
    if (pre) element.replaceWith(pre);
    else element.removeAttribute(LATER);
  }
}

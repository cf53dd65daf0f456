// The configured Markdown renderer. Formulas and diagrams become empty placeholders
// whose index points into the lists of the current load; they are typeset after sanitising.
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { full as emoji } from 'markdown-it-emoji';
import hljs from 'highlight.js';
import { mathInline, mathBlock } from './math-rules.js';
import { dropRawStyle } from './raw-style.js';

export function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[ch]);
}

function highlight(code, language) {
  if (language && hljs.getLanguage(language)) {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  }
  return escapeHtml(code);
}

// lists: { formulas: [{source, display}], diagrams: [source] }, emptied by each load.
export function createMarkdown(lists) {
  const md = new MarkdownIt('default', { html: true, linkify: true, typographer: false, highlight });
  md.use(footnote).use(taskLists).use(emoji).use(dropRawStyle);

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
    const language = token.info.trim().split(/\s/)[0];
    if (language === 'math' || language === 'latex' || language === 'tex') {
      return formula(token.content, true) + '\n';
    }
    if (language === 'mermaid') {
      lists.diagrams.push(token.content);
      return `<div class="diagram" data-diagram="${lists.diagrams.length - 1}"></div>\n`;
    }
    return defaultFence(tokens, idx, options, env, self);
  };
  return md;
}

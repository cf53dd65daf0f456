// GFM's extended autolinks, as the link finder markdown-it's linkify rules ask (the interface of
// linkify-it: pretest, test, match, matchAtStart): "www." with a domain, http, https and ftp
// addresses, e-mail addresses, and "mailto:" and "xmpp:" addresses. A bare name with a dot
// ("README.md", "setup.py") is no address.

// The patterns are sticky and read from a position: the inline rule hands over the rest of the
// whole text, which must not be copied for each address.
// Letters and digits of any script, "-" and "_": what a domain's segments are made of.
const HOST = /[\p{L}\p{N}_-]+(?:\.[\p{L}\p{N}_-]+)*/uy;
const SCHEME = /(?:https?|ftp):\/\//iy;
const PATH = /[^\s<]*/y;
const MAIL_DOMAIN = /[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+/y;
const XMPP_RESOURCE = /\/[A-Za-z0-9@.]+/y;

function stickyAt(pattern, text, index) {
  pattern.lastIndex = index;
  return pattern.exec(text)?.[0];
}
const TRAILING = '?!.,:*_~\'"';

// A domain at index: its length, or 0. www domains need a dot and no "_" in their last two
// segments; after a scheme one segment will do ("localhost").
function domainLength(text, index, needsDot) {
  const domain = stickyAt(HOST, text, index);
  if (!domain) return 0;
  const segments = domain.split('.');
  if (needsDot && segments.length < 2) return 0;
  if (segments.slice(-2).some((segment) => segment.includes('_'))) return 0;
  return domain.length;
}

// Where a link found in text from start to end really ends: not at trailing punctuation, an
// unmatched ")" or what looks like an entity ("&amp;"), and never past a "<".
function linkEnd(text, start, end) {
  while (end > start) {
    const last = text[end - 1];
    if (TRAILING.includes(last)) {
      end--;
    } else if (last === ';') {
      const entity = /&[A-Za-z0-9]+;$/.exec(text.slice(start, end));
      end = entity ? end - entity[0].length : end - 1;
    } else if (last === ')') {
      const link = text.slice(start, end);
      if (link.split(')').length <= link.split('(').length) break;
      end--;
    } else {
      break;
    }
  }
  return end;
}

// The end of the address path after a domain: up to white space or "<".
function pathEnd(text, from) {
  return from + stickyAt(PATH, text, from).length;
}

const result = (schema, index, lastIndex, text, url) => ({ schema, index, lastIndex, raw: text, text, url });

// A www or scheme address starting at index, or null.
function webAt(text, index) {
  SCHEME.lastIndex = index;
  const scheme = SCHEME.exec(text)?.[0];
  const www = !scheme && text.slice(index, index + 4).toLowerCase() === 'www.';
  if (!scheme && !www) return null;
  const from = index + (scheme ? scheme.length : 0);
  const domain = domainLength(text, from, !scheme);
  if (!domain) return null;
  const end = linkEnd(text, index, pathEnd(text, from + domain));
  if (end <= from + (www ? 4 : 0)) return null;
  const link = text.slice(index, end);
  return scheme ? result(scheme.slice(0, -2).toLowerCase(), index, end, link, link) : result('', index, end, link, 'http://' + link);
}

// An e-mail address, bare or after "mailto:" or "xmpp:", around the "@" at at, or null.
function mailAt(text, at) {
  let start = at;
  while (start > 0 && /[A-Za-z0-9.+_-]/.test(text[start - 1])) start--;
  if (start === at) return null;
  const protocol = /(mailto|xmpp):$/i.exec(text.slice(Math.max(0, start - 7), start))?.[1]?.toLowerCase();
  const domain = stickyAt(MAIL_DOMAIN, text, at + 1);
  if (!domain || /[-_]$/.test(domain)) return null;
  let end = at + 1 + domain.length;
  if (protocol === 'xmpp') {
    end += stickyAt(XMPP_RESOURCE, text, end)?.length ?? 0;
  }
  end = linkEnd(text, start, end);
  if (end <= at + 1) return null;
  if (protocol) {
    const link = text.slice(start - protocol.length - 1, end);
    return result(protocol + ':', start - protocol.length - 1, end, link, link);
  }
  const address = text.slice(start, end);
  return result('mailto:', start, end, address, 'mailto:' + address);
}

const CANDIDATE = /www\.|:\/\/|@/i;
// A www address counts after white space, the start of the text or "*", "_", "~", "(";
// a scheme after anything but a letter or digit.
const STARTS = /(?<=^|[\s*_~(])www\.|(?<![A-Za-z0-9])(?:https?|ftp):\/\/|@/gi;

function match(text) {
  const links = [];
  let last = 0;
  for (const found of text.matchAll(STARTS)) {
    if (found.index < last) continue;
    const link = found[0] === '@' ? mailAt(text, found.index) : webAt(text, found.index);
    if (!link || link.index < last) continue;
    links.push(link);
    last = link.lastIndex;
  }
  return links;
}

export const autolinks = {
  pretest: (text) => CANDIDATE.test(text),
  test: (text) => CANDIDATE.test(text) && match(text).length > 0,
  match: (text) => (CANDIDATE.test(text) ? match(text) : []),
  // An address with a scheme at the very start of text (the inline rule's question).
  matchAtStart: (text) => {
    const link = webAt(text, 0);
    return link && link.schema ? link : null;
  },
};

// Where a link of the document points from an exported file. The page resolves a relative link
// against the document host, whose root is the file system's root; an address there means
// nothing outside the window, so the export names the file itself: relative to the exported
// file's folder when the two share a folder below the root, else as an absolute file: address.

const hostOf = (url) => `${url.protocol}//${url.host}`;
const UNRESERVED = /[A-Za-z0-9\-._~]/;

// A path segment as the bytes it names (one character per byte), whatever its escapes.
function bytesOf(segment) {
  return segment.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function encoded(bytes) {
  let out = '';
  for (const ch of bytes) out += UNRESERVED.test(ch) ? ch : '%' + ch.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0');
  return out;
}

function segmentsOf(url) {
  return url.pathname.split('/').slice(1).map(bytesOf);
}

function parsed(address) {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

// href: the link's resolved address; base: the document's base address; target: the exported
// file's address under the document host (may be missing); page: the page's own address.
// Gives the address the export links to, the same href when it is not a file of the document
// host, or null when it names one of the page's own files (nothing to link to).
export function exportedLink(href, base, target, page) {
  const link = parsed(href);
  const documents = parsed(base);
  if (!link || !documents || hostOf(link) !== hostOf(documents)) return href;
  if (hostOf(documents) === hostOf(new URL(page))) return null;
  const path = segmentsOf(link);
  const suffix = link.search + link.hash;
  const exported = target && parsed(target);
  if (exported && hostOf(exported) === hostOf(link)) {
    const folder = segmentsOf(exported).slice(0, -1);
    let shared = 0;
    while (shared < folder.length && shared < path.length - 1 && folder[shared] === path[shared]) shared++;
    if (shared > 0) return ('../'.repeat(folder.length - shared) + path.slice(shared).map(encoded).join('/') || './') + suffix;
  }
  return 'file:///' + path.map(encoded).join('/') + suffix;
}

// The kinds of page message (the member "type"), in both directions, and the shortcuts the
// page passes on to the shell. webhost/page_protocol.h and the shell's action table hold the
// same lists; a test requires them to be equal.

export const Kind = Object.freeze({
  // Shell to page.
  Load: 'load',
  Heading: 'heading',
  Find: 'find',
  Print: 'print',
  Export: 'export',
  Appearance: 'appearance',
  Place: 'place',
  // Page to shell.
  Ready: 'ready',
  Rendered: 'rendered',
  Search: 'search',
  PrintReady: 'print-ready',
  Exported: 'exported',
  Error: 'error',
  Drop: 'drop',
  Key: 'key',
  Link: 'link',
  Position: 'position',
  Shown: 'shown',
});

// Keys (event.key in lower case) that with Ctrl are shortcuts of the shell.
export const FORWARDED_KEYS = Object.freeze(['o', 'f', 'p', '+', '-', '=', '0']);

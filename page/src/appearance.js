// The desktop's light or dark appearance: the style sheet gives the screen a dark palette of
// the same design when the root carries data-theme="dark" (exports and print never do).
export function setAppearance(dark) {
  if (dark) document.documentElement.dataset.theme = 'dark';
  else delete document.documentElement.dataset.theme;
}

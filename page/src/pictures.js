// A picture the page cannot show (missing, refused, a web address the security policy blocks)
// gives way to its alt text, marked so that the exports count it among the pictures left out.
export function showAltTextOfBrokenPictures(root) {
  root.addEventListener('error', (event) => {
    const img = event.target;
    if (!(img instanceof HTMLImageElement) || !img.closest('#content')) return;
    const stand = document.createElement('span');
    stand.className = 'picture-missing';
    stand.dataset.src = img.getAttribute('src') || '';
    stand.textContent = img.getAttribute('alt') || '';
    img.replaceWith(stand);
  }, true);
}

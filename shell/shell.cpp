#include "shell/shell.h"

#include <algorithm>

#include "base/utf.h"
#include "webhost/browser.h"

void setStatus(Shell& shell, const std::string& text) {
  shell.document.statusText = base::sanitizeUtf8(text);
  shell.window->repaintStatus();
}

void setZoom(Shell& shell, int percent) {
  shell.zoomPercent = std::clamp(percent, kMinZoom, kMaxZoom);
  shell.browser->setZoomFactor(shell.zoomPercent / 100.0);
  setStatus(shell, shell.document.statusText);
}

void showFindBar(Shell& shell, bool visible) {
  shell.findBarVisible = visible;
  shell.window->layout();
  if (visible) {
    shell.window->focusFindBox();
  } else {
    shell.browser->focus();
  }
}

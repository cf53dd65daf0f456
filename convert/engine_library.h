// The converter's engines that are loaded only when a document needs them (the PDF layout,
// the picture decoders): shared libraries beside the converter's executable, each with one
// C entry point.
#pragma once

namespace convert {

// The entry point symbol of library (a file name beside this executable), loaded once for the
// whole run. Throws std::runtime_error with a Spanish message naming what is missing.
void* engineEntry(const char* library, const char* symbol);

}  // namespace convert

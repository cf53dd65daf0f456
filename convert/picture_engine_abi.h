// The one entry point of the picture decoder library (gdk-pixbuf, libtiff), with C linkage.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Decodes picture file bytes. Returns 1 with a usable picture: *png and *dib malloc'ed, with
// their sizes, and the size in pixels; 0 when the bytes are no usable picture. The caller
// frees what it gets.
typedef int (*TessuroDecodeImageFunction)(const char* bytes, size_t size, char** png, size_t* pngSize, char** dib,
                                          size_t* dibSize, uint32_t* width, uint32_t* height);

}

inline constexpr const char tessuroPictureLibrary[] = "libtessuro-pictures.so";
inline constexpr const char tessuroPictureSymbol[] = "tessuroDecodeImage";

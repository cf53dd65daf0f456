// The one entry point of the picture decoder library (gdk-pixbuf, libtiff), with C linkage.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Decodes picture file bytes (see md::decodeImage; compact is 0 or 1). Returns 1 with a usable
// picture: *png and *dib malloc'ed (a compact picture has no dib: *dib null, size 0), with their
// sizes, the size in pixels and *jpeg; 0 when the bytes are no usable picture, with
// *refusedPixels set when its size in pixels was the reason. The caller frees what it gets.
typedef int (*TessuroDecodeImageFunction)(const char* bytes, size_t size, int compact, char** png, size_t* pngSize,
                                          char** dib, size_t* dibSize, uint32_t* width, uint32_t* height, int* jpeg,
                                          uint64_t* refusedPixels);

}

inline constexpr const char tessuroPictureLibrary[] = "libtessuro-pictures.so";
inline constexpr const char tessuroPictureSymbol[] = "tessuroDecodePicture";

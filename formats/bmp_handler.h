// The file handler 'WBMP': Windows BMP files of 1, 4, 8 and 24 bits a pixel, plain or
// run-length coded, read into picture items; picture items written with the smallest depth
// their colours allow (1, 4 or 8 bits with a palette of their own colours, else 24 bits). The
// frame writers fill a DibImage of their own in mode 5 and call bmp_write and bmp_rewrite.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "formats/dib_packing.h"

constexpr uint32_t kBmpCapabilities = 0x00710060;

extern const FileHandler kBmpHandler;

int32_t bmp_probe(FileTransfer* transfer);
Status bmp_create(FileTransfer* transfer);
Status bmp_destroy(FileTransfer* transfer);
Status bmp_main(FileTransfer* transfer);
// Writes the picture (the item rendered, or in mode 5 the given pixels) as a BMP file into the
// record's descriptor.
Status bmp_write(DibImage* dib);
// Writes the headers, the palette and the packed data again: 0, or 1008 on a short write.
Status bmp_rewrite(DibImage* dib);
// The vertical pixels per metre that carry a picture's aspect beside 2925 horizontally.
uint32_t bmp_vertical_density(uint32_t aspect, int32_t width, int32_t height);

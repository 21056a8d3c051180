// libjpeg-turbo, the JPEG benchmarks' speed reference: a picture of 0xFFRRGGBB words encoded
// into a file in memory, and a file decoded into such words.
#pragma once
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

struct TurboEncoding {
  int quality = 85;
  bool optimize = true;      // optimised Huffman tables (else the standard ones)
  bool progressive = false;
  bool chroma_rows = true;   // 4:2:0 (else 4:2:2, one chroma row a luma row)
};

inline std::vector<uint8_t> turbo_encode(const uint32_t* pixels, int32_t width, int32_t height,
                                         const TurboEncoding& how) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, how.quality, TRUE);
  c.optimize_coding = how.optimize ? TRUE : FALSE;
  if (!how.chroma_rows) c.comp_info[0].v_samp_factor = 1;
  if (how.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = (JSAMPROW)(pixels + size_t(c.next_scanline) * size_t(width));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  std::free(out);
  return file;
}

// Decodes a file into pixels (width words a row).
inline void turbo_decode(const uint8_t* file, int64_t size, int32_t width, uint32_t* pixels) {
  jpeg_decompress_struct d;
  jpeg_error_mgr errors;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file, (unsigned long)size);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = (JSAMPROW)(pixels + size_t(d.output_scanline) * size_t(width));
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

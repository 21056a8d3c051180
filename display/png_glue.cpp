// libpng and zlib reached through entry tables resolved at run time; png.h and zlib.h give only
// the types.
#include "display/png_glue.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "display/library_loader.h"
#include "foundation/log.h"
#include "image/pixel_aspect.h"

namespace {

// Required libpng entries, in table order.
enum PngEntry {
  // These names are indices into g_png_required, so a new entry needs the same place in both
  // lists, ahead of PNG_REQUIRED_COUNT here and ahead of the null pair there.
  SIG_CMP, CREATE_READ, CREATE_WRITE, CREATE_INFO, READ_INFO, READ_UPDATE_INFO, WRITE_INFO,
  WRITE_ROWS, WRITE_END, SET_IHDR, GET_WIDTH, GET_HEIGHT, GET_COLOR_TYPE,
  GET_BIT_DEPTH, GET_ROWBYTES, SET_READ_FN, SET_WRITE_FN, DESTROY_READ, DESTROY_WRITE,
  GET_IO_PTR, SET_PALETTE_TO_RGB, GET_VALID, SET_TRNS_TO_ALPHA, SET_STRIP_16, SET_SIG_BYTES,
  GET_HEADER_VER, SET_COMPRESSION_LEVEL, SET_LONGJMP_FN, ERROR, READ_ROW, PNG_REQUIRED_COUNT
};
// The jump-buffer hook and the error call are required here: without them a library error
// cannot be turned into a status and libpng would abort the program.
LibraryEntry g_png_required[] = {
    {"png_sig_cmp", nullptr}, {"png_create_read_struct", nullptr},
    {"png_create_write_struct", nullptr}, {"png_create_info_struct", nullptr},
    {"png_read_info", nullptr}, {"png_read_update_info", nullptr},
    {"png_write_info", nullptr}, {"png_write_rows", nullptr},
    {"png_write_end", nullptr}, {"png_set_IHDR", nullptr}, {"png_get_image_width", nullptr},
    {"png_get_image_height", nullptr}, {"png_get_color_type", nullptr},
    {"png_get_bit_depth", nullptr}, {"png_get_rowbytes", nullptr},
    {"png_set_read_fn", nullptr}, {"png_set_write_fn", nullptr},
    {"png_destroy_read_struct", nullptr}, {"png_destroy_write_struct", nullptr},
    {"png_get_io_ptr", nullptr}, {"png_set_palette_to_rgb", nullptr},
    {"png_get_valid", nullptr}, {"png_set_tRNS_to_alpha", nullptr},
    {"png_set_strip_16", nullptr}, {"png_set_sig_bytes", nullptr},
    {"png_get_header_ver", nullptr}, {"png_set_compression_level", nullptr},
    {"png_set_longjmp_fn", nullptr}, {"png_error", nullptr}, {"png_read_row", nullptr},
    {nullptr, nullptr}};
// This compares lengths only. Two names swapped in the table would still pass, and the PNG macro
// would then call one function through the type of another.
static_assert(sizeof g_png_required / sizeof g_png_required[0] == PNG_REQUIRED_COUNT + 1);

// These are indices into g_png_optional, in the same order. An address here may stay null, so each
// use tests it first and does without the feature.
enum PngOptional { EXPAND_GREY, GREY_TO_8, GET_PHYS, SET_PHYS, INTERLACE_HANDLING };
LibraryEntry g_png_optional[] = {{"png_set_expand_gray_1_2_4_to_8", nullptr},
                                 {"png_set_gray_1_2_4_to_8", nullptr},
                                 {"png_get_pHYs", nullptr},
                                 {"png_set_pHYs", nullptr},
                                 {"png_set_interlace_handling", nullptr},
                                 {nullptr, nullptr}};
LibraryRecord g_png_library = {nullptr, g_png_required, g_png_optional};
// Number of loads not yet undone. The opening phases of reading and writing test it before they
// call through the table, whose addresses start out null.
int g_png_count = 0;

enum ZlibEntry { INFLATE_INIT, INFLATE_END, INFLATE };
LibraryEntry g_zlib_required[] = {
    {"inflateInit_", nullptr}, {"inflateEnd", nullptr}, {"inflate", nullptr}, {nullptr, nullptr}};
LibraryRecord g_zlib_library = {nullptr, g_zlib_required, nullptr};
int g_zlib_count = 0;

const char* const kPngNames[] = {"libpng16.so.16"};
const char* const kZlibNames[] = {"libz.so.1"};

// The libpng entry e with the type of the declared function f.
#define PNG(e, f) reinterpret_cast<decltype(&::f)>(g_png_required[e].address)
// The caller must have found the address non-null. The type comes from png.h, so a function that
// header does not declare needs a cast written by hand.
#define PNG_OPT(e, f) reinterpret_cast<decltype(&::f)>(g_png_optional[e].address)
#define ZLIB(e, f) reinterpret_cast<decltype(&::f)>(g_zlib_required[e].address)

// Marks the step busy and answers the jump buffer that a library error returns to.
jmp_buf* trap(PngState* state) {
  // The flag stays set when the step ends by a jump, so step_refusal turns later steps away. The
  // jump buffer lives inside the libpng structure: state->library must be set before this call,
  // and each step has to arm the buffer again because the frame of the previous step is gone.
  state->flags |= PNG_BUSY;
  return PNG(SET_LONGJMP_FN, png_set_longjmp_fn)(static_cast<png_structp>(state->library),
                                                 std::longjmp, sizeof(jmp_buf));
}

// A library error: the step fails and the state refuses every further step but the release.
Status trapped(PngState* state) {
  state->flags |= PNG_IO_ERROR;
  log_error("PNG library error");
  return STATUS_IO;
}

// libpng's read callback. It serves the bytes kept in head_bytes first and then the descriptor,
// with position counting both, so the descriptor must stand just behind the bytes copied into
// head_bytes.
void read_bytes(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngState*>(PNG(GET_IO_PTR, png_get_io_ptr)(png));
  if (state->flags & PNG_IO_ERROR) PNG(ERROR, png_error)(png, "read after an error");
  while (length && state->position < sizeof state->head_bytes) {
    *data++ = state->head_bytes[state->position++];
    --length;
  }
  // read may deliver less than was asked for, so the loop goes on until the length is met. An
  // interrupted call is repeated.
  while (length) {
    ssize_t got = read(state->descriptor, data, length);
    if (got < 0 && errno == EINTR) continue;
    // End of file (0) counts as an error too, since libpng expects the full length. png_error does
    // not return: it jumps to the setjmp of the running step, so the lines below see only a
    // positive count.
    if (got <= 0) {
      state->flags |= PNG_IO_ERROR;
      PNG(ERROR, png_error)(png, "short read");
    }
    data += got;
    length -= size_t(got);
    state->position += uint64_t(got);
  }
}

// libpng's write callback. It appends to a chain of blocks of kPngBlockBytes each; position is the
// total written, and its remainder by the block size is the fill of the tail block.
void write_bytes(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngState*>(PNG(GET_IO_PTR, png_get_io_ptr)(png));
  while (length && !(state->flags & PNG_IO_ERROR)) {
    size_t used = state->position % kPngBlockBytes;
    // A remainder of 0 means either that nothing is written yet or that the tail is exactly full.
    // Both need a new block.
    if (used == 0) {
      auto* block = static_cast<PngBlock*>(std::malloc(sizeof(PngBlock)));
      if (!block) {
        // No jump is made here: libpng carries on, further output is dropped by the loop
        // condition, and the step reports STATUS_IO when it tests the flag at its end.
        state->flags |= PNG_IO_ERROR;
        return;
      }
      block->next = nullptr;
      (state->tail ? state->tail->next : state->head) = block;
      state->tail = block;
    }
    size_t n = length < kPngBlockBytes - used ? length : kPngBlockBytes - used;
    std::memcpy(state->tail->data + used, data, n);
    data += n;
    length -= n;
    state->position += n;
  }
}

// Nothing is freed here, so whatever an earlier use of the state still holds must have gone
// through release before.
void state_reset(PngState* state, uint32_t flags) {
  state->head = state->tail = nullptr;
  state->position = 0;
  state->flags = flags;
  state->library = state->info = nullptr;
  state->row_count = 0;
  state->rows = nullptr;
  state->passes = 1;
  state->pass = 0;
  state->next_row = 0;
}

// Samples are 8 bits wide by the time rows are stored, so this gives 1 for grey, 2 for grey with
// alpha, 3 for RGB and 4 for RGBA.
int bytes_per_pixel(uint32_t flags) {
  if (flags & PNG_GREY) return flags & PNG_ALPHA ? 2 : 1;
  return flags & PNG_ALPHA ? 4 : 3;
}

// Row pointers and one block for all rows; the row size is the larger of the pixel bytes and
// what the library reports. Sizes are size_t so that no product wraps.
Status rows_allocate(PngState* state, uint32_t width, uint32_t height) {
  auto* png = static_cast<png_structp>(state->library);
  size_t row_bytes = size_t(width) * size_t(bytes_per_pixel(state->flags));
  size_t library_bytes = PNG(GET_ROWBYTES, png_get_rowbytes)(png, static_cast<png_infop>(state->info));
  if (library_bytes > row_bytes) row_bytes = library_bytes;
  // At least one pointer is allocated even for height 0, because release frees the pixel block
  // through rows[0].
  auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * (height ? height : 1)));
  if (!rows) return STATUS_NO_MEMORY;
  // The extra byte keeps the request above zero, where malloc may answer null without being out of
  // memory.
  auto* block = static_cast<uint8_t*>(std::malloc(row_bytes * height + 1));
  if (!block) {
    std::free(rows);
    return STATUS_NO_MEMORY;
  }
  for (uint32_t y = 0; y < height; ++y) rows[y] = block + row_bytes * y;
  if (!height) rows[0] = block;
  // The state takes the rows only once both allocations have succeeded, so a failure leaves
  // nothing half built for release.
  state->rows = rows;
  state->row_count = int32_t(height);
  return STATUS_OK;
}

// Rows first ... end - 1 into their pixels.
void rows_to_pixels(const PngState* state, uint32_t* pixels, int32_t width, int32_t first, int32_t end) {
  const bool alpha = state->flags & PNG_ALPHA, grey = state->flags & PNG_GREY;
  uint32_t* out = pixels + int64_t(first) * width;
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* p = state->rows[y];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t r, g, b, a = 255;
      if (grey) {
        r = g = b = *p++;
      } else {
        r = p[0], g = p[1], b = p[2];
        p += 3;
      }
      // With alpha 0 the stored colour is dropped and the pixel becomes 0x0000FFFF, so all fully
      // transparent pixels come out equal.
      if (alpha) a = *p++;
      *out++ = a ? a << 24 | r << 16 | g << 8 | b : 0x0000FFFF;
    }
  }
}

// Grey is taken from the red byte alone. For 0x80FF4020, type 0 writes FF, type 2 writes FF 40 20,
// type 4 writes FF 80 and type 6 writes FF 40 20 80. The row size was fixed from the flags, which
// must describe the same layout.
void pixels_to_rows(PngState* state, const uint32_t* in, int32_t width) {
  for (int32_t y = 0; y < state->row_count; ++y) {
    uint8_t* p = state->rows[y];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = *in++;
      *p++ = uint8_t(c >> 16);
      if (state->colour_type == 0) continue;
      if (state->colour_type != 4) {
        *p++ = uint8_t(c >> 8);
        *p++ = uint8_t(c);
      }
      if (state->colour_type == 4 || state->colour_type == 6) *p++ = uint8_t(c >> 24);
    }
  }
}

// The frame aspect of pHYs densities: none when they are missing or equal.
uint32_t aspect_from_densities(uint64_t x, uint64_t y, uint64_t width, uint64_t height) {
  if (x == 0 || y == 0 || x == y) return 0;
  return resolution_aspect(int64_t(width), int64_t(height), x, y);
}

// The y density, with x at 11811 pixels a metre (300 an inch), that gives back the largest
// frame aspect no greater than the picture's.
uint32_t density_for_aspect(uint32_t aspect, uint64_t w, uint64_t h) {
  constexpr uint64_t kDensity = 11811;
  // The ratio is fixed point with 24 fraction bits, so 1 << 24 stands for 1.0. The caller passes a
  // non-zero aspect, width and height.
  const uint64_t ratio = resolution_ratio(aspect, int64_t(w), int64_t(h));
  if (ratio == uint64_t(1) << 24) return kDensity;  // square pixels
  // First estimate: a ratio of 2.0 (1 << 25) gives 11811 / 2, cut to 5905. The shifted density
  // needs more than 32 bits. Rounding can leave the estimate slightly off, so the loops below step
  // down while the resulting aspect is too large, then up while the next density still fits,
  // within 1 to 0xFFFF.
  uint64_t m = (kDensity << 24) / ratio;
  if (m < 1) m = 1;
  if (m > 0xFFFF) m = 0xFFFF;
  while (m > 1 && aspect_from_densities(kDensity, m, w, h) > aspect) --m;
  while (m < 0xFFFF && aspect_from_densities(kDensity, m + 1, w, h) <= aspect) ++m;
  return uint32_t(m);
}

// Colour type 0 or 2 by whether every visible pixel is grey, then 4 or 6 when any pixel is not
// opaque.
uint8_t colour_type_choose(const uint32_t* pixels, int64_t n) {
  // An empty picture ends as type 0. Otherwise all pixels are scanned, since a late one can still
  // change either answer.
  bool grey = true, alpha = false;
  for (int64_t i = 0; i < n; ++i) {
    uint32_t c = pixels[i];
    if (c >> 24 != 255) alpha = true;
    // The colour of a fully transparent pixel is not seen and does not count. 0xFF808080 together
    // with 0x0000FFFF therefore stays grey and gives type 4, not 6.
    if (c >> 24 && ((c >> 16 & 0xFF) != (c >> 8 & 0xFF) || (c >> 8 & 0xFF) != (c & 0xFF)))
      grey = false;
  }
  return uint8_t((grey ? 0 : 2) | (alpha ? 4 : 0));
}

// Runs under the caller's setjmp, as the library calls here may jump out. The order matters:
// header first, then the conversions, then png_read_update_info. The flags set along the way must
// match the conversions asked for, because rows_to_pixels walks the rows by them.
Status read_header(PngState* state, HandlerImage* image) {
  auto* png = static_cast<png_structp>(state->library);
  auto* info = static_cast<png_infop>(state->info);
  PNG(SET_READ_FN, png_set_read_fn)(png, state, read_bytes);
  // The 8 signature bytes were already checked by the caller, so libpng is told to skip them and
  // position starts behind them in head_bytes.
  PNG(SET_SIG_BYTES, png_set_sig_bytes)(png, 8);
  state->position = 8;
  PNG(READ_INFO, png_read_info)(png, info);
  uint32_t width = PNG(GET_WIDTH, png_get_image_width)(png, info);
  uint32_t height = PNG(GET_HEIGHT, png_get_image_height)(png, info);
  // This test comes before the casts to int32_t and before any row memory is requested.
  if (width > uint32_t(kPngMaxSide) || height > uint32_t(kPngMaxSide)) return STATUS_NONE;
  image->width = int32_t(width);
  image->height = int32_t(height);
  image->pixel_count = int64_t(width) * height;
  state->bit_depth = PNG(GET_BIT_DEPTH, png_get_bit_depth)(png, info);
  state->colour_type = PNG(GET_COLOR_TYPE, png_get_color_type)(png, info);
  image->aspect = 0;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (g_png_optional[GET_PHYS].address &&
      PNG_OPT(GET_PHYS, png_get_pHYs)(png, info, &x, &y, &unit))
    image->aspect = aspect_from_densities(x, y, width, height);
  switch (state->colour_type) {
    case 0:
      // Grey samples of 1, 2 or 4 bits are widened to a byte each. Either of two library entries
      // can do it, and the newer name is preferred.
      if (state->bit_depth < 8) {
        if (g_png_optional[EXPAND_GREY].address)
          PNG_OPT(EXPAND_GREY, png_set_expand_gray_1_2_4_to_8)(png);
        else if (g_png_optional[GREY_TO_8].address)
          reinterpret_cast<void (*)(png_structp)>(g_png_optional[GREY_TO_8].address)(png);
      }
      state->flags |= PNG_GREY;
      break;
    case 2: break;
    // A palette picture becomes plain RGB, which is the layout that no flag stands for.
    // Transparency held in the palette is added further down.
    case 3: PNG(SET_PALETTE_TO_RGB, png_set_palette_to_rgb)(png); break;
    case 4: state->flags |= PNG_GREY | PNG_ALPHA; break;
    case 6: state->flags |= PNG_ALPHA; break;
    default: return STATUS_DAMAGED;
  }
  // Only the high byte of each 16-bit sample is kept, so that a sample is one byte in the rows.
  if (state->bit_depth == 16) PNG(SET_STRIP_16, png_set_strip_16)(png);
  // A tRNS chunk turns into a full alpha channel, which lengthens each pixel by one byte; the flag
  // must follow or the rows would be read out of step.
  if (PNG(GET_VALID, png_get_valid)(png, info, PNG_INFO_tRNS)) {
    PNG(SET_TRNS_TO_ALPHA, png_set_tRNS_to_alpha)(png);
    state->flags |= PNG_ALPHA;
  }
  // The library combines the passes of an interlaced file: each pass reads every row again.
  state->passes = 1;
  if (g_png_optional[INTERLACE_HANDLING].address)
    state->passes = PNG_OPT(INTERLACE_HANDLING, png_set_interlace_handling)(png);
  if (state->passes < 1) state->passes = 1;
  // From here png_get_rowbytes reports the converted row size, which rows_allocate relies on.
  PNG(READ_UPDATE_INFO, png_read_update_info)(png, info);
  return (state->flags & PNG_IO_ERROR) ? STATUS_IO : STATUS_CONTINUE;
}

// Reads the next band of rows (of the current pass); the last pass makes the pixels of the rows
// it has read, which are then final.
Status read_rows(PngState* state, HandlerImage* image) {
  auto* png = static_cast<png_structp>(state->library);
  // The rows are made on the first step and kept through the passes, because later passes of an
  // interlaced picture fill in the same rows.
  if (!state->rows) {
    Status status = rows_allocate(state, uint32_t(image->width), uint32_t(image->height));
    if (status) return status;
  }
  // A step covers at most kPngRowsPerStep rows and never runs over into the next pass.
  const int32_t first = state->next_row, end = std::min(state->row_count, state->next_row + kPngRowsPerStep);
  for (; state->next_row < end; ++state->next_row)
    PNG(READ_ROW, png_read_row)(png, state->rows[state->next_row], nullptr);
  if (state->flags & PNG_IO_ERROR) return STATUS_IO;
  // Rows of earlier passes are still incomplete and are not converted. image->destination must be
  // ready for width times height pixels by the time the last pass starts.
  if (state->pass == state->passes - 1) rows_to_pixels(state, image->destination, image->width, first, end);
  if (state->next_row < state->row_count) return STATUS_CONTINUE;
  if (++state->pass < state->passes) {
    state->next_row = 0;
    return STATUS_CONTINUE;
  }
  return STATUS_OK;
}

Status write_header(PngState* state, HandlerImage* image, uint32_t forced_type,
                    uint32_t compression) {
  auto* png = static_cast<png_structp>(state->library);
  auto* info = static_cast<png_infop>(state->info);
  PNG(SET_WRITE_FN, png_set_write_fn)(png, state, write_bytes, nullptr);
  const uint64_t w = uint64_t(image->width), h = uint64_t(image->height);
  const uint32_t aspect = image->aspect & 0xFFFF;
  // The density has to be set before png_write_info, which writes it out. Without an aspect or the
  // optional entry the file simply carries no density.
  if (aspect && w && h && g_png_optional[SET_PHYS].address)
    PNG_OPT(SET_PHYS, png_set_pHYs)(png, info, 11811, density_for_aspect(aspect, w, h),
                                    PNG_RESOLUTION_METER);
  // Scales a low byte of 0 to 255 to the zlib levels 0 to 9: 128 gives 640 >> 7 = 5, and 255 gives
  // 1275 >> 7 = 9.
  PNG(SET_COMPRESSION_LEVEL, png_set_compression_level)(png, int((compression & 0xFF) * 5 >> 7));
  // A low byte of 0 means "choose", so type 0 cannot be forced; it results only when the picture
  // is grey and opaque.
  state->colour_type = forced_type & 0xFF
                           ? uint8_t(forced_type)
                           : colour_type_choose(image->source, int64_t(w * h));
  state->bit_depth = 8;
  PNG(SET_IHDR, png_set_IHDR)(png, info, uint32_t(w), uint32_t(h), 8, state->colour_type,
                              PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                              PNG_FILTER_TYPE_DEFAULT);
  PNG(WRITE_INFO, png_write_info)(png, info);
  // The flags must be in place before rows_allocate, which derives the pixel size from them.
  uint32_t flags = 0;
  if (state->colour_type == 0 || state->colour_type == 4) flags |= PNG_GREY;
  if (state->colour_type == 4 || state->colour_type == 6) flags |= PNG_ALPHA;
  state->flags |= flags;
  Status status = rows_allocate(state, uint32_t(w), uint32_t(h));
  if (status) return status;
  // The whole picture is copied into rows here, so the later writing steps no longer touch
  // image->source.
  pixels_to_rows(state, image->source, image->width);
  return (state->flags & PNG_IO_ERROR) ? STATUS_IO : STATUS_CONTINUE;
}

// Runs whatever the flags say, so it also cleans up after a failed step. The library must still be
// loaded if a structure exists. The output blocks go too, so the caller must have taken the
// written bytes before. A second call finds nothing left to free.
Status release(PngState* state) {
  auto* png = static_cast<png_structp>(state->library);
  auto* info = static_cast<png_infop>(state->info);
  if (png) {
    if (state->flags & PNG_WRITING)
      PNG(DESTROY_WRITE, png_destroy_write_struct)(&png, info ? &info : nullptr);
    else
      PNG(DESTROY_READ, png_destroy_read_struct)(&png, info ? &info : nullptr, nullptr);
  }
  state->library = state->info = nullptr;
  // rows[0] is the start of the one pixel block, so it must be freed before the pointer array that
  // holds it.
  if (state->rows) std::free(state->rows[0]);
  std::free(state->rows);
  state->rows = nullptr;
  state->row_count = 0;
  for (PngBlock* block = state->head; block;) {
    PngBlock* next = block->next;
    std::free(block);
    block = next;
  }
  state->head = state->tail = nullptr;
  return STATUS_OK;
}

// A step may run only when none is running, no error happened and its structure exists.
Status step_refusal(const PngState* state) {
  // Apart from a step in progress, the busy flag also marks an opening that did not end in
  // STATUS_CONTINUE. A missing structure means that the work is finished or never began.
  if (state->flags & (PNG_BUSY | PNG_IO_ERROR)) return STATUS_IO;
  return state->library ? STATUS_OK : STATUS_DAMAGED;
}

Status counted_load(LibraryRecord* record, int* count, const char* const* names) {
  // Only the first user loads. On failure the count stays 0, so the next call tries again.
  if (*count == 0) {
    if (library_load_candidates(record, names, 1, LIBRARY_OPTIONAL) != STATUS_OK)
      return STATUS_DENIED;
  }
  ++*count;
  return STATUS_OK;
}

void counted_unload(LibraryRecord* record, int* count) {
  // The last user unloads, and a surplus call at count 0 does nothing.
  if (*count < 2) {
    if (*count) library_unload(record);
    *count = 0;
  } else {
    --*count;
  }
}

}  // namespace

Status png_library_load() { return counted_load(&g_png_library, &g_png_count, kPngNames); }
void png_library_unload() { counted_unload(&g_png_library, &g_png_count); }
Status zlib_library_load() { return counted_load(&g_zlib_library, &g_zlib_count, kZlibNames); }
void zlib_library_unload() { counted_unload(&g_zlib_library, &g_zlib_count); }

// Phase 2 releases, phase 1 reads one band, and any other value opens the file. Call phase 1 again
// while it answers STATUS_CONTINUE, and finish with phase 2 after failures as well.
Status png_read_file(PngState* state, HandlerImage* image, const uint8_t* head, int descriptor,
                     int phase) {
  if (phase == 2) return release(state);
  if (phase == 1) {
    if (Status refusal = step_refusal(state)) return refusal;
    // After a jump only state is used, which has not changed since setjmp, so its value is still
    // defined. The jump runs no destructors: code called below this point must not hold objects
    // that need them.
    if (setjmp(*trap(state))) return trapped(state);
    Status status = read_rows(state, image);
    state->flags &= ~PNG_BUSY;
    return status;
  }
  state_reset(state, 0);
  // The caller must supply as many bytes as head_bytes holds, not just the 8 of the signature.
  std::memcpy(state->head_bytes, head, sizeof state->head_bytes);
  state->descriptor = descriptor;
  if (!g_png_count) return STATUS_DENIED;
  if (PNG(SIG_CMP, png_sig_cmp)(head, 0, 8)) return STATUS_REFUSED;
  // libpng compares the version it is given with its own, so it is handed the one the loaded
  // library reports rather than the one from png.h.
  const char* version = PNG(GET_HEADER_VER, png_get_header_ver)(nullptr);
  png_structp png = PNG(CREATE_READ, png_create_read_struct)(version, nullptr, nullptr, nullptr);
  if (!png) return STATUS_NO_MEMORY;
  state->library = png;
  if (setjmp(*trap(state))) return trapped(state);
  state->info = PNG(CREATE_INFO, png_create_info_struct)(png);
  if (!state->info) {
    PNG(DESTROY_READ, png_destroy_read_struct)(&png, nullptr, nullptr);
    state->library = nullptr;
    return STATUS_NO_MEMORY;
  }
  Status status = read_header(state, image);
  // A refused or damaged header leaves the busy flag set, so only the release will still work on
  // this state.
  if (status == STATUS_CONTINUE) state->flags &= ~PNG_BUSY;
  return status;
}

// Phase 0 writes the header and prepares the rows, phase 1 writes all remaining rows in one go,
// phase 3 writes for a limited time, and phase 2 releases. Since next_row lives in the state,
// phase 1 can finish what phase 3 began.
Status png_write_file(PngState* state, HandlerImage* image, uint32_t forced_type,
                      uint32_t compression, int phase) {
  if (phase == 2) return release(state);
  if (phase == 1 || phase == 3) {
    if (Status refusal = step_refusal(state)) return refusal;
    if (setjmp(*trap(state))) return trapped(state);
    auto* png = static_cast<png_structp>(state->library);
    auto* info = static_cast<png_infop>(state->info);
    // Phase 3 encodes rows one at a time until its time is up: a row's cost depends on the
    // compression level and the picture, so a count of rows would not bound the step.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPngWriteStepMs);
    while (state->next_row < state->row_count) {
      const int32_t n = phase == 1 ? state->row_count - state->next_row : 1;
      PNG(WRITE_ROWS, png_write_rows)(png, state->rows + state->next_row, uint32_t(n));
      state->next_row += n;
      // The clock is read after the row is written, so each step gets at least one row done
      // however slow it is.
      if (phase == 3 && std::chrono::steady_clock::now() >= until) break;
    }
    if (state->next_row < state->row_count) {
      state->flags &= ~PNG_BUSY;
      return (state->flags & PNG_IO_ERROR) ? STATUS_IO : STATUS_CONTINUE;
    }
    PNG(WRITE_END, png_write_end)(png, info);
    // The structure is destroyed as soon as the file is complete and its pointers are cleared, so
    // release does not destroy it again. The output blocks stay with the state until then.
    PNG(DESTROY_WRITE, png_destroy_write_struct)(&png, &info);
    state->library = state->info = nullptr;
    state->flags &= ~PNG_BUSY;
    return (state->flags & PNG_IO_ERROR) ? STATUS_IO : STATUS_OK;
  }
  state_reset(state, PNG_WRITING);
  if (!g_png_count) return STATUS_DENIED;
  const char* version = PNG(GET_HEADER_VER, png_get_header_ver)(nullptr);
  png_structp png = PNG(CREATE_WRITE, png_create_write_struct)(version, nullptr, nullptr, nullptr);
  if (!png) return STATUS_NO_MEMORY;
  state->library = png;
  if (setjmp(*trap(state))) return trapped(state);
  state->info = PNG(CREATE_INFO, png_create_info_struct)(png);
  if (!state->info) {
    PNG(DESTROY_WRITE, png_destroy_write_struct)(&png, nullptr);
    state->library = nullptr;
    return STATUS_NO_MEMORY;
  }
  Status status = write_header(state, image, forced_type, compression);
  if (status == STATUS_CONTINUE) state->flags &= ~PNG_BUSY;
  return status;
}

// Returns the number of bytes written, 0 for empty input, and -1 for failure, in which case output
// may already be partly filled.
int64_t zlib_inflate(const uint8_t* input, uint8_t* output, uint32_t input_length,
                     uint32_t output_size) {
  if (input_length == 0) return 0;
  // The call holds its own load. Without another holder the library is loaded and unloaded each
  // time, so a caller with many buffers gains by keeping one load open.
  if (zlib_library_load() != STATUS_OK) return -1;
  z_stream stream;
  // Null allocator fields make zlib use its default allocators.
  std::memset(&stream, 0, sizeof stream);
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = input_length;
  stream.next_out = output;
  stream.avail_out = output_size;
  int64_t result = -1;
  if (ZLIB(INFLATE_INIT, inflateInit_)(&stream, "1.2.3", int(sizeof stream)) == Z_OK) {
    int code;
    // Z_OK means there was progress and more may follow. Input that ends early or output that is
    // too small stops the progress, and zlib then answers Z_BUF_ERROR, which ends the loop and
    // gives -1.
    do {
      code = ZLIB(INFLATE, inflate)(&stream, Z_NO_FLUSH);
    } while (code == Z_OK);
    // With room for 1000 bytes and 400 left over, the result is 600.
    if (code == Z_STREAM_END) result = int64_t(output_size) - stream.avail_out;
    ZLIB(INFLATE_END, inflateEnd)(&stream);
  }
  zlib_library_unload();
  return result;
}

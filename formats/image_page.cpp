// Image pages: sizing the picture on the page and writing it as an ASCII85 image.
#include "formats/image_page.h"

#include <algorithm>
#include <cstdio>

#include "files/printer_output.h"
#include "files/printer_state.h"
#include "formats/ps_page.h"

namespace {

// Bounds that keep the 64-bit size arithmetic exact: percents up to 10000, proportions scaled
// down to at most 65536.
constexpr int64_t kPercentLimit = 10000;
constexpr int64_t kProportionLimit = 65536;

// Zero and negative percents mean "not given" and count as 100, so the product of two of these is
// at least 1 and can be divided by.
int64_t percent_or_100(int64_t value) { return value <= 0 ? 100 : std::min(value, kPercentLimit); }

// The largest picture of the page: 7/8 of the printable area in half points, turned when the
// page is taller than the stretched width. Answers 1 when turned.
int32_t page_filling_size(PrinterState* s, int64_t a, int64_t b, int64_t k) {
  // Taking off an eighth leaves 7/8: 1000 half points become 875. x : y is then the stretched
  // width against the height, with k = 10000 meaning no distortion.
  const int64_t a7 = a - (a >> 3), b7 = b - (b >> 3);
  int64_t x = k * a7, y = 10000 * b7;
  while (x > 32767 || y > 32767) {
    x >>= 1;
    y >>= 1;
  }
  // The halving can bring the smaller side down to 0; at least 1 on both sides keeps the aspect
  // division defined.
  x = std::max<int64_t>(x, 1);
  y = std::max<int64_t>(y, 1);
  if (x < y) {
    s->image_width = int32_t(b7);
    s->image_height = int32_t(a7);
    s->mode |= kPrintRotated;
    // The longer side's share of x + y in 65536ths, rounded up, less 1. Equal sides give 32767,
    // and the value grows as the page gets longer.
    s->fill_aspect = int32_t((65537 * y + x - 1) / (x + y) - 1);
    return 1;
  }
  s->image_width = int32_t(a7);
  s->image_height = int32_t(b7);
  s->fill_aspect = int32_t((65537 * x + y - 1) / (x + y) - 1);
  return 0;
}

// A picture of proportions p : n, upright or turned, whichever is larger.
int32_t proportional_size(PrinterState* s, int64_t a, int64_t b, int64_t k, int64_t p, int64_t n) {
  while (p > kProportionLimit || n > kProportionLimit) {
    p >>= 1;
    n >>= 1;
  }
  p = std::max<int64_t>(p, 1);
  n = std::max<int64_t>(n, 1);
  // q is the full height b with the distortion taken out. Each candidate starts at full height
  // and, if too wide, is pinned to width a with its height worked back. With a = 1000, b = 800, k
  // = 10000 and 4 : 3, the upright width 1066 exceeds 1000, so it becomes 1000 by 750.
  const int64_t q = 10000 * b / k;
  int64_t wu = q * p / n, hu = b;
  if (wu > a) {
    wu = a;
    hu = (a * k / 10000) * n / p;
  }
  int64_t wr = q * n / p, hr = b;
  if (wr > a) {
    wr = a;
    hr = (a * k / 10000) * p / n;
  }
  for (int64_t* v : {&wu, &hu, &wr, &hr}) *v -= *v >> 3;
  // The areas are compared after the eighth is taken off, and a tie stays upright. The turned
  // sizes are stored swapped, because image_width and image_height follow the picture's own axes,
  // not the page's.
  if (wr * hr > wu * hu) {
    s->image_width = int32_t(std::min<int64_t>(hr, INT32_MAX));
    s->image_height = int32_t(std::min<int64_t>(wr, INT32_MAX));
    s->mode |= kPrintRotated;
    return 1;
  }
  s->image_width = int32_t(std::min<int64_t>(wu, INT32_MAX));
  s->image_height = int32_t(std::min<int64_t>(hu, INT32_MAX));
  return 0;
}

int32_t page_begin(PrintRequest* request, uint32_t mode, int32_t p, int32_t n, const int64_t* values) {
  if (printer_open(request, mode) != STATUS_OK) return 2;
  PrinterState* s = printer_state();
  // A picture is always printed as PostScript.
  s->mode &= ~kPrintPlainText;
  ps_prolog();
  // The state's width and height are in points; doubling gives half points, the pixel unit of the
  // image.
  const int64_t a = 2 * int64_t(s->width), b = 2 * int64_t(s->height);
  const int64_t k = values ? percent_or_100(values[0]) * percent_or_100(values[1]) : 10000;
  const int32_t turned = p == 0 && n == 0 ? page_filling_size(s, a, b, k) : proportional_size(s, a, b, k, p, n);
  s->image_width = std::max(s->image_width, 1);
  s->image_height = std::max(s->image_height, 1);
  return turned;
}

// ASCII85 as the PostScript filter reads it: "z" for four zero bytes, a short last group
// padded and cut to its length + 1 characters, no line breaks.
void ascii85_write(FILE* out, const uint8_t* bytes, int64_t count) {
  char buffer[128];
  int32_t used = 0;
  for (int64_t at = 0; at < count; at += 4) {
    const int64_t length = std::min<int64_t>(4, count - at);
    uint32_t word = 0;
    for (int64_t i = 0; i < 4; ++i) word = (word << 8) | (i < length ? bytes[at + i] : 0);
    // The short form stands for a full group only; a zero tail of 1 to 3 bytes is written as
    // digits so that its length survives.
    if (word == 0 && length == 4) {
      buffer[used++] = 'z';
    } else {
      char digits[5];
      for (int i = 4; i >= 0; --i) {
        digits[i] = char(word % 85 + 33);
        word /= 85;
      }
      // A lone byte 255 gives the word 0xFF000000 and is written as "rr", two characters for one
      // byte.
      for (int64_t i = 0; i <= length; ++i) buffer[used++] = digits[i];
    }
    // At most 95 characters are waiting when a group adds up to 5, so the 128-byte buffer cannot
    // overflow.
    if (used >= 96) {
      std::fwrite(buffer, 1, size_t(used), out);
      used = 0;
    }
  }
  std::fwrite(buffer, 1, size_t(used), out);
  std::fputs("~>\n", out);
}

int32_t image_emit(PrinterState* s, const uint8_t* rgb, int32_t w, int32_t h) {
  // The size must equal the one computed by the open, so the caller asks for width and height
  // first and scales its pixels to them.
  if (!s->out || !rgb || w != s->image_width || h != s->image_height || !s->in_range) return 0;
  const int32_t W = s->width, H = s->height;
  FILE* out = s->out;
  static const char kSetup[] =
      "$TamloState restore end\ngrestore gsave\n%d %d translate\n0.5 0.5 scale\n"
      "$TamloDict begin /$TamloState save def\nn -3 %d m %d %d a %d %d a -3 %d a closepath clip\n";
  static const char kImage[] =
      "0 setgray 1 w\nn -2 %d m %d %d a %d %d a -2 %d a closepath stroke\n3 3 m\n"
      "/DeviceRGB setcolorspace\n<<\n\t/ImageType 1\n\t/Width %d\n\t/Height %d\n"
      "\t/BitsPerComponent 8\n\t/Decode [ 0 1 0 1 0 1 ]\n"
      "\t/DataSource currentfile /ASCII85Decode filter\n\t/ImageMatrix [ %s ]\n>>\nimage\n";
  if (s->mode & kPrintRotated) {
    // 2 * W - h is the spare width in half points; a quarter of it is one margin in points. The
    // matrix below swaps x and y, so rows run up the page and the top row lies at the left.
    std::fprintf(out, kSetup, 45 + ((2 * W - h) >> 2), 33 + ((2 * H - w) >> 2), -3, h + 6, -3, h + 6,
                 w + 6, w + 6);
    std::fprintf(out, kImage, -2, h + 2, -2, h + 2, w + 2, w + 2, w, h, "0 1 1 0 0 0");
  } else {
    // The origin is the picture's top left corner, and the matrix counts rows downwards from it,
    // hence the negative heights.
    std::fprintf(out, kSetup, 45 + ((2 * W - w) >> 2), 33 + H - ((2 * H - h) >> 2), 3, w + 6, 3, w + 6,
                 -(h + 6), -(h + 6));
    std::fprintf(out, kImage, 2, w + 2, 2, w + 2, -(h + 2), -(h + 2), w, h, "1 0 0 -1 0 1");
  }
  ascii85_write(out, rgb, int64_t(w) * h * 3);
  return 0;
}

}  // namespace

// The meaning of the arguments depends on the code: buffer is a PrintRequest for the opens and RGB
// bytes for the emit, while p and n are proportions for the former and the pixel size for the
// latter.
int32_t image_page_emit(char* buffer, int32_t code, int32_t p, int32_t n, const int64_t* values) {
  PrinterState* s = printer_state();
  switch (code) {
    case kPsImageOpen:
    case kPsImageOpenWide:
      return page_begin(reinterpret_cast<PrintRequest*>(buffer), 0, p, n, values);
    case kPsImageAppend:
    case kPsImageAppendWide:
      return page_begin(reinterpret_cast<PrintRequest*>(buffer), kPrintAppend, p, n, values);
    case kPsImageWidth:
      return s->image_width;
    case kPsImageHeight:
      return s->image_height;
    case kPsImageEmit:
      return image_emit(s, reinterpret_cast<const uint8_t*>(buffer), p, n);
    case kPsImageFillAspect:
      return s->fill_aspect;
    default:
      return 0;
  }
}

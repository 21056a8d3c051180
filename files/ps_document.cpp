// The document frame of the printer's PostScript output: the prolog with its dictionary and
// Latin-1 font written before the first page, each page's set-up and its end. The printer output
// calls these as rows arrive; the drawing codes of the rows are in formats/ps_page.h.
#include <cstdio>

#include "files/printer_state.h"
#include "foundation/version.h"

namespace {
// The printable area (width, height), the size name and the whole sheet in points, lying as
// the page is printed: A4 landscape is a sheet wider than high.
struct Paper {
  int32_t width, height;
  const char* name;
  int32_t sheet_width, sheet_height;
};
constexpr Paper kPapers[] = {
    {516, 720, "letter", 612, 792}, {516, 936, "legal", 612, 1008}, {499, 770, "a4", 595, 842},
    {746, 523, "a4", 842, 595},     {746, 1118, "a3", 842, 1191},
};

// Glyph names of the ASCII positions 32 to 126 and the Latin-1 positions 160 to 255.
const char* const kAsciiGlyphs[] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e",
    "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x",
    "y", "z", "braceleft", "bar", "braceright", "asciitilde"};
const char* const kLatinGlyphs[] = {
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered",
    "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
    "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis",
    "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
    "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde",
    "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis",
    "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute",
    "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis"};
static_assert(sizeof kAsciiGlyphs / sizeof *kAsciiGlyphs == 95);
static_assert(sizeof kLatinGlyphs / sizeof *kLatinGlyphs == 96);

const char* glyph(int code) {
  if (code >= 32 && code <= 126) return kAsciiGlyphs[code - 32];
  if (code >= 160) return kLatinGlyphs[code - 160];
  return ".notdef";
}

int32_t half_rows(const PrinterState* s) { return 2 * s->rows + 14; }

void prolog_write(PrinterState* s) {
  FILE* out = s->out;
  std::fprintf(out, "%%!PS-Adobe-3.0\n%%%%Creator: Tamlo animation %s\n", kVersion);
  std::fputs("%%DocumentData: Clean7Bit\n%%LanguageLevel: 2\n", out);
  std::fprintf(out, "%%%%BoundingBox: 48 36 %d %d\n%%%%Pages: %d\n", 48 + s->width, 36 + s->height,
               s->page_total);
  const Paper& paper = kPapers[s->paper < 5 ? s->paper : 0];
  // The sheet's size is asked of the output device too: the feature comment alone leaves a
  // device that does not read it on its default sheet, which cuts a landscape, Legal or A3 page.
  // A device that has no such sheet keeps its own.
  std::fprintf(out,
               "%%%%BeginSetup\n%%%%IncludeFeature: *PageSize %s\n"
               "mark { << /PageSize [%d %d] >> setpagedevice } stopped cleartomark\n"
               "%%%%EndSetup\n%%%%EndComments\n",
               paper.name, paper.sheet_width, paper.sheet_height);
  std::fputs("/$TamloDict 10 dict def\n$TamloDict begin\n/a {lineto} bind def\n/c {stroke} bind def\n"
             "/n {newpath} bind def\n/m {moveto} bind def\n/l {rlineto} bind def\n"
             "/s {rlineto stroke} bind def\n/w {setlinewidth} bind def\n/h {show} bind def\n",
             out);
  std::fputs("/latin1enc [", out);
  for (int code = 0; code < 256; ++code) std::fprintf(out, "%s/%s", code % 8 ? " " : "\n", glyph(code));
  std::fputs("\n] def\n", out);
  std::fputs("/sf /Helvetica findfont\ndup length dict begin {1 index /FID ne {def} {pop pop} ifelse}\n"
             "forall /Encoding latin1enc def currentdict end definefont pop\n",
             out);
}

void page_setup_write(PrinterState* s) {
  const int32_t e = half_rows(s);
  std::fprintf(s->out,
               "%%%%Page: %d %d\ngsave\n48 %d translate\n%.3f %.3f scale\n"
               "$TamloDict begin /$TamloState save def\n/sf findfont 1.6 scalefont setfont\n"
               "n 0 0 m %d 0 a %d %d a 0 %d a closepath clip\n0 setgray 0.06 w\n",
               s->document_page, s->document_page, s->height + 36, double(float(s->width) / float(s->columns)),
               double(float(s->height) / float(e)), s->columns, s->columns, -e, -e);
}

}  // namespace

Status ps_prolog() {
  PrinterState* s = printer_state();
  ++s->page_counter;
  s->in_range = printer_page_in_range(s);
  if (!(s->mode & kPrintPrologDone)) {
    const Paper& paper = kPapers[s->paper < 5 ? s->paper : 0];
    s->width = paper.width;
    s->height = paper.height;
    s->document_page = 0;
    s->mode |= kPrintPrologDone;
    if (uint32_t(s->page_total) > s->last_page) s->page_total = int32_t(s->last_page);
    if (s->first_page > 1) {
      s->page_total = uint32_t(s->page_total) < s->first_page ? 0 : s->page_total - int32_t(s->first_page) + 1;
    }
    prolog_write(s);
  }
  s->line_width = 6;
  // A page outside the range is begun too, so that its rows count for it alone.
  s->row = 2;
  if (s->in_range) {
    ++s->document_page;
    page_setup_write(s);
  }
  return STATUS_OK;
}

void ps_page_end() {
  std::fputs("$TamloState restore end\ngrestore\nshowpage\n%%EndPage\n", printer_state()->out);
}

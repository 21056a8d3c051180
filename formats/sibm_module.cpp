// Start and end of module sibm, its handler table and option records.
#include "formats/sibm_module.h"

#include <initializer_list>

#include "display/png_glue.h"
#include "files/handler_table.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "formats/format_module_base.h"
#include "formats/avi_writer.h"
#include "formats/bmp_handler.h"
#include "formats/gif_handler.h"
#include "formats/html_storyboard.h"
#include "formats/image_sequence.h"
#include "formats/tga_handler.h"
#include "formats/tiff_handler.h"
#include "formats/timecode_list.h"

// Registers the image and movie handlers and fills the option records behind their settings, under
// a use count so that just the first start and the last stop do the work. A start learns whether
// the PNG library loads, then fills the records and registers the slot table; the last stop undoes
// this. Option bits are allocated during a start, while the labels can be fetched again on their
// own. The outcome of the PNG load, kept in g_png, decides whether the last slot and its option
// record are offered.
HandlerOptions timecode_list_options, storyboard_options;
HandlerOptions bmps_options, tgas_options, dpxs_options, jpgs_options, pngs_options;

namespace {

// Starts not yet matched by a stop. It becomes 1 at the end of a successful start, so a failed one
// leaves it 0 and the next call tries again.
int g_uses = 0;
bool g_png = false;
ClassRecord g_module;
const uint32_t kModuleDescriptor = 0;

// Indexes g_slots, so both must keep the same order. kPngs has to stay last: it is left out by
// passing kSlots - 1, the first 12 of the 13 slots.
enum Slot { kGif, kBmp, kTga, kTiff, kAvi, kTcrl, kHtms, kBmps, kTgas, kTifs, kDpxs, kJpgs, kPngs,
            kSlots };
HandlerSlot g_slots[kSlots] = {
    {make_tag("GIFA"), 20999, nullptr, &kGifHandler, {}, false},
    {make_tag("WBMP"), 21001, nullptr, &kBmpHandler, {}, false},
    {make_tag("TRGA"), 21007, nullptr, &kTgaHandler, {}, false},
    {make_tag("TIFF"), 21015, nullptr, &kTiffHandler, {}, false},
    {make_tag("AVIA"), 21005, nullptr, &kAviHandler, {}, false},
    {make_tag("TCRL"), 21031, nullptr, &kTimecodeListHandler, {}, false},
    {make_tag("HTMS"), 21033, nullptr, &kHtmlStoryboardHandler, {}, false},
    {make_tag("BMPS"), 21003, nullptr, &kBmpsHandler, {}, false},
    {make_tag("TGAS"), 21009, nullptr, &kTgasHandler, {}, false},
    {make_tag("TIFS"), 21017, nullptr, &kTifsHandler, {}, false},
    {make_tag("DPXS"), 21047, nullptr, &kDpxsHandler, {}, false},
    {make_tag("JPGS"), 21021, nullptr, &kJpgsHandler, {}, false},
    {make_tag("PNGS"), 21043, nullptr, &kPngsHandler, {}, false},
};

HandlerOptions &g_tcrl = timecode_list_options, &g_htms = storyboard_options;
HandlerOptions &g_bmps = bmps_options, &g_tgas = tgas_options, &g_dpxs = dpxs_options,
               &g_jpgs = jpgs_options, &g_pngs = pngs_options;

constexpr uint32_t kCompressed = 20671;
constexpr uint32_t kFrameClappers = 20637;
constexpr uint32_t kJpegQuality = 20677;
constexpr uint32_t kClappersOnly = 20635;
constexpr uint32_t kCompression = 20667;
constexpr uint32_t kPixelDepth = 20657;
constexpr uint32_t kPngCompression = 20675;
// Level labels of slots 9 to 12 (TGA and TIF sequences) and 9 to 13 (DPX sequence).
constexpr uint32_t kCompressionLabels[4] = {kCompression, kCompressed, 20673, 20669};
constexpr uint32_t kDepthLabels[5] = {kPixelDepth, 20659, 20663, 20665, 20661};
constexpr uint32_t kCompressionDefault = 2;  // "Uncompressed"
constexpr uint32_t kDepthDefault = 3;        // "10 bits"

const char* text_of(uint32_t id) { return text_by_id(nullptr, id, nullptr); }

// Slots 2 and 4 of a sequence record, copied from the BMP sequence's.
void clappers_copy(HandlerOptions* options) {
  for (int slot : {2, 4}) {
    options->bits[slot] = g_bmps.bits[slot];
    options->text_ids[slot] = g_bmps.text_ids[slot];
    options->first_labels[slot] = g_bmps.first_labels[slot];
  }
}

// A two-bit option in slot 9 with its default level.
void pair_allocate(HandlerOptions* options, uint32_t level) {
  options->more[1] = option_number(handler_option_pair_new());
  // The level is moved to the pair's place: level 2 with a pair at bit 4 sets 2 << 4 = 0x20. When
  // no pair was free there is no place to shift to, so no default is set.
  if (options->more[1] != kNoOptionBit) handler_option_defaults_set(level << options->more[1]);
}

// Allocates no option bits, so it can run again after a language change without altering the bit
// numbers.
void labels_fetch() {
  tga_tiff_options.first_labels[10] = text_of(kCompressed);
  g_tcrl.first_labels[4] = text_of(kFrameClappers);
  g_htms.first_labels[9] = text_of(kJpegQuality);
  g_bmps.first_labels[2] = text_of(kClappersOnly);
  g_bmps.first_labels[4] = g_tcrl.first_labels[4];
  // Must follow the two g_bmps labels above, or the other sequences would be given the previous
  // texts.
  for (HandlerOptions* options : {&g_tgas, &g_dpxs, &g_jpgs, &g_pngs}) clappers_copy(options);
  for (int i = 0; i < 4; ++i) g_tgas.first_labels[9 + i] = text_of(kCompressionLabels[i]);
  for (int i = 0; i < 5; ++i) g_dpxs.first_labels[9 + i] = text_of(kDepthLabels[i]);
  g_jpgs.first_labels[9] = text_of(kJpegQuality);
  if (g_png) g_pngs.first_labels[9] = text_of(kPngCompression);
}

void options_fill() {
  handler_options_init(&tga_tiff_options);
  tga_tiff_options.more[1] = option_number(handler_option_bit_new());
  tga_tiff_options.text_ids[9] = kCompressed;

  handler_options_init(&g_tcrl);
  g_tcrl.bits[4] = option_number(handler_option_bit_new());
  g_tcrl.text_ids[4] = kFrameClappers;

  handler_options_init(&g_htms);
  g_htms.text_ids[9] = kJpegQuality;

  handler_options_init(&g_bmps);
  g_bmps.bits[2] = option_number(handler_option_bit_new());
  g_bmps.text_ids[2] = kClappersOnly;
  // Reuses the timecode list's bit instead of allocating one, so g_tcrl must be filled first;
  // clappers_copy then spreads the same bit to the other sequences.
  g_bmps.bits[4] = g_tcrl.bits[4];
  g_bmps.text_ids[4] = kFrameClappers;

  handler_options_init(&g_tgas);
  pair_allocate(&g_tgas, kCompressionDefault);
  g_tgas.text_ids[9] = kCompression;

  handler_options_init(&g_dpxs);
  pair_allocate(&g_dpxs, kDepthDefault);
  g_dpxs.text_ids[9] = kPixelDepth;

  handler_options_init(&g_jpgs);
  g_jpgs.text_ids[9] = kJpegQuality;

  handler_options_init(&g_pngs);
  if (g_png) g_pngs.text_ids[9] = kPngCompression;
  // Needed for more than the labels: the bits and text ids of slots 2 and 4 reach the other
  // sequence records through its clappers_copy calls.
  labels_fetch();
}

}  // namespace

Status init_sibm() {
  if (g_uses > 0) {
    ++g_uses;
    return STATUS_OK;
  }
  log_remark("init_sibm");
  Status status = format_module_base_start(&g_module, make_tag("SIBM"), &kModuleDescriptor);
  if (status != STATUS_OK) return status;
  // Comes before options_fill and the registration, which both depend on g_png. A failed load does
  // not fail the start.
  g_png = png_library_load() == STATUS_OK;
  options_fill();
  // The PNG sequence is absent without the PNG library: its slot loses its tag.
  g_slots[kPngs].tag = g_png ? make_tag("PNGS") : 0;
  handler_slots_register(g_slots, g_png ? kSlots : kSlots - 1, "sibm");
  log_remark("init_sibm ended.");
  g_uses = 1;
  return STATUS_OK;
}

// After two starts the first stop lowers the count to 1 and returns, and the second tears down. A
// stop without a start is ignored, so the count cannot go negative.
void exit_sibm() {
  if (g_uses == 0 || --g_uses > 0) return;
  // The handlers leave before the PNG library is unloaded.
  handler_slots_unregister(g_slots, kSlots);
  if (g_png) png_library_unload();
  g_png = false;
  format_module_base_end(&g_module);
}

void sibm_texts_reload() {
  handler_slots_rename(g_slots, g_png ? kSlots : kSlots - 1);
  labels_fetch();
}

const HandlerOptions* sibm_options(Tag tag) {
  switch (tag) {
    case make_tag("TRGA"):
    case make_tag("TIFF"): return &tga_tiff_options;
    case make_tag("TCRL"): return &g_tcrl;
    case make_tag("HTMS"): return &g_htms;
    case make_tag("BMPS"): return &g_bmps;
    case make_tag("TGAS"):
    case make_tag("TIFS"): return &g_tgas;
    case make_tag("DPXS"): return &g_dpxs;
    case make_tag("JPGS"): return &g_jpgs;
    case make_tag("PNGS"): return g_png ? &g_pngs : nullptr;
    // GIFA, WBMP and AVIA have slots but no option record, so they end here like an unknown tag.
    default: return nullptr;
  }
}

bool sibm_png_loaded() { return g_png; }

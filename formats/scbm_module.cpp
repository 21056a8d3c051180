// Start and end of module scbm, its handler table and option records.
#include "formats/scbm_module.h"

#include <initializer_list>

#include "display/png_glue.h"
#include "files/handler_table.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "formats/format_module_base.h"
#include "formats/ilbm_handler.h"
#include "formats/mohoswitch.h"
#include "formats/scbm_reader.h"
#include "formats/soundtrack_export.h"
#include "formats/subtitle_handler.h"
#include "formats/svx_handler.h"
#include "formats/swf_export.h"
#include "formats/t64_handler.h"
#include "formats/xcf_handler.h"

// Starts and ends a set of file handlers for counted users. The first start tries zlib, fills the
// option records, then registers the slot table; the end that matches it undoes this. Option
// numbers are taken once for the WAVT record and copied into TKDT and MSWT, so WAVT has to be
// filled before the copying, at the start as on a reload of texts. SWFL takes numbers of its own.
HandlerOptions wavt_options, tkdt_options, mswt_options, swfl_options;

namespace {

int g_uses = 0;
bool g_zlib = false;
ClassRecord g_module;
const uint32_t kModuleDescriptor = 0;

constexpr char kMohoName[] = "MohoSwitch (DAT)";
// The two MohoSwitch rows carry 0 and a literal name in place of a number.
HandlerSlot g_slots[] = {
    {make_tag("SCBM"), 20993, nullptr, &kScbmHandler, {}, false},
    {make_tag("ILBM"), 20995, nullptr, &kIlbmHandler, {}, false},
    {make_tag("8SVX"), 21249, nullptr, &kSvxHandler, {}, false},
    {make_tag("BT64"), 21011, nullptr, &kT64Handler, {}, false},
    {make_tag("WAVT"), 21253, nullptr, &kWavtHandler, {}, false},
    {make_tag("TKDT"), 21255, nullptr, &kTkdtHandler, {}, false},
    {make_tag("MSWT"), 0, kMohoName, &kMswtHandler, {}, false},
    {make_tag("MOSW"), 0, kMohoName, &kMoswHandler, {}, false},
    {make_tag("SWFL"), 21035, nullptr, &kSwfHandler, {}, false},
    {make_tag("GXCF"), 21027, nullptr, &kXcfHandler, {}, false},
    {make_tag("SBTL"), 21037, nullptr, &kSubtitleHandler, {}, false},
};
constexpr int kSlots = sizeof g_slots / sizeof g_slots[0];

HandlerOptions &g_wavt = wavt_options, &g_tkdt = tkdt_options, &g_mswt = mswt_options;
HandlerOptions& g_swfl = swfl_options;

// Text ids of the WAVT slots: the sound kinds, clappers, 8 bits, mono and the rate; slots 10-13
// are the labels of the four rates.
constexpr uint32_t kWavtTexts[kOptionSlots] = {20641, 20643, 20645, 0,     0,     20637, 20649,
                                               20647, 0,     20683, 20689, 20691, 20693, 20695};
constexpr uint32_t kSwflTexts[3] = {20631, 0, 20633};

// Id 0 marks a slot without text and gives a null label.
const char* text_of(uint32_t id) { return id ? text_by_id(nullptr, id, nullptr) : nullptr; }

void wavt_labels_fetch() {
  for (int slot = 0; slot < kOptionSlots; ++slot) {
    g_wavt.first_labels[slot] = text_of(kWavtTexts[slot]);
    // The rate labels in slots 10 to 13 get a label but no text id here.
    if (slot < 10) g_wavt.text_ids[slot] = kWavtTexts[slot];
  }
}

// Copies option numbers, text ids and labels of the given slots from WAVT.
void copy_from_wavt(HandlerOptions* options, std::initializer_list<int> slots) {
  for (int slot : slots) {
    options->text_ids[slot] = g_wavt.text_ids[slot];
    options->first_labels[slot] = g_wavt.first_labels[slot];
    // Sharing the number makes one option bit serve both writers. Slots 0 to 7 keep theirs in
    // bits; the number of slot 9 is in more[1].
    if (slot < 8) options->bits[slot] = g_wavt.bits[slot];
    if (slot == 9) options->more[1] = g_wavt.more[1];
  }
}

void copied_labels_fetch() {
  copy_from_wavt(&g_tkdt, {0, 1, 2, 6, 7, 9, 10, 11, 12, 13});
  copy_from_wavt(&g_mswt, {0, 1, 2});
  for (int slot : {0, 2}) g_swfl.first_labels[slot] = text_of(kSwflTexts[slot]);
}

void options_fill() {
  handler_options_init(&g_wavt);
  for (int slot : {0, 1, 2, 5, 7, 6}) g_wavt.bits[slot] = option_number(handler_option_bit_new());
  g_wavt.more[1] = option_number(handler_option_pair_new());
  // Sets the bit one above the pair's number as a default: number 6 gives 2 << 6 = 0x80. Without a
  // number there is nothing to shift by.
  if (g_wavt.more[1] != kNoOptionBit) handler_option_defaults_set(2u << g_wavt.more[1]);
  wavt_labels_fetch();
  handler_options_init(&g_tkdt);
  handler_options_init(&g_mswt);
  handler_options_init(&g_swfl);
  for (int slot : {0, 2}) {
    g_swfl.bits[slot] = option_number(handler_option_bit_new());
    g_swfl.text_ids[slot] = kSwflTexts[slot];
  }
  copied_labels_fetch();
}

}  // namespace

// Calls nest: later ones only raise the count. It becomes 1 at the very end, so a failed base
// start leaves 0 and the next call tries again.
Status init_scbm() {
  if (g_uses > 0) {
    ++g_uses;
    return STATUS_OK;
  }
  log_remark("init_scbm");
  Status status = format_module_base_start(&g_module, make_tag("SCBM"), &kModuleDescriptor);
  if (status != STATUS_OK) return status;
  // A failed load does not fail the start; the flag records it so that the end unloads only what
  // was loaded.
  g_zlib = zlib_library_load() == STATUS_OK;
  options_fill();
  handler_slots_register(g_slots, kSlots, "scbm");
  log_remark("init_scbm ended.");
  g_uses = 1;
  return STATUS_OK;
}

// After two starts the first call only lowers the count to 1 and the second tears down, in reverse
// order of the start. A call at 0 does nothing.
void exit_scbm() {
  if (g_uses == 0 || --g_uses > 0) return;
  handler_slots_unregister(g_slots, kSlots);
  if (g_zlib) zlib_library_unload();
  g_zlib = false;
  format_module_base_end(&g_module);
}

void scbm_texts_reload() {
  handler_slots_rename(g_slots, kSlots);
  wavt_labels_fetch();
  copied_labels_fetch();
}

// The found slot is read directly, so the WAVT row must stay in the table.
const FileHandler* wavt_descriptor_get() {
  return handler_slot_find(g_slots, kSlots, make_tag("WAVT"))->handler;
}

// Other tags, MOSW among them, answer null.
const HandlerOptions* scbm_options(Tag tag) {
  if (tag == make_tag("WAVT")) return &g_wavt;
  if (tag == make_tag("TKDT")) return &g_tkdt;
  if (tag == make_tag("MSWT")) return &g_mswt;
  if (tag == make_tag("SWFL")) return &g_swfl;
  return nullptr;
}

bool scbm_zlib_loaded() { return g_zlib; }

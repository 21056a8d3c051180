// Start and end of module sjbm, its handler slots and option records.
#include "codecs/sjbm_module.h"

#include "codecs/dpx_handler.h"
#include "codecs/dv_handler.h"
#include "codecs/jpeg_handler.h"
#include "codecs/png_handler.h"
#include "display/png_glue.h"
#include "files/handler_table.h"
#include "foundation/class_registry.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"

namespace {

// Brings up and takes down four codec-backed file handlers as one use-counted module. The first
// init_sjbm registers a class record, fills the option records, tries the PNG library and hands
// the slot array to the handler table. The exit_sjbm that drops the count to 0 undoes those
// registrations in reverse order. Slots and option records are parallel arrays, so one index
// serves lookups and label refreshes alike.
int g_uses = 0;
bool g_png = false;
ClassRecord g_module;
const uint32_t kModuleDescriptor = 0;

// The order must match both g_slots and g_options; kSlotCount stays last because it sizes them.
enum Slot { kDpx, kJpeg, kPng, kDv, kSlotCount };
HandlerSlot g_slots[kSlotCount] = {
    {make_tag("DPXA"), 21045, nullptr, &kDpxHandler, {}, false},
    {make_tag("JPEG"), 21019, nullptr, &kJpegHandler, {}, false},
    {make_tag("PNGA"), 21041, nullptr, nullptr, {}, false},
    {make_tag("DVID"), 21029, nullptr, &kDvHandler, {}, false},
};
HandlerOptions* const g_options[kSlotCount] = {&dpx_handler_options, &jpeg_handler_options,
                                               &png_handler_options, &dv_handler_options};

// The DPX pixel depth labels of slots 9 to 13, in the order of the option's values.
constexpr uint32_t kDpxLabels[5] = {20657, 20659, 20663, 20665, 20661};
constexpr uint32_t kDpxDefaultDepth = 3;  // "10 bits"

const char* text_of(uint32_t id) { return text_by_id(nullptr, id, nullptr); }

// Replaces label pointers only, so sjbm_texts_reload can run it again without disturbing option
// numbers or defaults.
void labels_fetch() {
  for (int i = 0; i < 5; ++i) g_options[kDpx]->first_labels[9 + i] = text_of(kDpxLabels[i]);
  g_options[kPng]->first_labels[9] = text_of(20667);
  g_options[kDv]->first_labels[10] = text_of(20681);
}

void options_fill() {
  for (HandlerOptions* options : g_options) handler_options_init(options);
  HandlerOptions& dpx = dpx_handler_options;
  dpx.more[1] = option_number(handler_option_pair_new());
  // The option number is a bit position: if it were 6, the default would be 3 << 6 = 0xC0. Without
  // a number there is nothing to shift by, so no default is set.
  if (dpx.more[1] != kNoOptionBit) handler_option_defaults_set(kDpxDefaultDepth << dpx.more[1]);
  dpx.text_ids[9] = 20657;
  g_options[kJpeg]->text_ids[9] = 20677;
  g_options[kPng]->text_ids[9] = 20675;
  HandlerOptions& dv = dv_handler_options;
  dv.more[1] = option_number(handler_option_bit_new());
  if (dv.more[1] != kNoOptionBit) handler_option_defaults_set(1u << dv.more[1]);
  dv.text_ids[9] = 20681;
  labels_fetch();
}

}  // namespace

Status init_sjbm() {
  if (g_uses > 0) {
    ++g_uses;
    return STATUS_OK;
  }
  log_remark("init_sjbm");
  g_module = ClassRecord{};
  g_module.tag = make_tag("SJBM");
  g_module.base = make_tag("BASE");
  g_module.descriptor = &kModuleDescriptor;
  Status status = class_register(nullptr, &g_module);
  // g_uses is still 0 here, so a later init_sjbm starts afresh and exit_sjbm does nothing.
  if (status != STATUS_OK) return status;
  options_fill();
  g_png = png_library_load() == STATUS_OK;
  // A PNG library that does not load is no failure: the slot goes to the handler table with a null
  // handler and the module still starts.
  g_slots[kPng].handler = g_png ? &kPngHandler : nullptr;
  handler_slots_register(g_slots, kSlotCount, "sjbm");
  log_remark("init_sjbm ended.");
  g_uses = 1;
  return STATUS_OK;
}

void exit_sjbm() {
  // An extra call stops at 0 instead of counting below it; with two uses, the first call leaves 1
  // and keeps everything registered.
  if (g_uses == 0 || --g_uses > 0) return;
  handler_slots_unregister(g_slots, kSlotCount);
  if (g_png) png_library_unload();
  g_png = false;
  class_unregister(&g_module);
}

void sjbm_texts_reload() {
  handler_slots_rename(g_slots, kSlotCount);
  labels_fetch();
}

// The handler pointer is not looked at, so 'PNGA' gets its record even when its slot has no
// handler.
const HandlerOptions* sjbm_options(Tag tag) {
  for (int i = 0; i < kSlotCount; ++i)
    if (g_slots[i].tag == tag) return g_options[i];
  return nullptr;
}

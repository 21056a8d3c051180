// The deformation map entries of the "Morph" menu.
#include "windows/picture/morph_map_commands.h"

#include "capture/deformation_map.h"
#include "capture/deformation_store.h"
#include "files/message_request.h"
#include "gui/text_input.h"
#include "windows/level/level_window.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/information_notice.h"

namespace {

constexpr uint64_t kAskForName = uint64_t(1) << 29;  // the name field's prompt: a name is wanted
constexpr uint32_t kStoreNew = 1, kStoreMix = 2, kLoad = 3, kSave = 4, kOpposite = 5, kRelax = 6;

// "No morph created yet. First deform the picture with this morph function, ..."
constexpr uint32_t kTextNoMorph = 0x1001D6;

void no_morph(PictureWindow* w) { information_notice_id(kTextNoMorph, &w->state.messages); }

}  // namespace

void morph_map_command(PictureWindow* w, uint32_t entry) {
  PictureWindowState& s = w->state;
  if (s.tool_page != kToolMask && !(w->panel.pattern.value.choice & 1)) return;
  switch (entry) {
    case kStoreNew:
    case kStoreMix: {
      InputGadget& field = w->level->item_input;
      // The store needs a name: an idle name field is asked for one first.
      if (!(field.input_flags & INPUT_EDITING)) {
        field.input_flags = (field.input_flags & ~INPUT_PROMPT_MASK) | kAskForName;
        if (field.gadget.flags & GADGET_ACTIVE) input_update(&field);
        return;
      }
      if (morph_map_operation(w, morph_map_store, nullptr, int32_t(entry - 1)) != STATUS_OK) no_morph(w);
      return;
    }
    case kLoad:
      panel_file_request_start(w, kPanelFileLoadMorph);
      return;
    case kSave:
      panel_file_request_start(w, kPanelFileSaveMorph);
      return;
    case kOpposite:
    case kRelax: {
      // Both redraw the deformed picture themselves.
      const Status done =
          entry == kOpposite
              ? morph_map_operation(w, [](PictureWindowState* st, void*, int32_t) { return deformation_map_invert(st); },
                                    nullptr, 0)
              : morph_map_operation(w, [](PictureWindowState* st, void*, int32_t) { return deformation_map_relax(st); },
                                    nullptr, 0);
      if (done == STATUS_DENIED) no_morph(w);
      return;
    }
    default:
      return;
  }
}

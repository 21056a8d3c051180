// Which gadget owns the selection text, and handing the text to the display's selections.
#include <initializer_list>

#include "display/clipboard.h"
#include "gui/engine_state.h"
#include "gui/gadget.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"

namespace {

// Every gadget that owns the selection in the open windows loses it and is told so.
void owners_forget() {
  for (WindowRecord* head : {g_engine.lists[0], g_engine.lists[1]})
    for (WindowRecord* w = head; w; w = w->next) {
      if (!(w->flags & WINDOW_OPEN)) continue;
      for (GadgetRecord* g = w->gadgets; g; g = g->next) {
        if (!(g->flags & GADGET_OWNS_SELECTION)) continue;
        g->flags &= ~GADGET_OWNS_SELECTION;
        MessageRecord m{};
        m.target = w;
        m.code = MSG_SELECTION_LOST;
        m.flags = MF_NOTICE;
        g->handler(&m, g);
      }
    }
}

}  // namespace

void selection_set(GadgetRecord* gadget, const char* text, int32_t length, int32_t clipboard) {
  if (clipboard) {
    clipboard_set(text, length, CLIPBOARD_CLIPBOARD);
    return;
  }
  InputRecord& r = *drag_record();
  if ((r.flags & IR_SELECTION) && !(gadget && (gadget->flags & GADGET_OWNS_SELECTION))) {
    r.flags &= ~IR_SELECTION;
    owners_forget();
  }
  clipboard_set(text, length, CLIPBOARD_PRIMARY);
  if (length > 0 && text) {
    r.flags |= IR_SELECTION;
    if (gadget) gadget->flags |= GADGET_OWNS_SELECTION;
  } else if (gadget) {
    gadget->flags &= ~GADGET_OWNS_SELECTION;
  }
}

void selection_lost_by_program() {
  InputRecord& r = *drag_record();
  r.flags &= ~IR_SELECTION;
  owners_forget();
}

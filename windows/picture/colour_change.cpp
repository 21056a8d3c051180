// The one path every colour edit ends in: the level window's shadow colours, the slot button
// and the coupled palette, and the colour section's layout.
#include "windows/picture/colour_change.h"

#include "gui/gadget.h"
#include "gui/input_task.h"
#include "windows/level/level_window.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kNoRelayout = 0x400;  // the level window's flag that forbids a re-layout
constexpr uint32_t kStripRedraw = 0x2;   // level_window_colour_sync: redraw the strip's thumbnails

ButtonGadget& slot_button(PictureWindow* w) {
  SidePanel& p = w->panel;
  return w->pen_page >= 0 && w->pen_page < kPenSlots ? p.pens[w->pen_page].gadget : p.target.gadget;
}

}  // namespace

void picture_colour_changed(PictureWindow* w, uint32_t request) {
  if (request & kColourShadow) level_window_colour_sync(w, kStripRedraw);
  if (request & kColourSlotRedraw) {
    GadgetRecord& g = slot_button(w).gadget;
    if (w->panel.attached && (g.flags & GADGET_ACTIVE)) notify_value(&g);
    // Coupling: the colour goes into the current palette at the colour list's row (past its
    // end it is appended); the palette operation tells the palette's owner.
    if ((w->state.flags & kDisplayCoupling) && w->palette.handle_ref)
      palette_attach(w, int32_t(w->panel.colour_list.value.choice), kAttachSlotWord);
  }
  if ((request & kColourRelayout) && w->panel.attached) {
    LevelWindow* l = w->level;
    picture_panel_colour_disable(w);
    if (!(l->window.flags & kNoRelayout)) picture_panel_layout(l, 1);
    picture_panel_colour_update(w);
    pointer_recheck(&l->window);
  }
}

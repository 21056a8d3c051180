// The panel's sublayer gadgets taking the values the sublayer code set in the state.
#include "windows/picture/sublayer_gadgets.h"

#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

void shown_again(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_VISIBLE)) panel_gadget_refresh(g);
}

}  // namespace

void panel_sublayer_gadget_follow(PictureWindow* w, int32_t gadget) {
  SidePanel& p = w->panel;
  const PictureWindowState& s = w->state;
  switch (gadget) {
    case kSublayerGadgetOpacity:
      p.sublayer_opacity.value.position = uint32_t(s.sublayer_opacity);
      shown_again(w, &p.sublayer_opacity.gadget.gadget);
      return;
    case kSublayerGadgetLinear:
      p.linear.value.choice = s.linear_colour_space ? 1 : 0;
      shown_again(w, &p.linear.gadget.gadget);
      // The colour range toggles draw their ramps in the sublayer's colour space.
      if (p.ramps_built) {
        shown_again(w, &p.range1.gadget.gadget);
        shown_again(w, &p.range2.gadget.gadget);
      }
      return;
    case kSublayerGadgetLayer:
      p.sublayer.value.choice = uint32_t(s.draw_layer & 7);
      shown_again(w, &p.sublayer.gadget.gadget);
      return;
    default:
      return;
  }
}

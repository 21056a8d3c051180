// The side panel's sublayer gadgets following the state that the sublayer code changed: the
// opacity slider, the "Linear color space" box and the "Sublayer:" menu.
#pragma once
#include <cstdint>

struct PictureWindow;

// Which gadget follows (the sublayer code's numbering).
enum SublayerGadget : int32_t {
  kSublayerGadgetOpacity = 0,
  kSublayerGadgetLinear = 1,
  kSublayerGadgetLayer = 2,
};

// The gadget takes the state's value (the opacity, the colour space, the drawing layer) and is
// drawn again when the panel shows it.
void panel_sublayer_gadget_follow(PictureWindow* window, int32_t gadget);

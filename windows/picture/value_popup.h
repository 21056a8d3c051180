// The pop-up choices a click on the "Over:", "Under:" and "Onion:" check boxes or on a capture
// parameter row opens: the modes of the references and the onion skin, the capture switches'
// two states, the device's inputs, and "Reset this" for the other parameters.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRecord;
struct PictureWindow;

// The capture parameter list's codes.
constexpr uint32_t kCaptureListCode = 151, kCaptureListCodeAlt = 152;

// The entries (null-ended) and the present entry for the gadget code; 14 when it has none.
struct ValuePopupChoices {
  const char* const* entries;
  int32_t present;
};
Status value_popup_choices(const PictureWindow* window, uint32_t code, ValuePopupChoices* out);
// Opens the window's pop-up for the gadget of the message at the message's position: 14 when
// the gadget has no pop-up, else the answer of the pop-up's opening.
Status value_popup_open(PictureWindow* window, MessageRecord* message);
// Makes the window's pop-up (once) and binds it as the level window's pop-up menu, so that the
// text fields' edit menus have one to open.
void value_popup_bind(PictureWindow* window, const char* const* entries);
// Releases the window's pop-up (with the window).
void value_popup_release(PictureWindow* window);

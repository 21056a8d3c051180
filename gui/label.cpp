// Label layout, alignment and drawing.
#include "gui/label.h"

#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/text_string.h"
#include "gui/gadget_draw_frame.h"
#include "gui/message_codes.h"
#include "gui/theme.h"

namespace {

// Measures a value's texts, places the shown one within the gadget's rect and draws it. Setting up
// and measuring give the least size and a first place at the left and top margins; an update
// aligns the text to the rect it really has and then draws. A draw message uses the stored offsets
// as they stand, so alignment takes effect through an update. Margins and font code must be set
// before measuring, which reads both.
constexpr uint64_t kLabelFlags = 384;

// The extent depends on the font, so the window's target is pushed for the measuring and popped
// again. The rect may start away from 0, which is why callers subtract x1 and y1.
Rect measure(LabelGadget* label) {
  DrawStackEntry entry;
  draw_push(&entry, &label->gadget.window->target);
  draw_set_font(label->font_code);
  Rect r;
  value_texts_extent(static_cast<GadgetValue*>(label->gadget.value), &r);
  draw_pop();
  return r;
}

// The share of free room by the alignment bits (0 keeps the share the last alignment gave).
int32_t share_of(uint32_t bits, int32_t free_room, int32_t stored) {
  switch (bits) {
    case 1: return 0;
    case 2: return free_room;
    case 3: return free_room >> 1;
    default: return stored;
  }
}

void align(LabelGadget* label) {
  GadgetRecord& g = label->gadget;
  Rect R = measure(label);
  // The shares of free room the text stands at now: its offsets less the margins and bearings.
  const int32_t stored_x = label->text_x - label->hmargin + R.x1;
  const int32_t stored_y = label->text_y - label->vmargin + R.y1;
  // Decided anew at each alignment, so a label that has grown again is no longer marked.
  g.flags &= ~GADGET_TOO_SMALL;
  const Rect& rect = g.box.rect;
  int32_t width = rect.x2 - rect.x1, height = rect.y2 - rect.y1;
  // With a width of 100, a text 60 wide and margins of 5, 30 is free: the share is 0 at the left,
  // 30 at the right and 15 centred.
  int32_t free_x = width - (R.x2 - R.x1) - 2 * label->hmargin;
  int32_t share;
  // A text too wide starts at the left margin and runs over on the right. If not even the two
  // margins fit, the old place is kept and the height is not looked at.
  if (free_x < 0) {
    share = 0;
    if (width < 2 * label->hmargin) {
      share = stored_x;
      g.flags |= GADGET_TOO_SMALL;
    }
  } else {
    share = share_of(label->align & 3, free_x, stored_x);
  }
  // The reverse of stored_x above, so alignment 0 gives back the same offset. With share 15,
  // margin 5 and x1 = -1 the offset is 21, and the text's left edge lands at 20.
  label->text_x = share + label->hmargin - R.x1;
  if (!(g.flags & GADGET_TOO_SMALL)) {
    int32_t free_y = height - (R.y2 - R.y1) - 2 * label->vmargin;
    int32_t share_y = free_y < 0 ? 0 : share_of((label->align >> 4) & 3, free_y, stored_y);
    label->text_y = share_y + label->vmargin - R.y1;
  }
  // In this look an offset of 0 or less becomes 1, which leaves a pixel free to the left of and
  // above the text.
  if ((g.flags & GADGET_INACTIVE_LOOK) &&
      theme_complexity(theme_code_inactive(label->text_code)) < 4) {
    if (label->text_x <= 0) label->text_x = 1;
    if (label->text_y <= 0) label->text_y = 1;
  }
  label->text_right = label->text_x + R.x2;
  label->text_bottom = label->text_y + R.y2;
}

void draw(LabelGadget* label, const Rect* clip) {
  GadgetRecord& g = label->gadget;
  Rect area = g.box.rect;
  // The area grows to the right and down to take in a text that runs over the rect; a label marked
  // too small is held to its rect again below.
  if (area.x2 < area.x1 + label->text_right) area.x2 = area.x1 + label->text_right;
  if (area.y2 < area.y1 + label->text_bottom) area.y2 = area.y1 + label->text_bottom;
  if (g.flags & GADGET_TOO_SMALL) area = g.box.rect;
  GadgetDrawFrame frame;
  // When this answers false nothing was begun, so gadget_draw_end is not called.
  if (!gadget_draw_begin(&g, &area, clip, &frame)) return;
  auto* value = static_cast<GadgetValue*>(g.value);
  const char* text = value ? value_text(value, value->choice) : nullptr;
  if (text) {
    draw_set_font(label->font_code);
    // The stored offset counts from the rect's corner; taking off the frame's origin turns the
    // window position into one inside the frame.
    int32_t x = g.box.rect.x1 + label->text_x - frame.ox;
    int32_t y = g.box.rect.y1 + label->text_y - frame.oy;
    if (g.flags & GADGET_INACTIVE_LOOK) {
      text_draw_engraved(text, x, y, label->text_code, g.box.colour);
    } else {
      draw_set_colour(label->text_code);
      draw_text(text, text_length(text), x, y);
    }
  }
  gadget_draw_end(&frame);
}

}  // namespace

LabelGadget* label_init(LabelGadget* label, GadgetValue* value, WindowRecord* window) {
  GadgetRecord& g = label->gadget;
  gadget_init(&g);
  g.window = window;
  g.value = value;
  uint32_t W = window->style;
  g.box.colour = W;
  // The mask decides whether bit 0x8 of the style is kept. For style 0x18, mask 0x10 gives b =
  // 0x30 and text code 0x32, while mask 0x18 gives 0x38 and 0x3A; the font code is 0x30 both
  // times, as its low four bits are cut off.
  uint32_t m = theme_complexity((W & 0x10) | 0x22) > 3 ? 0x10 : 0x18;
  uint32_t b = (W & m) | 0x20;
  label->font_code = b & 0xFF0;
  label->text_code = b | 2;
  g.box.theme_code = label->font_code;
  g.handler = label_handler;
  g.owner = label;
  g.flags = kLabelFlags;
  label->align = 0;
  // Both margins come before label_measure, which adds them twice to the least size.
  label->hmargin = theme_frame(label->font_code);
  label->vmargin = theme_frame_scaled(label->font_code);
  g.box.natural = 9999;
  label_measure(label);
  return label;
}

// Puts the text at the left and top margins whatever the alignment bits say; label_update aligns
// it afterwards. A text 60 wide with margins of 5 needs a width of 70.
void label_measure(LabelGadget* label) {
  GadgetRecord& g = label->gadget;
  Rect R = measure(label);
  label->text_x = label->hmargin - R.x1;
  label->text_y = label->vmargin - R.y1;
  g.box.min_width = R.x2 - R.x1 + 2 * label->hmargin;
  g.box.min_height = R.y2 - R.y1 + 2 * label->vmargin;
  label->text_right = label->text_x + R.x2;
  label->text_bottom = label->text_y + R.y2;
}

// Does nothing until the gadget is active, so a value may change before then without drawing.
int label_update(LabelGadget* label) {
  if (!(label->gadget.flags & GADGET_ACTIVE)) return 0;
  align(label);
  draw(label, nullptr);
  return 0;
}

int label_handler(MessageRecord* message, GadgetRecord* gadget) {
  auto* label = static_cast<LabelGadget*>(gadget->owner);
  if (message->code == MSG_DRAW) {
    Rect clip;
    std::memcpy(&clip, message->payload, sizeof clip);
    draw(label, &clip);
  } else if (message->code == MSG_VALUE || message->code == MSG_ACTIVATE) {
    label_update(label);
  }
  return 0;
}

void label_release(LabelGadget* label) { gadget_forget(&label->gadget); }

// Stops label_update from drawing; the handler still passes MSG_DRAW on to draw.
void label_disable(LabelGadget* label) { label->gadget.flags &= ~GADGET_ACTIVE; }

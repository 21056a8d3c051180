// The text input: the one-line editable field of the toolkit. It edits a text in its owner's
// buffer (internal text form: UTF-8 with backslash escapes) or a whole number, shows a caret, a
// selection and optional spin arrows, follows the keyboard through the named actions of the key
// map, selects with the pointer, exchanges text with the clipboard and the primary selection,
// and reports every change to its window. Editing never cuts a UTF-8 sequence or an escape.
// Password fields show one "#" per character and never publish their text.
#pragma once
#include <cstdint>

#include "display/polygon.h"
#include "gui/gadget.h"
#include "gui/timer.h"

// The value of a text field: the owner's buffer, its capacity in bytes (terminator included)
// and the largest number of characters.
struct TextValue {
  uint32_t value;
  uint32_t spare;
  char* text;
  uint32_t capacity;
  uint32_t max_chars;
};

// The value of a number field: the magnitude, negated when negative is 1.
struct NumberValue {
  uint32_t value;
  uint32_t magnitude;
  uint32_t maximum;
  uint32_t negative;
};

// One measured piece of the shown text.
struct InputSegment {
  int32_t width;
  int32_t x, y;
  int32_t length;
  char* text;
};

struct InputGadget {
  GadgetRecord gadget;
  TimerRecord repeat_timer;
  uint32_t text_code;
  uint32_t highlight_code;
  uint32_t text_role_code;
  uint32_t arrow_code;
  int32_t hmargin, vmargin;
  int32_t natural_height;
  // Before the selection, selection before the caret, plain before the caret, plain after the
  // caret, selection after the caret, the rest.
  InputSegment segments[6];
  int32_t widest, slack;
  int32_t cursor_width;
  char* display_buffer;
  uint32_t display_capacity;
  const char* reset_text;
  const char* const* menu_texts;
  uint32_t menu_disabled;
  int32_t scroll;
  uint8_t end_key, end_kind, end_char, cut_char;
  uint32_t end_codepoint;
  uint32_t percent_base;
  uint64_t input_flags;
  uint32_t leading_zeros;
  uint32_t cursor;
  uint32_t char_count, byte_length;
  uint32_t direction;
  uint32_t arrow_state;
  uint32_t anchor;
  uint32_t sel_start, sel_end;
  int32_t arrow_width;
  PolygonPoint up_arrow[3], up_inset[4];
  PolygonPoint down_arrow[3], down_inset[4];
  uint32_t up_inset_count, down_inset_count;
  char number_buffer[24];  // the number text a number field edits
};

constexpr uint64_t INPUT_NUMERIC = 0x1, INPUT_SIGNED = 0x2, INPUT_EDITING = 0x4,
                   INPUT_LOADED = 0x8, INPUT_ENDED = 0x10, INPUT_STEP_ENDS = 0x20,
                   INPUT_SPIN_ARROWS = 0x40, INPUT_KEY_PASSED = 0x80, INPUT_REPEATING = 0x100,
                   INPUT_BLANK = 0x200, INPUT_EMBEDDED = 0x400, INPUT_STEP_AT_CARET = 0x800,
                   INPUT_AUTO_ADVANCE = 0x1000, INPUT_SPIN_KEYS = 0x2000,
                   INPUT_PASSWORD = 0x4000, INPUT_POINTER_EDIT = 0x8000,
                   INPUT_STEP_OPTION = 0x10000, INPUT_DRAG_SELECT = 0x20000,
                   INPUT_NO_EDIT_MENU = 0x40000, INPUT_THIRD_PLACES = 0x80000,
                   INPUT_REPLACE_WHOLE = 0x100000, INPUT_PASTE_CUT = 0x200000,
                   INPUT_MENU_OPEN = 0x400000, INPUT_FLAT_FRAME = 0x800000,
                   INPUT_PASS_KEYS = 0x1000000, INPUT_OWNER_ITEM = 0x2000000,
                   INPUT_MODIFIED_RETURN = 0x4000000, INPUT_PERCENT = 0x8000000,
                   INPUT_CANCELLED = 0x10000000, INPUT_PROMPT_MASK = 0xE0000000;

InputGadget* input_init(InputGadget* input, void* value, WindowRecord* window);
InputGadget* input_overlay_init(InputGadget* input, void* value, WindowRecord* window);
int input_update(InputGadget* input);
Status input_layout(InputGadget* input, uint32_t parts);
int input_handler(MessageRecord* message, GadgetRecord* gadget);
void input_deactivate(InputGadget* input);
void input_release(InputGadget* input);
void input_disable(InputGadget* input);
void input_edit_menu(InputGadget* input, int32_t x, int32_t y);
// Whether the field's last ended edit (INPUT_ENDED) was handed in with Return: the field goes on
// editing then, while an edit ended because another gadget took the keyboard stops editing, and
// Escape cancels.
bool input_handed_in(const InputGadget* input);
// The width at which the field shows a text as wide as the sample whole while it is edited, the
// caret after it and the caret's distance from the edge kept: 0 before the field's window can
// measure text.
int32_t input_width_for(InputGadget* input, const char* sample);
const char** edit_menu_texts(const char** list);
int input_paste_continue(InputGadget* input, uint8_t* report);

// The field's display helpers: number text and its parse, the password mask, paste, the
// publication of the selection, and painting.
uint32_t number_text(InputGadget* input, char* out);
Status number_parse(InputGadget* input, const char* text);
Status password_text(const char* text, char* out, uint32_t capacity, uint32_t* out_length);
uint32_t input_paste(InputGadget* input, char* buffer, uint32_t position, uint32_t skip,
                     uint32_t kind);
void input_publish_selection(InputGadget* input, const char* text, int32_t target);
void input_draw(InputGadget* input, const Rect* clip);

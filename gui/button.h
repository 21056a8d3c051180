// The button family: one gadget kind with one handler for push buttons, state (toggle)
// buttons, menu buttons, choice buttons, popup lists and tabs, differing in look and flags. The
// face layout and painter and the popup choice menu (a grid of entries shown as an overlay of
// the window) are shared by all of them; a window's own popup menu is a button bound to it.
#pragma once
#include <cstdint>

#include "display/polygon.h"
#include "gui/gadget.h"
#include "gui/gadget_value.h"

// An owner's face drawer: the layout asks measure for the content size, the painter asks
// measure and then paint, after the fields below are filled.
struct FaceDrawer {
  int (*measure)(FaceDrawer* drawer);
  int (*paint)(FaceDrawer* drawer);
  int (*tip)(FaceDrawer* drawer);  // optional: asked for a tip (mode 32)
  Rect content;     // measuring: (0, 0, width, height); answers content.x2, content.y2
  Rect clip, face;  // painting
  const char* text;
  uint32_t look, face_code, text_code, font;
  uint32_t value;
  uint32_t mode;
  int32_t entry;    // popup entry, -1 for the face
  int32_t x, y;     // the pointer of a tip; for painting entries the frame sizes
  int32_t frame, frame_scaled;
  void* owner;
  // Optional, for a pad: places the pad's popup. content holds the popup's inner rect relative
  // to the gadget's top left (the gadget's face by default) and is changed in place.
  int (*pad_place)(FaceDrawer* drawer);
};

// Face modes.
constexpr uint32_t FACE_NORMAL = 0, FACE_HOVER = 2, FACE_ON = 4, FACE_PRESSED = 8,
                   FACE_TIP = 32, FACE_POPUP = 64, FACE_LIT = 0x80, FACE_INACTIVE = 4096;

constexpr int32_t kFacePolygonMax = 16;

struct ButtonGadget {
  GadgetRecord gadget;
  uint32_t face_code;
  FaceDrawer* face_drawer;
  uint64_t button_flags;
  uint32_t disabled_entries;  // tabs: the code of their on state
  int32_t mark_width;
  int32_t hit_margins[4];
  int32_t text_x, text_y, text_right, text_bottom;
  const PolygonPoint* face_points;
  PolygonPoint face_inset[kFacePolygonMax + 1];
  int32_t face_count;
  const PolygonPoint* on_points;
  PolygonPoint on_inset[kFacePolygonMax + 1];
  int32_t on_count;
  PolygonPoint mark[3], mark_inset[4];
  int32_t mark_count;
  int32_t popup_col_width, popup_row_height;
  uint8_t popup_entries, popup_columns;
  int32_t tab_frame_scaled;
};

// Button flags. BUTTON_NO_DRAWER_FACE: the face drawer draws the popup's entries only.
constexpr uint64_t BUTTON_PAD = 0x1, BUTTON_FIXED_TEXT = 0x2, BUTTON_STATE = 0x4, BUTTON_ON = 0x8,
                   BUTTON_OWN_POLYGONS = 0x10, BUTTON_AT_RELEASE = 0x20, BUTTON_MARK = 0x40,
                   BUTTON_CHOICE = 0x80, BUTTON_POPUP_OPEN = 0x100, BUTTON_NOTIFY_SAME = 0x200,
                   BUTTON_MENU_LIST = 0x400, BUTTON_AT_PRESS = 0x800,
                   BUTTON_SELECT_ON_MOVE = 0x1000, BUTTON_NO_DRAWER_FACE = 0x2000,
                   BUTTON_POPUP_STILL = 0x4000, BUTTON_KEYS_ALIVE = 0x8000,
                   BUTTON_CANCELLED = 0x10000, BUTTON_TAB = 0x20000, BUTTON_LIT = 0x40000,
                   BUTTON_OVER = 0x80000, BUTTON_NO_MARK_ROOM = 0x100000,
                   BUTTON_CLICK_OPENS = 0x200000;
// BUTTON_PRESS_NOTICE: a menu button that acts on release also tells its window of the press,
// with a change notice flagged MF_HELD.
constexpr uint64_t BUTTON_PRESS_NOTICE = 0x10000000;
constexpr int kButtonHighlightShift = 22;
constexpr uint64_t BUTTON_HIGHLIGHT = uint64_t(0x3F) << kButtonHighlightShift;

// Common set-up and face (layout, painting, popup).
ButtonGadget* button_setup(ButtonGadget* button, GadgetValue* value, WindowRecord* window,
                           uint32_t element, uint32_t face_code);
void button_layout(ButtonGadget* button);
void button_face_draw(ButtonGadget* button, const Rect* clip);
Status popup_open(ButtonGadget* button, int32_t x, int32_t y, int at_point);
void popup_paint(WindowRecord* window, const Rect* rect);
uint32_t pad_position(ButtonGadget* button, int32_t x, int32_t y);
bool popup_is_open(const GadgetRecord* popup);
// The open popup's entry at a window point (-1 none), counting a menu list's caption.
int32_t popup_entry_at(ButtonGadget* button, int32_t x, int32_t y);
// The popup rect in window coordinates.
Rect popup_rect(const ButtonGadget* button);
// Entry i (0 to popup_entries - 1) of the open popup as it is drawn: its cell in window
// coordinates, its text in display form (none for a pad; converted texts live in the scratch
// buffer until its next use), whether it is the value's current choice and whether it is greyed.
struct PopupEntryView {
  Rect cell;
  const char* text;
  bool current, disabled;
};
PopupEntryView popup_entry_view(const ButtonGadget* button, int32_t i);

// Constructors.
using ButtonConstructor = ButtonGadget* (*)(ButtonGadget*, GadgetValue*, WindowRecord*);
ButtonGadget* button_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_exit_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_help_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_file_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_edit_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_cancel_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_danger_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_menu_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_menu_toggle_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_danger_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_file_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_optgl_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_toggle_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_connect_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_conntgl_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_conntgl_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);
ButtonGadget* button_tab_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w);

int button_update(ButtonGadget* button);
void button_release(ButtonGadget* button);
void button_disable(ButtonGadget* button);
int button_handler(MessageRecord* message, GadgetRecord* gadget);

void popup_menu_bind(ButtonGadget* button, GadgetValue* value, WindowRecord* window);
Status choice_button_reinit(ButtonGadget* button, int32_t x, int32_t y);
int popup_forward_if_open(GadgetRecord* popup, MessageRecord* message, GadgetRecord* source);
void button_grip_look(ButtonGadget* button);
int drawer_text_paint(FaceDrawer* drawer);
// Where a face drawer puts the text of a marked button's face, given the text's ink box: beside
// the menu mark at the face's left and in the middle of its height, as the layout places the
// text of a marked button that draws its own face. The point is the ink box's top left.
void drawer_face_text_origin(const FaceDrawer* drawer, const Rect& ink, int32_t* x, int32_t* y);

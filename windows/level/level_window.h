// The level window: the window in which one level of a scene is edited (pictures, sounds or
// movers). Every x-sheet window embeds one LevelWindow and reuses it for every opening. The frame
// is what does not depend on what is edited: the window, the side panel with the save menu, the
// content tabs, the item strip and its fields, the content area with its scroll bars, the three
// sizers, the watchers of the scene, the movie database and the colour curves, and the saving of
// the scene. The editors are plugged in as contents through three slots of the record (a
// callback with numbered codes, a command hook and a state pointer); the modules that build them
// install their openers with level_content_openers_install. A mode whose content is not
// installed shows an empty content area.
#pragma once
#include <cstdint>

#include "display/view_colour.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"
#include "windows/level/item_list_rows.h"

struct MessageRequest;

struct ColumnEntry;
struct XsheetWindow;
struct LevelWindow;
struct SheetPane;

// Content modes.
constexpr int32_t kLevelModeNone = 0;
constexpr int32_t kLevelModePicture = 1;
constexpr int32_t kLevelModeSound = 2;
constexpr int32_t kLevelModeMover = 3;
constexpr int32_t kLevelModePaint = 61;    // picture, paint variant (asked for, stored as 1)
constexpr int32_t kLevelModeCapture = 62;  // picture, capture variant (asked for, stored as 1)
constexpr int32_t kLevelModeChoose = 63;   // choose by the item's kind; stays when none fits

// Level-window flags.
constexpr uint32_t kLevelPathCurrent = 0x1;
constexpr uint32_t kLevelKeepPanel = 0x2;
constexpr uint32_t kLevelOpenResolved = 0x4;
constexpr uint32_t kLevelThumbnails = 0x8;
constexpr uint32_t kLevelStripSelects = 0x10;
constexpr uint32_t kLevelFollowAnchor = 0x20;
constexpr uint32_t kLevelOpeningOnItem = 0x40;
// The picture content writes a picked colour into its current palette (palette coupling): the
// palette notices that come meanwhile are its own, while a stand-in fills its target slot.
constexpr uint32_t kLevelCouplingWrite = 0x80;
constexpr uint32_t kLevelKeepRow = 0x100;
constexpr uint32_t kLevelRenumbering = 0x2000;  // the content renumbers the items of its folder
constexpr uint32_t kLevelShutterFlash = 0x200;
constexpr uint32_t kLevelShutterBeep = 0x400;
constexpr uint32_t kLevelViewOptions = 0x800 | 0x1000;
constexpr uint32_t kLevelStripRedraw = 0x4000;
constexpr uint32_t kLevelLeavePolled = 0x8000;
constexpr uint32_t kLevelStripChanged = 0x10000;
constexpr uint32_t kLevelPaneShown = 0x20000;
constexpr uint32_t kLevelSheetWork = 0x40000;
constexpr uint32_t kLevelSheetRefresh = 0x80000;

// Window flag of the full-window mode (no side panel, no pane).
constexpr uint32_t kLevelFullWindow = 0x400;

// Gadget commands of the frame, and the commands it sends to the content's hook only.
enum LevelCommand : uint32_t {
  kLevelHScroll = 31,
  kLevelVScroll = 32,
  kLevelSizer = 33,
  kLevelSave = 34,
  kLevelHelp = 35,
  kLevelClose = 36,
  kLevelTabPictures = 37,
  kLevelTabSounds = 38,
  kLevelTabMovers = 39,
  kLevelStrip = 40,
  kLevelPath = 41,
  kLevelItem = 42,
  kLevelThumbnailsCommand = 43,
  kLevelEnlarge = 44,
  kLevelShutter = 45,
  kLevelItemChanged = 46,
  kLevelItemOpened = 47,
  kLevelPalettesChanged = 48,
  kLevelSceneBroadcast = 49,
  kLevelColoursChanged = 50,
  kLevelDisplayChanged = 51,
  kLevelLoadRow = 52,
  kLevelStop = 53,
  kLevelNameEntered = 54,
  kLevelNameConfirmed = 55,
};

// Content callback codes.
enum LevelContentCode : int32_t {
  kContentPlaced = 0,
  kContentPanel = 1,
  kContentStripPlaced = 2,
  kContentHide = 3,
  kContentLayoutBegins = 4,
  kContentExtrasOff = 5,
  kContentLaidOut = 6,
  kContentPanelOn = 7,
  kContentExtrasOn = 8,
  kContentClose = 9,
  kContentFolderChanged = 10,
  kContentObjectChanged = 11,
  kContentObjectDropped = 12,
  kContentRebuild = 13,
  // The user asks to close the window or to change its content (the leave mode says which): a
  // content that asks the user first answers STATUS_CONTINUE and calls
  // level_window_leave_answered with the answer.
  kContentLeaveAsked = 14,
};

constexpr uint32_t kLevelTextBytes = 500;

// What the window's owner does once the content's question before its close is answered: go_on
// after "Close" or "Continue" (the window is closed by then), not after "Cancel".
using LevelLeaveDone = void (*)(void* data, bool go_on);

// The link to the x-sheet window that opened the level window, set by that window after the
// opening: the hook that answers the level window's requests (level slot in/out, typed cell
// reference or none, two values in/out, request flags byte in/out), the x-sheet window and its
// owner's request callback (code 0 load, 1 and 2 save, 3 closing).
struct LevelLink {
  Status (*hook)(LevelWindow* level, ColumnEntry** slot, const char* text, int32_t* values, uint8_t* flags);
  XsheetWindow* owner;
  void (*callback)(XsheetWindow* window, WindowRecord* parent, int32_t code);
};
// Request bytes of the link the frame sends itself: the pane's wanted width measured (always),
// the pane redrawn after pane work, and a command of the pane's gadgets passed on.
constexpr uint8_t kLinkPaneWidth = 0x91, kLinkPaneRefresh = 0x92, kLinkPaneWidthAlways = 0x93,
                  kLinkPaneForward = 0x94;

struct LevelWindow {
  WindowRecord window;  // first: the engine's window is the record
  ScrollerGadget content_hscroll, content_vscroll;
  SizerGadget corner_sizer, pane_sizer;
  RangeValue hscroll_value, vscroll_value;
  SizerValue corner_value, pane_value;
  Rect content_area;               // the content area of the last layout
  int32_t hbar_room, vbar_room;    // room the scroll bars take (0 when not placed)
  Rect pane_region;                // the region left for the exposure-sheet pane, or empty
  // The side panel's room for the content's own top area: the layout gives its left, top and
  // right edges before code 1; the content sets the bottom to what it used.
  Rect top_area;
  Status (*content_callback)(LevelWindow* level, int32_t code);
  int (*command_hook)(MessageRecord* message);
  void* content_state;  // the content's own record: a picture content's PictureWindowState
  // The frame's own gadgets in the window's list begin here and end with the horizontal scroll
  // bar: a content links its gadgets in front of them, the exposure-sheet pane's follow them.
  GadgetRecord* frame_gadgets;
  ButtonGadget save_button, help_button, close_button;
  SizerGadget strip_sizer;
  LabelGadget panel_separator;
  ButtonGadget tab_pictures, tab_sounds, tab_movers;
  ListGadget item_strip;
  CheckBoxGadget thumbnails_control;
  bool thumbnails_exist;  // the theme complexity allows the Thumbnails control
  ButtonGadget enlarge_button;
  LabelGadget path_label;
  InputGadget path_input;
  LabelGadget item_label;
  InputGadget item_input;
  LabelGadget shutter_label;
  ButtonGadget shutter_menu;
  GadgetValue save_value, help_value, close_value;
  SizerValue strip_value;
  GadgetValue separator_value, tab_values[3], strip_list_value, thumbnails_value, enlarge_value,
      path_label_value, item_label_value, shutter_label_value, shutter_value;
  TextValue path_value, item_value;
  char path_text[kLevelTextBytes];
  char item_name[kLevelTextBytes];
  uint32_t container_id;
  uint32_t shown_container;
  ObjectId current_item;
  ObjectId anchor_item;
  ObjectId held_picture;
  NameNode* strip_head;  // the list of the shown folder
  // The item strip's binding as the frame shares it.
  ColumnEntry* column;
  XsheetRecord* xsheet;
  SceneRecord* scene;
  uint32_t selection_first, selection_end;
  uint32_t binding_flags;  // 0x20: the selection range shows anchor_item
  int32_t key_row;
  uint32_t anchor_row;
  uint32_t* pending_list;  // negative ids ended by 0, or none
  uint32_t* pending_cursor;
  // The list's byte length as built (its ids and the 0): a changed item's entry set to 0 ends
  // the list there for the cursor but leaves the batch as long as it was.
  uint32_t pending_size;
  // The owner's answer to a one-byte request (the link's flags byte; a value for moves to a
  // row): set to level_window_link_request while the link is set.
  Status (*xsheet_callback)(LevelWindow* level, uint32_t value, uint8_t code);
  LevelLink link;
  Status (*owner_save_callback)(XsheetWindow* owner, LevelWindow* level, int32_t flag);
  // The owner's level action, set by the owner after opening: the record's address, a level the
  // content names, the window what it opens is placed by, a point in that window, and the mode
  // (0 its properties, 1 the alignment press).
  void (*level_action)(void* record, ColumnEntry* level, void* window, int32_t x, int32_t y, int32_t mode);
  XsheetWindow* owner;
  SheetPane* sheet_pane;         // the exposure-sheet pane's record, kept across rebuilds
  int32_t sheet_pane_width;      // the width the pane wants (0 without a column)
  GadgetRecord* sheet_pane_gadgets;  // the pane's gadgets, last in the window's list; none without
  // The item strip's context menu: its popup, the entry texts of this opening (then none), the
  // disable mask, and the delete questions it asked.
  ListRowDrawer strip_drawer;  // the strip's rows: the range numbered, key marks, item tips
  ItemListBinding strip_binding;  // the strip's tips
  ButtonGadget strip_menu;
  GadgetValue strip_menu_value;
  const char* context_entries[9];
  MessageRequest* questions;
  const char* save_entries[4];
  const char* shutter_entries[5];
  uint32_t flags;
  int32_t mode;
  int32_t leave_mode;  // what the user asked the content to make way for: a mode, or -1 the close
  LevelLeaveDone leave_done;  // the owner's close the content asks about, or none
  void* leave_data;
  ObjectId leave_item;  // the item to show once the content has made way for its mode, or 0
  int32_t variant;  // of the picture content: 0 plain, 1 capture, 2 paint
  uint8_t content_busy;  // set by the content while a capture runs
  uint8_t content_playing;  // set by the content while it plays on its own
  int32_t last_steps[2];  // the picture content's last-step markers
  int32_t advance;
  int32_t last_width, last_height;
  int32_t gap, gap_scaled, frame3, frame3_scaled;
  int32_t strip_width, strip_width_used;
  int32_t pane_height;
  ObjectId open_item;
  ObjectId notify_id;
  SceneWatcher scene_watcher;
  LevelWindow* watching;
  MovieWatcher movie_watcher;
  ColourListener colour_listener;
  uint8_t view_option_byte;
  int32_t cascade_slot;  // 0..13, or 99 at the remembered rectangle; -1 none
  uint8_t view_flags;    // bit 0 the remembered flag, bits 1-2 the picture-display options
  uint8_t display_pair;  // two display flags kept with the window
  char title_text[200];
};

// The openers of the contents: (level window, variant 0 plain, 1 capture, 2 paint; rebuild)
// for pictures and (level window, rebuild) for sounds and movers. A content sets the record's
// content slots. None installed: the mode has no content.
struct LevelContentOpeners {
  Status (*picture)(LevelWindow* level, int32_t variant, int32_t rebuild);
  Status (*sound)(LevelWindow* level, int32_t rebuild);
  Status (*mover)(LevelWindow* level, int32_t rebuild);
};
// Installs the openers the set gives (each content module its own); none removes every opener.
void level_content_openers_install(const LevelContentOpeners* openers);

// The placement of level windows, filled by the picture content's module: type 0 at the open
// of a new window (its rectangle and cascade slot), 6 at a window opened again, 1 at the close.
// None installed: a new window keeps the size it was given.
struct LevelPlacementHooks {
  void (*geometry)(LevelWindow* level, int32_t type);
};
void level_placement_hooks_install(const LevelPlacementHooks* hooks);
const LevelPlacementHooks* level_placement_hooks();
// Runs the installed placement hook with the type (nothing without one).
void level_placement_geometry(LevelWindow* level, int32_t type);

Status level_window_open(LevelWindow* level, XsheetWindow* owner, ColumnEntry* column,
                         XsheetRecord* xsheet, SceneRecord* scene, ObjectId item, int32_t mode,
                         int32_t advance, int32_t rebuild);
int level_window_handler(MessageRecord* message);
void level_window_close(LevelWindow* level, int32_t mode);
void level_window_close_if_open(LevelWindow* level, int32_t mode);
// The content's question is answered: with go_on the close or the change of content it asked
// about is carried out (the owner's close: the window closes, then its done follows the answer).
void level_window_leave_answered(LevelWindow* level, bool go_on);
// The owner closes the window (it closes the x-sheet window, shows another x-sheet in it, opens
// the window afresh, or the program quits): a content whose work would be lost asks the user
// first, offering "Close" (next_mode -1) or "Continue" (something else follows). STATUS_CONTINUE
// while that question is open, done following its answer; STATUS_OK when nothing asks (the
// window, open or not, is left for the owner to close).
Status level_window_leave_ask(LevelWindow* level, int32_t next_mode, LevelLeaveDone done, void* data);
Status level_window_set_mode(LevelWindow* level, int32_t mode);
void level_window_show_item(LevelWindow* level, ObjectId item, int32_t force);
void level_window_poll_start(LevelWindow* level);
void level_window_poll_stop(LevelWindow* level);
// The paper colour of a level's pictures, opaque: the background of its picture-size attribute
// (the level's own, else its column's, x-sheet's or scene's); white without one or a level.
uint32_t level_paper_colour(ColumnEntry* level);
// Puts the level-window polling into the vector editor's services.
void level_window_services_install();

// Layout.
Status level_window_layout(LevelWindow* level);
int32_t level_layout_min_extent(const LevelWindow* level);
void level_strip_sizer_dragged(SizerGadget* sizer);
void level_pane_sizer_dragged(SizerGadget* sizer);
void level_corner_sizer_dragged(SizerGadget* sizer);

// The item strip: its current row as the current item (then command 46 to the hook) and the
// selection of an item in it (by: 0 the content's item, 1 the given id).
void level_strip_row_taken(LevelWindow* level, uint32_t command);
// Shows the strip's list again from its head and current row.
void level_strip_reload(LevelWindow* level);
void level_window_select_item(LevelWindow* level, int32_t by, ObjectId item);

// Command 40 of the item strip: selections, folders, the current item and the context menu.
int level_strip_activated(LevelWindow* level, MessageRecord* message);
// The strip's previous (57) and next (58) commands: the range grows or shrinks by one row.
int level_strip_step(LevelWindow* level, MessageRecord* message, uint32_t command);
// A wheel step of `count` rows (positive on to the following rows) handed to the item strip as
// a key of code 175; the list turns the message into its change notice, which the caller's
// window then takes as a keyboard move of the strip (command 40).
void level_strip_item_step(LevelWindow* level, MessageRecord* message, int16_t count);
// The selection range of the strip and the pending list of its items of the mode's kind.
void level_window_pending_clear(LevelWindow* level);
void level_window_selection_reset(LevelWindow* level);
// 0; 8 without a range or outside picture and sound mode; 1000 no memory; 1004 an item of
// another kind in the range (the range collapses and the user is told).
Status level_window_pending_build(LevelWindow* level);
// 0 with the next pending id in anchor_item; 8 when the list is used up (then freed).
Status level_window_next_pending_item(LevelWindow* level);
// 41487 when a range was collapsed (the strip is not redrawn), else 0.
Status level_window_selection_collapse(LevelWindow* level);
// 41487 when the range changed to the anchor's row or was dropped with a gone anchor, else 0.
Status level_window_anchor_find(LevelWindow* level);
// The path cursor's answer, 41487 when a range was dropped, else 0.
Status level_window_strip_refresh(LevelWindow* level);
// Keys the contents pass on: -1 used, 15 or 17 turned into command 57 or 58, 0 not the strip's,
// else the action code left to the caller.
int32_t level_window_strip_keys(LevelWindow* level, MessageRecord* message);
// The rows around `row` that hold items of the kind whose names continue the prefix of the
// row's name (up to its first number) with a digit, '-' or nothing: [*first, *end).
void level_strip_prefix_range(LevelWindow* level, uint32_t row, uint8_t kind, uint32_t* first,
                              uint32_t* end);
// The context menu over the strip: 0 opened, 14 empty strip or a folder row became current.
Status level_strip_context_menu(LevelWindow* level, MessageRecord* message);
// The disable mask of the context menu for the present selection (bit n: entry n greyed).
uint32_t level_strip_menu_mask(LevelWindow* level);
// The chosen context menu entry carried out on the range, or the current row.
void level_strip_menu_answer(LevelWindow* level, uint32_t entry);
// The items whose ids are given are deleted from the scene (folders skipped): their swap
// files, cells, clipboard entries and undo steps go with them. Answers how many went.
uint32_t level_strip_items_delete(LevelWindow* level, const ObjectId* ids, uint32_t count);

// Watchers and saving.
void level_window_path_refresh(LevelWindow* level);
// Saving needs an x-sheet with a scene, and a scene the frame may write itself or an owner
// save callback; otherwise the save command is disabled. The save writes the scene in steps,
// with its progress shown (scene_write_stepped); its end rebuilds the thumbnails or tells why
// the scene was not written.
bool level_window_may_save(const LevelWindow* level);
void level_window_save_scene(LevelWindow* level, int32_t save_as);
void level_window_notify_content(LevelWindow* level, int32_t palettes_changed);
void level_window_watch(LevelWindow* level);
void level_window_unwatch(LevelWindow* level);
void level_window_title_make(LevelWindow* level);
void level_window_scene_destroyed(SceneWatcher* watcher);
void level_window_object_dropped(SceneWatcher* watcher, ObjectId id);
void level_window_object_changed(SceneWatcher* watcher, ObjectId id);
Status level_window_contents_changed(SceneWatcher* watcher, ObjectId container);
void level_window_object_replaced(SceneWatcher* watcher, ObjectId gone, ObjectId replacement);
Status level_window_scene_message(SceneWatcher* watcher, int32_t number, void* object,
                                  uint8_t tag, uint8_t subtag);
void level_window_step_committed(SceneWatcher* watcher);
void level_window_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
void level_window_colours_changed(ColourListener* listener, MovieRecord* movie);

// Sends a one-byte request through the link: 0 answers the item under the owner's cursor;
// 0x80 moves the cursor to the value's row; 0xC0 enters the value's item at the cursor; 0x90,
// 0x91 and 0x93 answer the pane's wanted width; others move the cursor by frames or runs and
// answer the hook's status. 41487 without a link.
Status level_window_link_request(LevelWindow* level, uint32_t value, uint8_t code);
// Sets the link and the request entry the contents call; a link without a hook clears both.
void level_window_link_set(LevelWindow* level, const LevelLink* link);

// Sends a command (value record of the item strip) to the content's hook: its answer, 0 without.
int level_window_hook_command(LevelWindow* level, uint32_t command);

// The x-sheet window: the editing window around one x-sheet of a scene, with its panes of
// x-sheet tables, the command column and the side panel. Its record, the module-wide texts,
// opening (a new window, a reused record, or the gadgets rebuilt after a language change) and
// the title.
#pragma once
#include <cstdint>

#include "display/view_colour.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/size_check.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_pane.h"

struct ScenePicker;
struct MessageRequest;
struct LevelWindow;
struct LevelPropertiesDialog;
struct XsheetPlayer;
struct XsheetPrintJob;
struct RenderFileDialog;
struct PlaybackOverrideDialog;

// The gadget codes of the command column and the side panel.
enum XsheetGadgetCode : uint32_t {
  kXsPlay = 107, kXsRecord = 108, kXsSave = 109, kXsSaveAs = 110, kXsLoadFrom = 111,
  kXsStartNew = 112, kXsPrint = 114, kXsHelp = 115, kXsClose = 116, kXsEnabledOnly = 117,
  kXsAdvance = 118, kXsAdvanceValue = 119, kXsStepLabel = 120, kXsStepValue = 121,
  kXsInsertMode = 122, kXsSideList = 123, kXsPath = 124, kXsPaste = 125, kXsNext = 126,
  kXsBack = 127, kXsBlank = 128, kXsPlus = 129, kXsMinus = 130, kXsDelete = 131, kXsUndo = 132,
  kXsSearch = 133, kXsParent = 134, kXsItem = 135, kXsRelabel = 136, kXsSeries = 137,
  kXsTabActions = 138, kXsTabItems = 139, kXsTabEffects = 140, kXsLoadItem = 141,
  kXsSaveItem = 142, kXsNewItem = 143, kXsRevert = 144, kXsRename = 145, kXsEmpty = 146,
  kXsDeleteItem = 147, kXsEdit = 148, kXsPrintItem = 149, kXsThumbnails = 150, kXsMark = 151,
  kXsSideSizer = 152,
};

// One gadget of the window with its value record: a button, check box, text input, label or
// sizer (which one the kind of its table entry says). Absent gadgets keep a null `made`.
struct XsheetGadget {
  union {
    ButtonGadget button;
    CheckBoxGadget check;
    InputGadget input;
    LabelGadget label;
    SizerGadget sizer;
    ListGadget list;
    SizeCheck glyphs;
    GadgetRecord plain;
  };
  GadgetRecord* made;
  GadgetValue value;
  NumberValue number;
  TextValue text;
  SizerValue sizer_value;
  const char* texts[20];
};

constexpr int kXsheetGadgetCount = 48;
constexpr uint32_t kXsheetTitleSize = 300;

struct ItemTransfers;

struct XsheetWindow {
  WindowRecord window;
  int32_t placement;  // 0 to 13 a cascade slot, 99 the remembered rectangle, 100 the x-sheet's
  XsheetWindow* next;
  XsheetWindow* previous;
  XsheetWindow** link;
  uint32_t state;  // kXsheetWindow* below
  XsheetRecord* xsheet;
  uint32_t frame_rate;
  char title_text[kXsheetTitleSize];
  const char* title;
  int32_t side_width;
  bool side_width_chosen;  // the animator sized the side panel with a sizer
  XsheetPane* panes;
  XsheetTable* active_table;
  XsheetGadget gadgets[kXsheetGadgetCount];
  ButtonGadget popup;
  GadgetValue popup_value;
  char path_text[500];
  char item_text[500];
  // The side list's browse state: the shown folder's entries (none while effects are shown),
  // the selected row, the selection range (the end exclusive) and its two anchor rows, the
  // folder's position, its id (0 the scene's root) and the object to select next.
  NameNode* side_entries;
  uint32_t side_row;
  uint32_t range_first, range_end;
  uint32_t anchor_a, anchor_b;
  ObjectId side_root_first;
  ObjectId side_folder;
  ObjectId side_select;
  bool side_dragging;  // a drag or a range-key press is spanning a range
  bool side_take_pending;  // the list set anew next takes its selected entry (an item just loaded)
  SideMenuState side_menu;
  ColumnEntry* followed_level;  // the level whose folder the side list shows
  // The side list's own row drawer and the binding its rows, thumbnails and tips use.
  ListRowDrawer side_drawer;
  ItemListBinding side_binding;
  // The cell the effect cell dialog edits.
  EffectCellEdit effect_edit;
  ScenePicker* owner;
  XsheetWindowLink owner_link;
  InputGadget cell_editor;
  TextValue cell_editor_value;
  char cell_editor_text[500];
  SceneWatcher scene_watcher;
  XsheetWatcher xsheet_watcher;
  MovieWatcher movie_watcher;      // the shown scene's movie: frame rate, title, thumbnails
  ColourListener colour_listener;  // view colours: the thumbnails are drawn again
  // What the cell tips are drawn with (the level and scene of the cell under the pointer).
  ItemListBinding cell_binding;
  bool watching;
  // The x-sheet waiting for the switch question's answer, with the question; the message
  // windows the window owns.
  XsheetRecord* pending;
  MessageRequest* switch_question;
  MessageRequest* message_windows;
  // The level window opened from the window (made on first use) and the open paste question.
  LevelWindow* level_window;
  // What waits for the level window's question before it closes: the x-sheet to show (null: the
  // window closes; its scene retained), and the item and mode of a new opening.
  XsheetRecord* leave_next;
  ObjectId reopen_item;
  int32_t reopen_mode;
  MessageRequest* paste_question;
  LevelPropertiesDialog* level_properties;  // made on first use
  ItemTransfers* item_transfers;             // items saved to and loaded from files; made on first use
  XsheetPlayer* player;                      // the player view and its entry, made on first use
  XsheetPrintJob* print_job;                 // the pending print, made on first use
  RenderFileDialog* render_file;             // Save with alt: the render-file dialog, made on first use
  PlaybackOverrideDialog* playback_override;  // made on first use
  // A key whose action acts on its release (help, print, close): its action, or its key code
  // for the Help and Print keys, and the press's flags; 0 when none went down.
  uint32_t key_release_action;
  uint32_t key_release_flags;
  // The flash: the button of the command last started by a press, shown pressed while the flash
  // timer runs; its ticks repeat the command while the button is held.
  TimerRecord flash_timer;
  GadgetRecord* flash_button;
  uint32_t flash_command;
  // What the tables share.
  CellInfo cell_info;
  FaceDrawer mark_drawer;  // the Mark button's face on richer themes
  int32_t row_highlight;
  int32_t table_rate;
  const char* cell_menu_texts[16];
  const char* level_menu_texts[8];
  const char* sizer_menu_texts[4];
  MenuList cell_menu, level_menu, sizer_menu;
  // The layout: the command area's height and the table area's width.
  int32_t command_height;
  int32_t table_width;
};

constexpr uint32_t kXsheetWindowLeftRulers = 0x1, kXsheetWindowRightRulers = 0x2,
                   kXsheetWindowRefreshing = 0x4,
                   kXsheetWindowKeepSides = 0x8, kXsheetWindowStoredSide = 0x10, kXsheetWindowSideOnly = 0x20,
                   kXsheetWindowFlash = 0x40,
                   kXsheetWindowLevelOpen = 0x80, kXsheetWindowPlayerOpen = 0x100,
                   kXsheetWindowEffectDialog = 0x400, kXsheetWindowEffectsTab = 0x800,
                   kXsheetWindowActionsTab = 0x1000, kXsheetWindowAllocated = 0x2000,
                   kXsheetWindowThumbnails = 0x4000, kXsheetWindowRelayout = 0x20000,
                   kXsheetWindowRelist = 0x40000, kXsheetWindowModified = 0x800000,
                   kXsheetWindowRenumbering = 0x1000000, kXsheetWindowRelistUnfollowed = 0x2000000,
                   kXsheetWindowRemoving = 0x4000000;

XsheetWindow* xsheet_window_open(XsheetWindow* window, XsheetRecord* xsheet, ScenePicker* owner,
                                 int32_t rebuild);
void xsheet_window_title_make(XsheetWindow* window);
// The gadget entry of a code, or none when the window has no such gadget; its redraw when the
// window is open ("Path:" and "Item:" lay out their texts again first).
XsheetGadget* xsheet_gadget_entry(XsheetWindow* window, uint32_t code);
void xsheet_gadget_redraw(XsheetWindow* window, uint32_t code);
// Whether a window has the gadget of a code for a user with the rights word (a set bit
// withholds a feature), opened with or without an owner.
bool xsheet_window_gadget_present(uint32_t code, uint32_t rights, bool has_owner);
// Whether the rights leave the Record button at least one capture entry (Edit needs one).
bool xsheet_capture_permitted(uint32_t rights);
// The level-window mode of a choice of the Record button: an entry's own mode, the caption's
// (choice 0) the mode that follows the current item's kind.
int32_t xsheet_capture_mode(uint32_t rights, uint32_t choice);
// The gadget of a code, or none when the window has no such gadget.
GadgetRecord* xsheet_window_gadget(XsheetWindow* window, uint32_t code);
// The head of the module's list of open x-sheet windows.
XsheetWindow* xsheet_windows_first();
// Takes the window out of the module's list and frees its cascade slot.
void xsheet_window_unlink(XsheetWindow* window);
// Releases the window's gadgets (they are made again by a rebuild).
void xsheet_window_gadgets_release(XsheetWindow* window);
// Makes the scene dialogs open the real x-sheet windows.
void xsheet_window_hooks_use();
// The insert-mode choice shows on exactly when a mode other than Overwrite is chosen.
void xsheet_insert_mode_mark(XsheetWindow* window);
// Keeps the closing window's rectangle, side width, Advance, Step and options in the module
// settings for the next window and the window-layout file.
void xsheet_window_settings_store(XsheetWindow* window);

// The layout: the command area along the top, the side panel, the panes of tables; the first
// time an x-sheet is shown the observers are installed.
void xsheet_window_build(XsheetWindow* window);
// Rebuilds the window's gadget list and hands the pane tables what they share with the window.
void xsheet_window_attach_gadgets(XsheetWindow* window);
// Sizer callbacks: a pane's corner sizer or divider, its split sizer, the side panel's sizer.
void pane_sizer_moved(SizerGadget* sizer);
void pane_split_moved(SizerGadget* sizer);
void side_panel_sizer_moved(SizerGadget* sizer);
// After the gadgets were made anew in another language: a side panel the animator has not sized
// is widened so that the texts of its rows that do not wrap stay whole.
void xsheet_side_panel_fit(XsheetWindow* window);
// The horizontal scroll hook of every pane table: tables that showed the same place follow.
void pane_scroll_follow(XsheetTable* table, int32_t old_scroll_x);
// After the preferences changed: every window is laid out again.
void xsheet_windows_prefs_changed();
// The scene, x-sheet and movie observers of a window showing an x-sheet.
void xsheet_window_observers_install(XsheetWindow* window);
// The options of the window's panes: the XSHORDER setting and "Enabled levels only".
uint32_t xsheet_pane_options(XsheetWindow* window);
// The window's command handler.
int xsheet_window_command(MessageRecord* message);
// Shows the x-sheet (not null) in one new pane; the caller hands over one reference to its
// scene, which is dropped at the end (the window's observers hold their own).
void xsheet_window_show(XsheetWindow* window, XsheetRecord* xsheet);
// Shows another x-sheet, or with none closes the window; when the shown scene has unsaved
// changes that no other window shows, asks first to save, go on or cancel. Installed as the
// scene dialogs' switch hook.
Status xsheet_window_switch_to(XsheetWindow* window, XsheetRecord* xsheet);
// Lets the shown x-sheet go: the owner's clean-up, the message windows, the panes, the
// observers and the window's hold on the scene.
void xsheet_window_detach(XsheetWindow* window);
// Closes the window, keeping its placement in the x-sheet and its values in the module
// settings; with release_only set only its gadgets are released (before a rebuild).
void xsheet_window_close(XsheetWindow* window, int32_t release_only);
void xsheet_window_close_if_open(XsheetWindow* window, int32_t release_only);
// Turns the side panel to a tab (its gadget code): the items, the actions or the effects.
void xsheet_window_tab_select(XsheetWindow* window, uint32_t code);
// The tab of the page shown is drawn chosen (its on state), the other two not.
void xsheet_tabs_mark(XsheetWindow* window);
// The side panel's item buttons: Delete, Rename, Revert and Mark need an entry list, Parent a
// folder above the shown one; then they follow the selection (item_buttons.h). Nothing while
// effects are shown.
void item_buttons_grey(XsheetWindow* window);

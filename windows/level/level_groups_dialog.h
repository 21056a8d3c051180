// The level groups dialog: the place where the user names an x-sheet's level groups and decides
// which levels belong to which group. It lists the 128 groups and the x-sheet's levels; a click
// on a level's mark box includes it in the selected group or takes it out; selected levels are
// included, excluded or inverted together, memberships are copied, cut and pasted between
// groups and combined with another group's, "Find unused" selects the first group nothing uses,
// and "Select dependencies" selects the levels the group depends on. Group 0 holds every level
// and is never changed. The record is embedded in its owner's state and reused at every opening.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "foundation/text_sets.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "scene/level_flag_string.h"
#include "scene/scene_record.h"

struct XsheetRecord;

enum LevelGroupsCommand : uint32_t {
  kGroupsList = 1, kGroupsLevels = 2, kGroupsName = 3, kGroupsFindUnused = 4,
  kGroupsInclusion = 5, kGroupsHelp = 6, kGroupsOk = 7, kGroupsCancel = 8,
};
// Commands of the parameter gadgets of an effect or mover cell.
enum LevelGroupsParameterCommand : uint32_t {
  kParamBeginSlider = 100, kParamBeginField = 101, kParamEndSlider = 102, kParamEndField = 103,
  kParamAlpha = 104, kParamRed = 105, kParamGreen = 106, kParamBlue = 107, kParamSteps = 108,
  kParamMoveFrom = 109, kParamMoveTo = 110, kParamDoubled = 111, kParamBrightness = 112,
  kParamOperation = 113, kParamRefinement = 114, kParamKeep = 115,
};
enum LevelGroupsLabel { kGroupsLabelSelect, kGroupsLabelLevels, kGroupsLabelName, kGroupsLabels };

// Membership operations on the selected group.
enum GroupMembershipOp { kGroupInclude, kGroupExclude, kGroupInvert };
// The groups menu's operations with another group G.
enum GroupCombineOp { kGroupCopy, kGroupIncludeGroup, kGroupExcludeGroup, kGroupCommon };

// The texts of the parameter labels and check boxes by number.
constexpr TextId kGroupsTextMoveFrom = 0x100B6C, kGroupsTextMoveTo = 0x100B6E, kGroupsTextBegin = 0x100B8A,
                 kGroupsTextEnd = 0x100B8C, kGroupsTextOperation = 0x100B88, kGroupsTextRefinement = 0x100B70,
                 kGroupsTextFrameSteps = 0x100B72;
constexpr TextId kGroupsTextAlpha = 0x100B7C, kGroupsTextBrightness = 0x100B7E, kGroupsTextRed = 0x100B80,
                 kGroupsTextGreen = 0x100B82, kGroupsTextBlue = 0x100B84, kGroupsTextDoubledVolume = 0x100B7A,
                 kGroupsTextKeepTransparency = 0x100B86;

constexpr uint32_t kGroupCount = 128;
constexpr uint32_t kLevelCopyMark = 0x200000, kLevelMemberMark = 0x400000;
constexpr uint32_t kGroupNameBytes = 500;

struct LevelGroupsDialog {
  WindowRecord window;  // first: the engine's window is the record
  LabelGadget labels[kGroupsLabels];
  GadgetValue label_values[kGroupsLabels];
  ListGadget groups_list, levels_list;
  GadgetValue groups_value, levels_value;
  InputGadget name_field;
  TextValue name_value;
  ButtonGadget find_unused, inclusion, help, ok, cancel;
  ButtonGadget menu;  // the context menu of either list, bound when first needed
  GadgetValue menu_value;
  const char* menu_texts[10];
  uint32_t menu_kind;     // kGroupsMenuNone, kGroupsMenuGroups or kGroupsMenuLevels
  uint32_t source_group;  // the right-clicked group of the groups menu
  GadgetValue find_value, inclusion_value, help_value, ok_value, cancel_value;
  const char* inclusion_texts[5];
  bool built;
  bool armed;
  bool ok_armed, help_armed;
  uint32_t selected_group;
  int32_t cancelled;
  char name_text[kGroupNameBytes];
  char title[100];
  void (*completion)(LevelGroupsDialog* dialog, uint32_t group, int32_t result);
  void (*change)(LevelGroupsDialog* dialog);
  WindowRecord* owner_window;
  uint32_t cell_code;
  XsheetRecord* xsheet;
  int32_t margin, gap;
  XsheetWatcher xsheet_watcher;
  SceneWatcher scene_watcher;
  bool watchers_linked;
  int32_t anchor_row, last_row;
  uint32_t* selection;        // one bit a level row
  uint32_t selection_words;
  uint32_t used_groups[4];
  uint32_t named_groups[4];
  ChoiceEntry* level_rows;    // one row a level, in x-sheet order
  uint32_t level_row_count;
  const char* group_texts[kGroupCount + 1];
  char number_texts[kGroupCount][4];
  // The parameters of the cell the dialog was opened for. The two range labels read "Begin:"
  // and "End:" for effects, "Move from:" and "To:" for mover cells.
  LabelGadget range_labels[2];
  GadgetValue range_label_values[2];
  ScrollerGadget range_sliders[2];  // Begin, End
  RangeValue range_values[2];       // positions 0-255
  InputGadget range_fields[2];
  NumberValue range_numbers[2];
  CheckBoxGadget checks[4];
  GadgetValue check_values[4];      // choice bit 0: ticked
  uint32_t check_commands[4];       // 0: not shown
  LabelGadget parameter_label;
  GadgetValue parameter_label_value;
  ButtonGadget parameter_menu;
  GadgetValue parameter_value;      // choice: frame steps, operation or refinement
  uint32_t parameter_command;       // 108, 113, 114, or 0 when not shown
  const char* parameter_texts[9];
  ButtonGadget move_menus[2];       // "Move from:", "To:"
  GadgetValue move_values[2];       // choice: key position 0-15
  bool range_shown, move_shown;
  ColumnEntry** current_level;      // the owner's pointer to the level it was opened for
  bool fancy_rows;
  ListRowDrawer group_drawer, level_drawer;
  char flag_text[kLevelFlagTextSize];
};

inline bool level_groups_is_open(const LevelGroupsDialog* d) { return (d->window.flags & WINDOW_OPEN) != 0; }

// Rebuild 0 opens the dialog centred on (x, y) with the initial group selected; -1 rebuilds
// the gadgets of the open dialog. 0, or 14 when the window cannot be opened.
// current_level is the owner's pointer to the level the dialog is opened for (or null); its
// row is framed. A cell code opens the chooser with that cell's parameters.
Status level_groups_open(LevelGroupsDialog* dialog, XsheetRecord* xsheet, WindowRecord* owner,
                         ColumnEntry** current_level, int32_t x, int32_t y, uint32_t cell_code,
                         uint32_t initial_group, int32_t rebuild);
void level_groups_close_if_open(LevelGroupsDialog* dialog);
// Mode 0 closes (stores the name, calls the completion once with the group and 0 after OK.,
// else 10); -1 releases the gadgets only.
void level_groups_teardown(LevelGroupsDialog* dialog, int32_t mode);
int level_groups_handler(MessageRecord* message);

// The operations, each on the selected group and ending with the x-sheet's group notice; none
// changes group 0.
void level_groups_select(LevelGroupsDialog* dialog, uint32_t group);
void level_groups_membership(LevelGroupsDialog* dialog, GroupMembershipOp op);
void level_groups_toggle(LevelGroupsDialog* dialog, uint32_t row);
// Refused (answers false) for group 0 selected, G equal to it, or G holding no level.
bool level_groups_combine(LevelGroupsDialog* dialog, uint32_t group, GroupCombineOp op);
void level_groups_copy(LevelGroupsDialog* dialog, bool cut);
void level_groups_paste(LevelGroupsDialog* dialog);
void level_groups_find_unused(LevelGroupsDialog* dialog);
void level_groups_select_dependencies(LevelGroupsDialog* dialog);
void level_groups_name_store(LevelGroupsDialog* dialog);
// The context menus. The groups menu on group G offers "Copy group", "Include group", "Exclude
// group" and "Common with group"; refused (false, the selection back on the present group) for
// group 0 selected, G the selected group, G = 0 in a chooser, or G holding no level.
enum GroupsMenuKind : uint32_t { kGroupsMenuNone, kGroupsMenuGroups, kGroupsMenuLevels };
enum LevelsMenuEntry : uint32_t {
  kLevelsInclude, kLevelsExclude, kLevelsInvert, kLevelsCut, kLevelsCopy, kLevelsPaste,
  kLevelsDependencies, kLevelsSelectAll, kLevelsInvertSelection,
};
bool level_groups_menu_open(LevelGroupsDialog* dialog, uint32_t group, int32_t x, int32_t y);
void level_groups_menu_answer(LevelGroupsDialog* dialog, uint32_t entry);
// The levels menu's disabled entries (bit per entry); false while group 0 is selected.
uint32_t level_groups_levels_menu_mask(LevelGroupsDialog* dialog);
bool level_groups_levels_menu_open(LevelGroupsDialog* dialog, int32_t x, int32_t y);
void level_groups_levels_menu_answer(LevelGroupsDialog* dialog, uint32_t entry);
// A click on a level row that is not on its mark box: with "multiselect" it toggles the row
// (taking the anchor along when nothing was selected), with "select_range" it selects from the
// anchor to the row (dropping the rows of the previous range beyond it), else it selects the
// row alone and makes it the anchor.
enum RowClickKind : uint32_t { kRowClickPlain, kRowClickToggle, kRowClickRange };
void level_groups_row_click(LevelGroupsDialog* dialog, uint32_t row, RowClickKind kind);
// The dialog's keys (message 1); true when the key was taken.
bool level_groups_key(LevelGroupsDialog* dialog, MessageRecord* message);
// Context help for the dialog's role (group editor, effect cell or mover cell).
void level_groups_help(LevelGroupsDialog* dialog);

bool level_groups_row_selected(const LevelGroupsDialog* dialog, uint32_t row);
void level_groups_row_select(LevelGroupsDialog* dialog, uint32_t row, bool on);

// The parameters of an effect or mover cell: the initial values from the cell code, the gadgets
// the cell's kind shows, their rows above the name row (answers the top of the rows), and their
// commands (true when the message was one of them; the change callback has run).
void level_groups_parameters_take(LevelGroupsDialog* dialog);
void level_groups_parameters_build(LevelGroupsDialog* dialog);
void level_groups_parameters_release(LevelGroupsDialog* dialog);
int32_t level_groups_parameters_layout(LevelGroupsDialog* dialog, int32_t bottom, int32_t row_height);
bool level_groups_parameter_command(LevelGroupsDialog* dialog, MessageRecord* message);
// Sets Begin and End, sliders and fields, to one value.
void level_groups_range_both(LevelGroupsDialog* dialog, uint32_t value);
// The Begin and End sliders' moves to the start (mode 0) and to the end (mode 3) stop at 128 and
// at the other slider's value on the way, and wrap from 0 to 255 and from 255 to 0.
uint32_t level_groups_range_stop(ScrollerGadget* slider, uint32_t mode, uint32_t proposed,
                                 uint32_t third, uint32_t jump);
// "Mover", "<effect name>: <effect word>" or "Level groups".
void level_groups_title_set(LevelGroupsDialog* dialog);

// The rows of the two lists: a group row shows a box when the group holds a level; a level row
// shows its mark box, name and flag string, framed for the level the dialog was opened for, and
// on rich themes coloured by the level's mode and drawn selected when the row is selected.
int32_t level_groups_group_row_tip(ListRowDrawer* drawer);
int32_t level_groups_group_row_draw(ListRowDrawer* drawer);
int32_t level_groups_level_row_layout(ListRowDrawer* drawer);
int32_t level_groups_level_row_draw(ListRowDrawer* drawer);
// The theme element whose text colour a level of this mode takes in fancy rows.
uint32_t level_groups_mode_element(uint8_t mode);

// The shared level templates dialog of one level: lists the movie's templates, makes a template
// of the level ("By level", "By structure"), removes, loads and saves templates, connects the
// level to a template record or disconnects it, and chooses which settings the level shares.
// Every change of the movie (create, remove, load, connect) passes the movie's change check
// (rights, then the password typed in `guard`) before anything is touched. The record is
// embedded in its owner's state and reused at every opening.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/text_input.h"
#include "scene/scene_record.h"

struct SceneListDialog;

enum LevelTemplatesCommand : uint32_t {
  kTemplatesList = 1, kTemplatesName = 2, kTemplatesByLevel = 3, kTemplatesByStructure = 4,
  kTemplatesRemove = 5, kTemplatesLoad = 6, kTemplatesSave = 7, kTemplatesShareFirst = 8,
  kTemplatesShareLast = 14, kTemplatesConnection = 15, kTemplatesConnect = 16,
  kTemplatesDisconnect = 17, kTemplatesHelp = 18, kTemplatesClose = 19,
};
constexpr uint32_t kTemplatesShares = 7;
constexpr uint32_t kTemplatesTextBytes = 500;
constexpr uint32_t kTemplatesHelpTopic = 0x10080012;
// The sharing flag of each check box, in the boxes' order.
constexpr uint8_t kTemplateShareFlags[kTemplatesShares] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80};

struct LevelTemplatesDialog {
  WindowRecord window;  // first: the engine's window is the record
  ColumnEntry* level;
  LabelGadget templates_label, name_label, connected_label;
  GadgetValue templates_label_value, name_label_value, connected_label_value;
  ListGadget list;
  GadgetValue list_value;
  InputGadget name_field, connected_field;
  TextValue name_value, connected_value;
  ButtonGadget by_level, by_structure, remove, load, save;
  GadgetValue by_level_value, by_structure_value, remove_value, load_value, save_value;
  CheckBoxGadget shares[kTemplatesShares];
  GadgetValue share_values[kTemplatesShares];
  ButtonGadget connect, disconnect, help, close;
  GadgetValue connect_value, disconnect_value, help_value, close_value;
  int32_t frame, gap;
  char name_text[kTemplatesTextBytes];
  char connected_text[kTemplatesTextBytes];
  const char** sources;  // the templates' data in chain order, null-terminated
  uint32_t source_capacity;
  LevelWatcher* level_watcher;
  SceneWatcher scene_watcher;
  FileRequest request;
  SceneListDialog* guard;  // holds the typed password of the movie, or none
  int32_t selected;        // the selected template's row, -1 none
  bool built, scene_linked, help_armed, close_armed;
};

inline bool level_templates_is_open(const LevelTemplatesDialog* d) {
  return (d->window.flags & WINDOW_OPEN) != 0;
}

// Rebuild 0 opens the dialog for the level centred on (x, y): 0; 14 without a level or when
// the window fails to open; 1000 without a level watcher. Rebuild -1 rebuilds the gadgets of
// the open dialog keeping the level, the selection and the list's scroll position.
Status level_templates_open(LevelTemplatesDialog* dialog, ColumnEntry* level, WindowRecord* owner,
                            int32_t x, int32_t y, int32_t rebuild);
void level_templates_close_if_open(LevelTemplatesDialog* dialog, int32_t mode);
// Mode 0 closes the dialog; -1 releases the gadgets only.
void level_templates_teardown(LevelTemplatesDialog* dialog, int32_t mode);
int level_templates_handler(MessageRecord* message);
void level_templates_layout(LevelTemplatesDialog* dialog);
// The movie's templates into the list's source; nothing is selected afterwards.
void level_templates_list_build(LevelTemplatesDialog* dialog);
// The level's connection into the check boxes and the "Connected to:" field: 0, or 8 when the
// level is not connected (boxes cleared, field emptied).
Status level_templates_connection_show(LevelTemplatesDialog* dialog);
// A gadget command as the window receives it (message 0x100000), `row` the list's row for 1.
void level_templates_command(LevelTemplatesDialog* dialog, uint32_t command, uint32_t row);
// "Connected to:" text taken: empty disconnects; "name/n" connects to record n of the named
// template; anything else shows the present connection again. 0 when the level was changed.
Status level_templates_connection_take(LevelTemplatesDialog* dialog);
Status level_templates_scene_changed(SceneWatcher* watcher, int32_t number, void* object,
                                     uint8_t tag, uint8_t subtag);

// The scene picker's work for an x-sheet window: the link every x-sheet window opened from the
// scene dialogs keeps (its request callback), storing the window's scene into the movie over a
// chosen scene ("Write over", asked first) or as a new one ("Create new"), loading a chosen
// scene of the movie into the window, and finding x-sheets of a loaded scene.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRequest;
struct SceneRecord;
struct ScenePicker;
struct SceneListDialog;
struct WindowRecord;
struct XsheetRecord;
struct XsheetWindow;

enum PickerOperation : int32_t {
  kPickerCancel = 1,
  kPickerWriteOver = 2,
  kPickerCreateNew = 3,
  kPickerLoad = 4,
  kPickerFile = 5,
  kPickerFileUnremembered = 6,
};
constexpr uint32_t kAskOverwriteScene = 0x200050;

// The x-sheet window's request (code 0 load, 1 and 2 save, 3 detach).
void scene_picker_request(XsheetWindow* window, WindowRecord* parent, int32_t code);
void scene_picker_action(ScenePicker* picker, int32_t operation, XsheetWindow* window);
// Binds the picker to an x-sheet for a save no x-sheet window asked for (the save reminder's
// "Save as..."): it then works for no window, and its operations store that x-sheet's scene, not
// the scene of a window that used the picker before. It closes when the x-sheet goes.
void scene_picker_bind_xsheet(ScenePicker* picker, XsheetRecord* xsheet);
// Whether the picker works for an x-sheet: a window's, or one it is bound to.
bool scene_picker_bound(const ScenePicker* picker);
void overwrite_answered(MessageRequest* question, int32_t answer);
// Opens (or rebuilds) an x-sheet window on the x-sheet and installs the request in it.
XsheetWindow* xsheet_window_open_from_list(XsheetWindow* window, XsheetRecord* xsheet,
                                           ScenePicker* picker);
// With a name, the first x-sheet whose catalogue name equals it; else the one at the position.
XsheetRecord* scene_xsheet_find(SceneRecord* scene, int64_t position, const char* name);
// Shows a loaded scene that has no movie entry: an external scene of the current movie (one
// empty x-sheet made when it has none), its first x-sheet in the window when one is given and
// every further x-sheet in a window of its own. Takes the caller's reference.
void scene_xsheet_windows_open(SceneRecord* scene, SceneListDialog* dialog, XsheetWindow* window);

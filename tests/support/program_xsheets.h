// The x-sheet windows the started program has open, for window tests of the folders below the
// x-sheet window: what each shows (its x-sheet's name, scene and the scene picker it works for)
// and closing them all, their changes dropped.
#pragma once
#include <string>
#include <vector>

struct ScenePicker;
struct SceneRecord;
struct XsheetWindow;

struct OpenXsheet {
  std::string name;
  ScenePicker* picker;
  SceneRecord* scene;
  XsheetWindow* window;
};

// The open x-sheet windows, the first opened first.
std::vector<OpenXsheet> program_xsheet_windows();
// Closes every x-sheet window, dropping its changes.
void program_xsheet_windows_close();

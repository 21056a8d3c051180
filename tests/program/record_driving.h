// The picture content's Record panel opened the way an animator opens it, for the program
// tests: a new scene's x-sheet window, its Record menu's "Record" entry, and the level window
// with its Record panel built.
#pragma once
#include <vector>

#include "tests/program/xsheet_table_driving.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"

class RecordDriving : public XsheetTableDriving {
 protected:
  // The steps that open the Record panel of a new scene; *l and *p are its level window and
  // picture window once the last step is done.
  std::vector<Step> record_opening(const char* scene, XsheetWindow** w, LevelWindow** l, PictureWindow** p) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    for (const Step& s : choice_pick(w, kXsRecord, 0)) steps.push_back(s);  // Record
    steps.push_back({[w, l, p] {
                       *l = (*w)->level_window;
                       *p = *l && ((*l)->window.flags & WINDOW_OPEN) ? picture_window_of(*l) : nullptr;
                       return *p && (*p)->record.built;
                     }, 20});
    return steps;
  }
};

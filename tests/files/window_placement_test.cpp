// Remembered placements and request settings: a dialog placed with no remembered placement, a
// second one shifted while the first is open, a placement remembered with a parent that follows
// the parent when it moves, the picture window's option bytes, and the list dialogs' values.
#include "files/window_placement.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/window_record.h"
#include "files/file_module.h"
#include "files_test_support.h"
#include "tests/support/fresh_process.h"

namespace {

// Without a display the screen counts as 800 x 600.
TEST(WindowPlacement, DialogsWithoutParentsAndTheSecondOneShifted) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "file module");
    WindowRecord first{}, second{};
    p.expect(dialog_place(&first, 0) == 0, "first answer");
    p.expect(first.width == 70 * 800 / 170 && first.height == 70 * 600 / 180, "default size");
    p.expect(first.x == (800 - first.width) / 2 && first.y == (600 - first.height) / 4,
             "default position");
    p.expect(dialog_place(&second, 0) == 3, "second answer");
    int32_t x = (800 - second.width) / 2 - second.width / 4 + 3 * (800 / 64);
    int32_t y = (600 - second.height) / 4 - second.height / 8 + 3 * (600 / 64);
    p.expect(second.x == x && second.y == y, "second shifted");
    // Once remembered, the placement is taken as it stands.
    first.x = 40;
    first.y = 50;
    p.expect(dialog_place(&first, 1) == 0, "remember answers code - 1");
    WindowRecord third{};
    p.expect(dialog_place(&third, 0) == kPlaceRemembered, "remembered answer");
    p.expect(third.x == 40 && third.y == 50 && third.width == first.width, "remembered place");
    exit_file();
    return p.text;
  });
}

TEST(WindowPlacement, APlacementRememberedWithAParentFollowsTheParent) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "file module");
    WindowRecord parent{};
    parent.x = 100;
    parent.y = 100;
    parent.width = 400;
    parent.height = 300;
    WindowRecord dialog{};
    dialog.owner = &parent;
    dialog.x = 150;
    dialog.y = 120;
    dialog.width = 200;
    dialog.height = 100;
    dialog_place(&dialog, 1);
    parent.x = 500;
    parent.y = 20;
    WindowRecord again{};
    again.owner = &parent;
    p.expect(dialog_place(&again, 0) == kPlaceRemembered, "remembered");
    // Same offset from the parent's centre as before: 50 right of the left edge, 20 below the top.
    p.expect(again.x == 550 && again.y == 40, "follows the parent: " + std::to_string(again.x) +
                                                  "," + std::to_string(again.y));
    exit_file();
    return p.text;
  });
}

TEST(WindowPlacement, PictureWindowBytesAndListDialogValues) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "file module");
    uint8_t byte = 0x0F;
    view_window_prefs(nullptr, &byte, 7);  // byte C is kept inverted
    p.expect(file_state()->view_options[2] == 0xF0, "C stored inverted");
    byte = 0;
    view_window_prefs(nullptr, &byte, 6);
    p.expect(byte == 0x0F, "C read back");
    byte = 0xFF;
    view_window_prefs(nullptr, &byte, 9);
    byte = 0x08;
    view_window_prefs(nullptr, &byte, 10);
    view_window_prefs(nullptr, &byte, 8);
    p.expect(byte == 0x0F, "D from its two parts");
    p.expect(view_window_prefs(nullptr, &byte, 11) == STATUS_NONE, "unknown code");

    char pattern[500] = "take.<00>.png";
    FileRequest request{};
    request.name_pattern = pattern;
    request.first_number = 3;
    request.last_number = 9;
    for (int32_t stored : {0, 5, -2, 2}) {
      request.gamma_mode = stored;
      list_dialog_prefs(&request, kListPrefsStore | kListPrefsRange | kListPrefsPattern |
                                      kListPrefsGamma);
      FileRequest back{};
      char room[500] = "";
      back.name_pattern = room;
      list_dialog_prefs(&back, kListPrefsRange | kListPrefsPattern | kListPrefsGamma);
      p.expect(back.gamma_mode == (stored == 2 ? 2 : 8), "gamma " + std::to_string(stored));
      p.expect(back.first_number == 3 && back.last_number == 9, "range");
      p.expect(std::strcmp(room, pattern) == 0, "pattern");
    }
    exit_file();
    return p.text;
  });
}

}  // namespace

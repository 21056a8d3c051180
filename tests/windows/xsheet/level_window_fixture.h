// Test support for x-sheet window tests that open the level window: the picture content and the
// paint module installed, and the level window's hooks removed again as a test ends.
#pragma once
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/sheet_pane.h"

class LevelWindowFixture : public XsheetMessageFixture {
 protected:
  void SetUp() override {
    XsheetMessageFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_paint(), STATUS_OK);
    picture_window_module_install();
  }
  void TearDown() override {
    XsheetMessageFixture::TearDown();
    level_content_openers_install(nullptr);
    level_placement_hooks_install(nullptr);
    level_sheet_pane_hooks_install(nullptr);
    level_sheet_pane_operations_install(nullptr);
    *sheet_pane_queries() = SheetPaneQueries{};
    exit_paint();
  }
};

// Test support for x-sheet window tests that open the level window, with the picture content and
// the paint module the program starts.
#pragma once
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/sheet_pane.h"

class LevelWindowFixture : public XsheetMessageFixture {};

// The parts of the picture window that its lifecycle calls but that are not built yet: the
// Record variant's capture settings panel and command hook, the Paint variant's command hook,
// and the top-bar command dispatcher. Each answers "not
// available" and does the least that keeps the window consistent: the variant's command hook is installed and passes
// the top bar's codes to the dispatcher, which switches the variant itself and brings the canvas up to date for the
// view's own controls; the hook also hands the idle poll, the view keys and the scroll bars to the canvas.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/picture/side_panel.h"

struct LevelWindow;
struct MessageRecord;
struct PictureWindow;
struct GadgetRecord;

// The answer of a part that is not built yet.
constexpr Status kPartNotAvailable = 41487;

// Record: builds the capture settings panel and installs picture_window_command.
Status capture_panel_build(LevelWindow* level, int32_t rebuild);
int picture_window_command(MessageRecord* message);
// Paint: the side panel's own gadgets reach the panel, the rest goes as in Record.
int picture_panel_event(MessageRecord* message);
// The top bar's codes 100-126, in both variants.
Status top_bar_command(LevelWindow* level, uint32_t code, MessageRecord* message);

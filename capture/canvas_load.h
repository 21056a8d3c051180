// The canvas of the picture window: the raw 32-bit working picture of the current item, built
// from the item's header and sublayers in the list's order, visibility, opacity and blend mode,
// with a pending edit shown on the selected sublayer and the colour views some tools ask for.
#pragma once
#include <cstdint>

#include "paint/picture_window_state.h"

struct AttributeRecord;

// Options of picture_load_to_canvas.
constexpr uint32_t kCanvasLoadInfoLine = 1;  // refresh the status line even without a size change
constexpr uint32_t kCanvasLoadNoEnsure = 2;  // do not call canvas_ensure at the end

// The colours of the sublayer tints and the colour-usage view for the window's tint setting.
struct CanvasTints {
  uint32_t single, two_tone_low, two_tone_high;
  uint32_t other_page, direct, pen_colour, second_colour, current_page;
};
CanvasTints canvas_tints(const PictureWindowState* state);

struct AttributeRecord;
// Decodes a picture chunk 'F' of w x h into out (run-coded): a chunk known good with the fast
// decoder, else with the checking one (reporting damage under name once); a damaged chunk shows
// its readable part over opaque red. Uses the window's work map for the damaged case.
void canvas_chunk_decode(PictureWindowState* state, AttributeRecord* chunk, const char* name, uint32_t* out,
                         int32_t w, int32_t h);

// Builds the level's, x-sheet's and scene's colour tables once per window (none when that fails).
void palette_tables_ensure(PictureWindowState* state);
// Lets the colour tables go, so that the next use builds them from the palettes as they are now.
void palette_tables_drop(PictureWindowState* state);

void picture_load_to_canvas(PictureWindowState* state, uint32_t options);
// Composes the canvas rows rows.y1 .. rows.y2 - 1 again with the pending edit, from the
// sublayers kept decoded since the first such call after a whole load; the result is the one a
// whole load would give. False (nothing changed) when the canvas must be loaded whole instead: a
// pen mode that reads neighbouring pixels, a stereo pair, an item without a header, no memory.
bool canvas_pending_rows_update(PictureWindowState* state, const Rect& rows);
// A number that names the kept sublayers until they go; 0 when none are kept.
uint32_t canvas_stroke_layers_id(const PictureWindowState* state);
// Lets the kept sublayers go (every whole load does).
void canvas_stroke_layers_drop(PictureWindowState* state);
void canvas_ensure(PictureWindowState* state);
// Releases the canvas maps and the colour tables (with the window).
void canvas_state_free(PictureWindowState* state);

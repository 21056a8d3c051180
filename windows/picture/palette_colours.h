// The Paint side panel's current palette and its pen colours: which palette of the entry list is
// current, the colour list's rows made from its colour names, a palette colour taken into the
// current pen slot as a palette reference (resolved through the level's colour pages when it
// links to another palette), and the working settings a palette colour carries: its usage and
// drawing sublayer in its flag byte and the pen options written into its name.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct PictureWindow;
struct SublayerEntry;

constexpr int32_t kPaletteColoursMax = 256;
constexpr int32_t kUsageMax = 4;  // "Freehand drawing", the last entry of the "Usage:" menu

// The current palette as the panel reads it.
struct CurrentPalette {
  const MemHandle* handle_ref;  // the word holding the palette attribute's handle; null: none
  uint32_t entry_flags;         // the entry list row's flag word
  int32_t entry_row;            // the row of the current palette in the entry list (0 none)
  int32_t count;
  uint32_t colours[kPaletteColoursMax];
  uint8_t flags[kPaletteColoursMax];
  const char* names[kPaletteColoursMax + 1];  // names[0] is the palette's own name
  const char* display[kPaletteColoursMax + 1];  // the colour list's rows, null-ended
  int32_t usage, draw_on;
};

// The text the colour list shows for a colour name: a name that begins with "%" loses
// everything up to the first blank or tab and that character (empty when there is none).
const char* palette_display_name(const char* name);
// The "Usage:" and "Draw on:" values of a colour's flag byte; the usage is held to the menu.
int32_t palette_flag_usage(uint8_t flag);
int32_t palette_flag_draw_on(uint8_t flag);
// A palette colour's word with its alpha scaled by a reference's strength (255 leaves it).
uint32_t palette_strength_apply(uint32_t colour, uint32_t strength);

// The pen options a colour name carries after "%...%": each field is -1 when the name leaves it.
struct ColourNameOptions {
  int32_t opacity, pressure, thickness;  // the three pressure checks, 0..2
  int32_t strength;                      // 1..255
  int32_t pen_mode;                      // 0..15
  int32_t direct;                        // 1: the colour becomes a direct colour
  int32_t pen_pressure, pen_size;        // below the sliders' maxima
  int32_t pen_shape;                     // 0..29
};
void colour_name_options(const char* name, int32_t pressure_max, int32_t size_max, ColourNameOptions* out);

// Makes a palette entry of the entry list current; with none, chooses one (the entry of the
// current palette number that belongs to the current sublayer, else the first palette entry).
void palette_select(PictureWindow* window, SublayerEntry* entry, int32_t row);
// The colour list's selected row, as it is used and as it is shown, becomes index (a colour of
// the current palette).
void colour_row_select(PictureWindow* window, int32_t index);
// Takes colour index of the current palette into the current pen slot; follow takes a linked
// colour's own palette. 0, or 41487 when a link was followed.
Status palette_entry_pick(PictureWindow* window, int32_t index, int32_t follow);
// The direct colour a slot's colour word stands for; modes 1 and 2 also bring its palette
// forward in the panel.
uint32_t pen_colour_resolve(PictureWindow* window, int32_t slot, uint32_t value, int32_t mode);
// Applies the current palette colour's usage (mode bit 0: page and pen settings, with its name
// options) and its drawing sublayer (mode bit 1).
void colour_entry_apply(PictureWindow* window, int32_t mode);
// The entry list's row was clicked: a palette row becomes current, a sublayer row chooses the
// palette that belongs to it; an owner row leaves the palette as it is.
void palette_row_clicked(PictureWindow* window, int32_t row);
// The colour list's row was clicked.
void palette_colour_clicked(PictureWindow* window, int32_t row);
// Switches the colour editor between the current slot's direct colour (to_palette 0) and its
// palette colour (1; follow brings the colour's palette forward). 1 when the model sheet is off
// and the colour source page became to_palette, else 0.
int32_t colour_editor_mode(PictureWindow* window, int32_t to_palette, int32_t follow, int32_t quiet);
// Copies the current colours into the level window's colour record: flags 0x1 copy the mask
// even when the colours are not copied, 0x2 redraw the item strip when it shows thumbnails,
// 0x4 do not start polling.
void level_window_colour_sync(PictureWindow* window, uint32_t flags);
// Enables or disables "Delete" while it acts on sublayers: for a sublayer row with data (entry,
// or the current row when none), a strip selection of two or more items, or flags 0x2. Flags
// 0x1 redraw it when it changed.
void picture_panel_delete_button_update(PictureWindow* window, const SublayerEntry* entry, uint32_t flags);

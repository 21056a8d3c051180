// The colour slots' own look: the pen slot buttons and the target colour show a swatch of their
// colour (half the button for a palette colour, three quarters for a direct one) over the grey
// checker, the current slot with a dashed frame and the selection basis with a corner mark, and
// tell their colour in their tip.
#pragma once
#include <cstdint>

#include "gui/button.h"

struct PictureWindow;
struct PictureWindowState;

struct SlotSwatchLook {
  FaceDrawer drawer;  // first: the button hands the drawer back
  PictureWindow* window;
  int32_t slot;  // 0..3 the pens, 4 the target colour
  char tip[64];  // the tip shown last (the tip overlay keeps pointing at it)
};

// The swatch inside a button's inner rect: its size for the colour word, at least 4 x 4, centred.
Rect slot_swatch_rect(const Rect& inner, uint32_t colour_word);
// The tip of a colour word into out: "R:%d G:%d B:%d A:%d", "Transparent color" or
// "Palette: %d Index: %d A: %d".
void slot_colour_tip_text(uint32_t colour_word, char* out, uint32_t capacity);
// Writes the swatch pixels (w x h, raw) of a colour: the colour over the grey checker, with the
// dashed frame of the current slot (4-pixel dashes, black first at the top left).
void slot_swatch_pixels(uint32_t* pixels, int32_t w, int32_t h, uint32_t colour, bool current);
// The tag colour a colour shows with while the canvas shows palette positions (0 otherwise):
// a palette position (palette number + index) or, for a direct colour word (above 0xFFFFFF), the
// low bits of its channels pick it. The transparent word takes none.
uint32_t palette_view_tag(const PictureWindowState* state, uint32_t position_or_colour);
// The same for a slot's colour word: a palette reference by its palette number + index.
uint32_t slot_view_tag(const PictureWindowState* state, uint32_t colour_word);
// A key colour's swatch in a face drawer (three quarters of the face, the current one with the
// dashed frame, only its outline while disabled).
void key_swatch_draw(FaceDrawer* drawer, uint32_t colour, bool current);
// Gives the pen slots and the target colour their swatches when the slot look is fancy enough.
void slot_swatch_looks_install(PictureWindow* window);

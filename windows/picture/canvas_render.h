// Drawing the picture window's canvas view: the visible part of the picture with the "Under:"
// and "Over:" references, the onion skin of the neighbouring pictures, the plain or checkered
// background, the supersampling of "Visual quality", the "View:" channel modes, the overlays and
// the stereoscopic pair, colour-corrected and put on the screen. It never changes the picture.
#pragma once
#include <cstdint>

struct PictureWindow;

// The Paint variant's background and the paper colours of the Record variant.
constexpr uint32_t kPaperWhite = 0xFFFFFFFF, kPaperBlack = 0xFF000000;
constexpr uint32_t kCheckerDark = 0xFF404040, kCheckerLight = 0xFFC0C0C0;

// visible: the visible window of the canvas (w x h raw words, row stride w) at the end of the
// compose buffer, past the part the view output takes.
void canvas_render(PictureWindow* window, uint32_t* visible, int32_t w, int32_t h, uint32_t background);

// Whether the view shows the canvas alone on its plain background (Paint variant, no references,
// onion skin, flipped item, stereo pair or checkerboard): then the visible window flattened on
// the background is all that the view's picture is made from.
bool canvas_render_plain(const PictureWindow* window);
// Flattens n raw words on the background as the view does.
void canvas_flatten_rows(PictureWindow* window, uint32_t* pixels, int64_t n, uint32_t background);
// canvas_render for a plain view whose visible window is already flattened.
void canvas_render_flat(PictureWindow* window, uint32_t* visible, int32_t w, int32_t h, uint32_t background);

// Takes the outlines of the selection and the floating selection off the view (on 0) or puts
// them back (on 1), redrawing the view when there is a selection; they stay off while a move
// composes the picture.
void selection_overlay_toggle(PictureWindow* window, int32_t on);

// "Shadow mask" of the Record variant: the window (w x h) is shaded from the shadow column to its
// right edge; nothing in the other variants or while the mask is off.
void record_shadow_apply(PictureWindow* window, uint32_t* pixels, int32_t w, int32_t h);

// The weight of the onion layer at index p (0 .. 6): 2, 3, 4, 5, 4, 3, 2.
inline int32_t onion_weight(int32_t p) { return p <= 3 ? p + 2 : 8 - p; }
// The level of a reference mixed by the mix-level curve: L L / 512 + (L + 1) / 2, 255 stays.
inline int32_t mix_level_curved(int32_t level) { return level == 255 ? 255 : level * level / 512 + (level + 1) / 2; }
// The layer word of a sublayer set for an item render: bit k of the set is sublayer k + 1; an
// empty set draws all.
uint32_t canvas_layer_word(uint32_t sublayers);
// "View:" modes 1 .. 4 and 6 on raw words: grey (R/4 + 5G/8 + B/8) or one channel as grey.
void raw_view_mode(uint32_t* pixels, int64_t count, int32_t mode);

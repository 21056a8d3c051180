// Colour correction of pictures on their way to the screen. The display has four sets of curves
// ("Window", "Fullscreen", "Video", "Film"); a movie may carry its own, applied before the
// display's. Each set gives red, green and blue at the bottom, middle and top of the input range,
// from which 256-entry tables are built by quadratic interpolation, and a transient strength
// that emphasises horizontal edges after the tables. Listeners are told when tables are rebuilt.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/gamma_record.h"

struct FramebufferDevice;
struct MovieRecord;

// view_colour_tables codes.
constexpr int32_t kColourTablesSet = 0;
constexpr int32_t kColourTablesRead = 1;
constexpr int32_t kColourTablesReset = 2;
constexpr int32_t kColourTablesRebuild = 3;

// view_colour_apply display types.
constexpr int32_t kDisplayTypeAuto = 0;
constexpr int32_t kDisplayTypeNone = 8;

struct ColourListener {
  ColourListener* next;
  ColourListener* previous;
  ColourListener** back_link;  // the place that points at this record
  void (*callback)(ColourListener* listener, MovieRecord* movie);
  void* user_data;
  uint32_t mask;   // the flag bits whose changes concern the listener
  uint32_t round;  // the telling round it was last called in
};

// Red, green and blue tables (768 bytes) from a curve set; a null set builds nothing.
void curve_tables_build(uint8_t* destination, const uint8_t* curve_set);
// One 256-byte table through (0, minimum), (128, middle), (256, maximum).
void quad_curve_table(uint8_t* destination, int32_t minimum, int32_t middle, int32_t maximum);
// Flags and curve sets (never the block); a null source gives the defaults.
void gamma_record_copy(const GammaRecord* source, GammaRecord* destination);
// Works on the movie's record when a movie is given, else on the display's.
Status view_colour_tables(GammaRecord* record, int32_t code, MovieRecord* movie);
// Corrects the device's picture in place for the display type.
void view_colour_apply(FramebufferDevice* device, MovieRecord* movie, int32_t display_type);

// Clears the listener's callback, user data and mask and links it at the head of the list.
void colour_listener_init(ColourListener* listener);
// Takes the listener out of the list (nothing when it is not linked).
void colour_listener_unlink(ColourListener* listener);
// The display's record, null while the framebuffer module is down.
GammaRecord* display_gamma();

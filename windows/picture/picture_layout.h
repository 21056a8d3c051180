// Placing the variant's panel in the level window's content area: the Paint side area left of
// the canvas, the Record capture panel and its info line, and the panels made inactive or
// recomputed around a layout.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct LevelWindow;
struct PictureWindow;
struct Rect;

// Takes the side area off the left of the canvas rectangle (Paint: the side panel with its
// sizer; Record: the exposure-sheet pane when "Exposure sheet mode" is on).
void picture_side_area_place(PictureWindow* window, Rect* canvas);
// The width the Paint side area takes: 0 when F < d + s, else the smaller of F - 10 and
// d + s + P + z (P the remembered panel width, at least d).
int32_t paint_side_width(int32_t F, int32_t d, int32_t s, int32_t P, int32_t z);
// The capture panel's parameter column width for c = the content's right edge less the gap.
int32_t capture_parameter_column(int32_t c, int32_t list_preferred);

Status capture_panel_layout(LevelWindow* level);
// The capture info line: while flipping, the flipped item's distance and name; with the time-lapse
// window open and a stand script's info shown, that custom format; else the picture size (and in
// "Configure pegs" and "Test recognition" the field's) with the field shape's name. A line that
// needs more than the info label's preferred width widens it and lays the panel out again when
// the label is placed; one that fits redraws a placed label.
void capture_info_update(LevelWindow* level);
// As capture_info_update; without relayout only the preferred width grows (the layout that is
// running places the label).
void capture_info_refresh(PictureWindow* window, bool relayout);
// Builds the info text from a custom format of at most 255 bytes: %W/%w width, %H/%h height,
// %R/%r the aspect name (at most six of them), "%%" one percent sign, other % pairs copied as they
// are, a % at the very end dropped. Writes at most size bytes into out.
void capture_info_format(const char* format, uint32_t length, int32_t width, int32_t height,
                         const char* aspect, char* out, uint32_t size);
void capture_panel_disable(PictureWindow* window);
void capture_panel_update(PictureWindow* window);
Status paint_panel_layout(LevelWindow* level);
void paint_panel_disable(PictureWindow* window);
void paint_panel_update(PictureWindow* window);

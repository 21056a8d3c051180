// Styled frames: filling a box and drawing the band between its outer rect and an inner rect in
// one of the theme's styles (raised, sunken, double rings, solid, shadows, outlines, round
// caps), for rectangles and for polygons. Colours are theme codes whose role (the low three
// bits) is replaced by the role of each edge.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "display/polygon.h"
#include "foundation/rect.h"

// Edge roles of a frame style: the left band's role and eight direction entries.
struct FrameStyleTable {
  uint8_t left;
  uint8_t entries[8];
};

const FrameStyleTable* frame_style_table(uint32_t style);

void frame_band_draw(const Rect* outer, const Rect* inner, uint32_t colour, uint32_t style);
void frame_draw_styled(const Rect* outer, const Rect* inner, uint32_t colour, uint32_t style,
                       uint32_t fill);
void box_fill_framed(const Rect* outer, const Rect* inner, uint32_t colour, uint32_t style,
                     uint32_t fill);
void theme_frame_draw(const Rect* outer, const Rect* content, const Rect* clip,
                      const Rect* keep_out, uint32_t code, uint32_t fill);

// {x, y, pixel height, pixel width}: where polygons are drawn and the pixel aspect that decides
// which of their edges count as steep.
struct PolygonOrigin {
  int32_t x, y, pixel_height, pixel_width;
};

// scratch holds at least 2 * count + 2 points.
void polygon_frame_draw(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                        const PolygonOrigin* origin, uint32_t colour, uint32_t style,
                        DrawPoint* scratch);
void polygon_framed_fill(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                         const PolygonOrigin* origin, uint32_t fill, uint32_t flags,
                         uint32_t outline);
void polygon_frame_outline(const PolygonPoint* outer, const PolygonPoint* inner, int32_t count,
                           const PolygonOrigin* origin, uint32_t colour, uint32_t style,
                           uint32_t code);

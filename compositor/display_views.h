// The three shared picture display views of the fx module. Windows that show a finished picture
// in a part of themselves (picture window, level windows' light table and preview, playlist,
// player thumbnails) borrow one of them instead of keeping a display framebuffer each: a view is
// opened or re-opened only when the window or the picture size changes, so a window showing
// pictures of up to three sizes keeps one view for each.
#pragma once
#include <cstdint>

#include "image/image_descriptor.h"

struct WindowRecord;
struct MovieRecord;

constexpr int kDisplayViews = 3;

// Clears the three views (closed, bound to no window).
void display_views_init();
// Shows the picture (its width, height, word count, and its picture slot's words and form) with
// its top-left corner at (x, y) of the window, clipped to the window, after the colour correction
// of the movie (or only the display's when none); while the window is drawn through an off-screen
// buffer of its own (the current drawing target), into that buffer at (x, y) of it. Nothing when
// no part lies inside the window or the view cannot be opened.
void picture_display_show(WindowRecord* window, const ImageDescriptor* picture, MovieRecord* movie,
                          int32_t x, int32_t y);
// The same for width x height words of a form (0 raw, kPictureRunCoded).
void picture_words_show(WindowRecord* window, uint32_t* words, uint32_t form, int32_t width, int32_t height,
                        MovieRecord* movie, int32_t x, int32_t y);
// Fills a picture of width x height pool pixels through fill, which answers the picture's form
// (0 raw, kPictureRunCoded), and shows it in the window at (x, y) as picture_display_show does.
// Nothing without pixels.
using PictureFill = uint32_t (*)(uint32_t* pixels, int32_t width, int32_t height, const void* data);
void picture_display_fill(WindowRecord* window, int32_t x, int32_t y, int32_t width, int32_t height,
                          PictureFill fill, const void* data);
// Closes every open view and unbinds all three; windows that showed pictures call it when they
// close.
void display_views_close();

// The view of that number and the window it is bound to (for tests and diagnostics).
const FramebufferDevice* display_view(int index);
const WindowRecord* display_view_window(int index);

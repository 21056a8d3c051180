// Pieces the program's dialog windows are built from: gadget values that show a text of the
// base text set, attaching a gadget, redrawing the whole window, the close key (armed by its
// press, acting on its release), and a picture drawn at the size of a framebuffer view.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "gui/framebuffer_view.h"
#include "gui/gadget_value.h"

struct ListGadget;
struct MessageRecord;

// A value showing text `id` (an odd id is a raw text, an even one a formatted text).
uint8_t dialog_text_kind(uint32_t id);
GadgetValue dialog_text_value(uint32_t value, uint32_t id);
// Makes a gadget active and puts it into the window's gadget list.
void dialog_attach(WindowRecord* window, GadgetRecord* gadget);
// Puts a list into the window's gadget list with its two scroll bars behind it, so that they
// are drawn again with the rest and take the pointer.
void dialog_list_attach(WindowRecord* window, ListGadget* list);
// Measured in the dialog font on the window's target: the widest of the texts, each with the
// outset added; *line_height (when given) gets the height of a text line, at least 8.
int32_t dialog_texts_widest(WindowRecord* window, const char* const* texts, int count, int32_t outset,
                            int32_t* line_height);
// Redraws the whole window when it is open.
void dialog_redraw(WindowRecord* window);
// For a key message: true when it is the release of the "close" key whose press the window saw
// while it was the active window (the press only arms it).
bool dialog_close_key(MessageRecord* message, bool* armed);

// A picture of whole pixels at a view's size, kept between drawings.
struct ViewPicture {
  uint32_t* pixels;
  int32_t width, height;
};
// The picture at the size of the shown view, reallocated when the size changed; null when the
// view shows nothing or there is no memory.
uint32_t* view_picture_at_size(FramebufferView* view, ViewPicture* picture);
// Hands the picture to the view as its content; view_picture_render then shows it.
void view_picture_attach(FramebufferView* view, ViewPicture* picture);
void view_picture_render(FramebufferView* view);
void view_picture_free(ViewPicture* picture);

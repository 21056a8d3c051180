// The text input's number text and its parse, the password mask, the paste of clipboard and
// selection texts with the cut at the capacity, the publication of the selection, and painting.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/clipboard.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "gui/input_task.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/text_input.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

namespace {

// Converts a text input's value to and from text, pastes into it, publishes its selection and
// paints it. INPUT_NUMERIC decides whether the gadget's value is a number or a text, and the paste
// and publication branch on it. A numeric paste goes through number_text to get the present
// digits, inserts into a work copy and lets number_parse store the result; a text paste edits the
// buffer in place. Painting uses the segments, scroll and arrow shapes already stored in the
// gadget and changes none of them.
constexpr uint32_t kMaxLeadingZeros = 12;  // sign, zeros and ten digits fit the number buffer
constexpr uint32_t kMaxNumberChars = 18;

// These two casts are unchecked, so numeric() has to be consulted before choosing one.
NumberValue* number_of(InputGadget* in) { return static_cast<NumberValue*>(in->gadget.value); }
TextValue* text_of(InputGadget* in) { return static_cast<TextValue*>(in->gadget.value); }
bool numeric(const InputGadget* in) { return in->input_flags & INPUT_NUMERIC; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes bytes [from, to) of a zero-terminated text.
void cut_bytes(char* text, uint32_t from, uint32_t to) {
  uint32_t length = text_length(text);
  // Clamping lets a stale selection end past the text pass, and a start beyond the end then cuts
  // nothing. For "abcdef" with 2 and 4, the last three bytes, "ef" and the terminator, move down
  // to give "abef".
  to = std::min(to, length);
  if (from >= to) return;
  std::memmove(text + from, text + to, length - to + 1);
}

// Opens a gap of n bytes at position and copies the bytes in.
void insert_bytes(char* text, uint32_t position, const char* bytes, uint32_t n) {
  // The position must not exceed the length, or the unsigned byte count would wrap, and the text
  // needs room for n more bytes. The inserted bytes must lie outside the text, whose tail moves
  // first.
  uint32_t length = text_length(text);
  std::memmove(text + position + n, text + position, length - position + 1);
  std::memcpy(text + position, bytes, n);
}

// Whether the bytes at position begin a two-byte escape (backslash and an escape letter).
bool two_byte_escape(const char* text, uint32_t position) {
  return text[position] == '\\' && text[position + 1] &&
         text_next_char(text, position) == position + 2;
}

}  // namespace

uint32_t number_text(InputGadget* in, char* out) {
  NumberValue* v = number_of(in);
  // A blank field shows an empty text as long as its magnitude is 0. Once the value is nonzero the
  // flag is dropped here, so asking for the text can change the gadget.
  if (in->input_flags & INPUT_BLANK) {
    if (v->magnitude == 0) {
      out[0] = 0;
      return 0;
    }
    in->input_flags &= ~INPUT_BLANK;
  }
  uint32_t n = 0;
  if (v->negative) {
    out[n++] = '-';
    // A negative zero shows as a lone minus sign. It is what number_parse stores for "-", so a
    // sign entered before its digits survives the round trip.
    if (v->magnitude == 0) {
      out[n] = 0;
      return n;
    }
  }
  uint32_t zeros = std::min(in->leading_zeros, kMaxLeadingZeros);
  for (uint32_t i = 0; i < zeros; ++i) out[n++] = '0';
  n += uint_to_text(v->magnitude, out + n);
  out[n] = 0;
  return n;
}

// Stores the parsed sign, leading zeros and magnitude, or answers STATUS_NONE and leaves the
// magnitude and sign alone. A minus sign needs INPUT_SIGNED. Zeros are counted apart because the
// magnitude cannot hold them: "007" gives 2 zeros and the value 7.
Status number_parse(InputGadget* in, const char* text) {
  NumberValue* v = number_of(in);
  uint32_t i = 0, negative = 0;
  if (text[0] == '-') {
    if (!(in->input_flags & INPUT_SIGNED)) return STATUS_NONE;
    negative = 1;
    i = 1;
  }
  uint32_t zeros = 0;
  while (text[i + zeros] == '0') ++zeros;
  uint32_t rest = i + zeros;
  uint32_t value = 0;
  if (is_digit(text[rest]) && text_to_uint(text + rest, &value) != STATUS_OK) return STATUS_NONE;
  bool percent = in->input_flags & INPUT_PERCENT;
  bool more = text[rest] != 0;
  if (value != 0) {
    in->leading_zeros = zeros;
  } else {
    // One of the zeros is the digit of the value itself, so "00" keeps a single leading zero and
    // is not lengthened when written out again.
    in->leading_zeros = zeros > 0 ? zeros - 1 : 0;
    if (!(percent && more)) {
      v->magnitude = 0;
      v->negative = negative;
      return STATUS_OK;
    }
  }
  if (percent && more) {
    uint32_t length = text_length(text);
    if (length > 0 && text[length - 1] == '%') {
      // The added 50 rounds to the nearest whole: 15% of a base of 250 is (3750 + 50) / 100 = 38.
      // The product needs 64 bits, and the result is capped before it is narrowed.
      uint64_t scaled = (uint64_t(in->percent_base) * value + 50) / 100;
      value = uint32_t(std::min<uint64_t>(scaled, 0xFFFFFFFFu));
    }
  }
  if (value > v->maximum) {
    // A value too large becomes the maximum the first time and is refused once the maximum is
    // already stored. With a maximum of 100 and a magnitude of 25, "250" stores 100; a following
    // "1005" is rejected.
    if (v->magnitude >= v->maximum) return STATUS_NONE;
    value = v->maximum;
  }
  v->magnitude = value;
  v->negative = negative;
  return STATUS_OK;
}

// Writes one '#' for each character, not each byte, through text_encode_into. Up to 99 characters
// fit the local array and longer texts take a heap block.
Status password_text(const char* text, char* out, uint32_t capacity, uint32_t* out_length) {
  uint32_t n = text_char_count(text);
  char local[100];
  char* mask = local;
  if (n + 1 > sizeof local) {
    mask = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!mask) {
      // Without memory the mask shrinks to a single '#' in the local array, so the call still
      // produces an output.
      mask = local;
      n = 1;
    }
  }
  std::memset(mask, '#', n);
  mask[n] = 0;
  Status status = text_encode_into(mask, out, capacity, out_length);
  if (mask != local) std::free(mask);
  return status;
}

// Inserts clipboard or selection text and returns the position after it, or the insertion position
// if nothing went in. Bit 0 of kind selects the clipboard over the primary selection, bit 1
// continues one character beyond skip, and 0x80 first removes the selected range. A null buffer
// means the gadget's own storage.
uint32_t input_paste(InputGadget* in, char* buffer, uint32_t position, uint32_t skip,
                     uint32_t kind) {
  const char* source = clipboard_paste((kind & 1) ? CLIPBOARD_CLIPBOARD : CLIPBOARD_PRIMARY);
  if (!source) return position;
  bool replace_whole = in->input_flags & INPUT_REPLACE_WHOLE;
  bool continued = (kind & 3) >= 2;
  if (numeric(in)) {
    if (!buffer) buffer = in->number_buffer;
    if (replace_whole) {
      buffer[0] = 0;
      position = 0;
    } else {
      // The gadget's number buffer is refilled from the value; a buffer passed by the caller is
      // taken as it stands.
      if (buffer == in->number_buffer) number_text(in, buffer);
      if (kind & 0x80) {
        cut_bytes(buffer, in->sel_start, in->sel_end);
        position = std::min(in->sel_start, text_length(buffer));
      }
    }
    char first = source[0];
    // The source has to start with a digit, or with a minus sign if the field is signed and the
    // insertion is at the very front. From "-42 kg" the run is then 3 characters long.
    if (!(is_digit(first) || (first == '-' && (in->input_flags & INPUT_SIGNED) && position == 0)))
      return position;
    uint32_t run = 1;
    while (is_digit(source[run])) ++run;
    uint32_t from = skip + (continued ? 1 : 0);
    in->end_char = uint8_t(from);
    if (run <= from) return position;
    uint32_t length = text_length(buffer);
    // Existing and pasted characters together stay within 18, which also bounds the work copy
    // below.
    uint32_t n = std::min(run - from, length < kMaxNumberChars ? kMaxNumberChars - length : 0);
    if (n == 0) return position;
    char work[sizeof in->number_buffer + kMaxNumberChars + 1];
    std::memcpy(work, buffer, length + 1);
    // Parsing a copy means a refused number leaves both the buffer and the returned position
    // without the pasted digits.
    insert_bytes(work, position, source + from, n);
    in->input_flags &= ~INPUT_BLANK;
    uint32_t answer = position;
    if (number_parse(in, work) == STATUS_OK) answer = position + n;
    if (in->byte_length < answer) in->leading_zeros = 0;
    return answer;
  }
  TextValue* v = text_of(in);
  if (!buffer) buffer = v->text;
  if (!buffer || v->capacity == 0) return position;
  // The characters to insert: from the skip to the end or to the first two-byte escape.
  uint32_t start = skip;
  uint32_t source_length = text_length(source);
  if (start > source_length) return position;
  // Steps over a whole character, so a continued paste cannot start in the middle of a multi-byte
  // one.
  if (continued && source[start]) start = text_next_char(source, start);
  uint32_t end = start, n = 0;
  while (source[end] && !two_byte_escape(source, end)) {
    end = text_next_char(source, end);
    ++n;
  }
  // Recorded before the trimming below, so it marks the end of the run in the source, not of what
  // fitted.
  in->end_char = uint8_t(end);
  bool at_end;
  if (replace_whole) {
    buffer[0] = 0;
    position = 0;
    at_end = true;
  } else {
    if (kind & 0x80) {
      cut_bytes(buffer, in->sel_start, in->sel_end);
      position = std::min(in->sel_start, text_length(buffer));
    }
    // Tested after the selection is removed, since that can move the position to the end of the
    // text.
    at_end = position >= text_length(buffer);
  }
  uint32_t present = text_length(buffer);
  uint32_t present_chars = text_char_count(buffer);
  bool cut = false;
  // Drops whole characters from the end until both limits hold; using >= on the capacity keeps a
  // byte for the terminator. With a capacity of 10 and 6 bytes present, a 5-byte source of
  // single-byte characters is trimmed to 3, giving 9 bytes and the terminator. cut_char ends as
  // the first byte of the earliest character dropped.
  while (end > start && (present + (end - start) >= v->capacity || present_chars + n > v->max_chars)) {
    end = text_prev_char(source, end);
    --n;
    in->cut_char = uint8_t(source[end]);
    cut = true;
  }
  if (cut && (replace_whole || at_end)) in->input_flags |= INPUT_PASTE_CUT;
  if (end == start) return position;
  insert_bytes(buffer, position, source + start, end - start);
  return position + (end - start);
}

void input_publish_selection(InputGadget* in, const char* text, int32_t target) {
  // A password's text must not reach the selection, where other programs could read it.
  if (in->input_flags & INPUT_PASSWORD) return;
  if (in->sel_start >= in->sel_end) {
    selection_set(&in->gadget, nullptr, 0, target);
    return;
  }
  char number[sizeof in->number_buffer];
  // A null text stands for the gadget's current value, which for a number has to be written out
  // first.
  if (!text) {
    if (numeric(in)) {
      number_text(in, number);
      text = number;
    } else {
      text = text_of(in)->text;
    }
  }
  if (!text) return;
  uint32_t length = text_length(text);
  if (in->sel_start >= length) return;
  // The selection end may lie past the text, so the published length is clamped to what is there.
  uint32_t end = std::min(in->sel_end, length);
  selection_set(&in->gadget, text + in->sel_start, int32_t(end - in->sel_start), target);
}

namespace {

uint32_t inactive_form(const InputGadget* in, uint32_t code) {
  return (in->gadget.flags & GADGET_INACTIVE_LOOK) ? theme_code_inactive(code) : code;
}

void draw_arrow_half(const InputGadget* in, const GadgetDrawFrame* f, const Rect& half,
                     const PolygonPoint* tri, const PolygonPoint* inset, uint32_t count, bool held,
                     uint32_t field_colour) {
  uint32_t a = inactive_form(in, in->arrow_code);
  uint32_t code = held ? (a | 8) : a;
  if (in->gadget.flags & GADGET_GRAB) code = theme_code_on(code);
  if (theme_style(theme_role(code, 1)) == 0) code = theme_role(code, 3);
  PolygonOrigin origin{half.x1 - f->ox, half.y1 - f->oy, gui_pixel_height(), gui_pixel_width()};
  PolygonPoint in3[3];
  // Inset corners beyond count repeat the outer triangle's, so the frame band has no width at
  // those corners.
  for (int k = 0; k < 3; ++k) in3[k] = uint32_t(k) < count ? inset[k] : tri[k];
  // Richer themes give each half its own framed box with the triangle inside; simpler ones fill it
  // with the field colour and frame the triangle itself.
  if (theme_complexity(a) >= 3) {
    Rect o = widget_shift(f, half);
    int32_t fr = theme_frame(code), fv = theme_frame_scaled(code);
    Rect i = {o.x1 + fr, o.y1 + fv, std::max(o.x1 + fr, o.x2 - fr), std::max(o.y1 + fv, o.y2 - fv)};
    box_fill_framed(&o, &i, code, theme_style(code), code);
    polygon_framed_fill(tri, in3, 3, &origin, theme_role(code, 1), theme_style(theme_role(code, 1)), 0);
  } else {
    widget_fill(f, half, field_colour);
    polygon_framed_fill(tri, in3, 3, &origin, code, theme_style(theme_role(code, 1)), 0);
  }
}

}  // namespace

// Paints from back to front: field, selection bands and text, caret, frame, then the arrow column.
// The order matters because text is not clipped to the frame, so the later steps have to cover
// what runs over.
void input_draw(InputGadget* in, const Rect* clip) {
  GadgetDrawFrame f;
  if (!widget_draw_begin(&in->gadget, clip, &f)) return;
  const Rect& r = in->gadget.box.rect;
  bool editing = in->input_flags & INPUT_EDITING;
  bool prompt = (in->input_flags & INPUT_PROMPT_MASK) && !editing;
  uint32_t F = in->text_code, H = in->highlight_code, T = in->text_role_code;
  if (editing) {
    F = theme_code_on(F);
    H = theme_code_on(H);
    T = theme_code_on(T);
  }
  F = inactive_form(in, F);
  H = inactive_form(in, H);
  T = inactive_form(in, T);
  uint32_t s = ((in->gadget.flags & GADGET_GRAB) || (in->arrow_state & 1)) ? 8 : 0;
  uint32_t field = prompt ? 0x5E0 : (F | s);
  widget_fill(&f, r, field);
  Rect text_area = {r.x1, r.y1, r.x2 - in->arrow_width, r.y2};
  uint32_t fc = editing ? (F | 8) : F;
  uint32_t style = theme_style(fc);
  int32_t fr = theme_frame(fc), fv = theme_frame_scaled(fc);
  // These two base styles take twice the theme's frame width, so the selection bands, the caret
  // and the inner rect all have to keep clear of the doubled band.
  if ((style & STYLE_BASE_MASK) == 4 || (style & STYLE_BASE_MASK) == 5) {
    fr *= 2;
    fv *= 2;
  }
  // Text, selection and caret.
  int32_t x = r.x1 + in->hmargin - in->scroll;
  int32_t base_y = r.y1 + in->vmargin;
  bool sel_hi = theme_complexity((T & ~7u) | 3) >= 4;
  draw_set_font(in->text_code);
  int32_t caret_x = x;
  // The six segments follow each other from left to right, with 1 and 4 holding selected text. The
  // caret stands after segment 2: widths of 10, 0 and 20 put it 30 pixels from the start of the
  // text.
  for (int k = 0; k < 6; ++k) {
    const InputSegment& seg = in->segments[k];
    bool selected = k == 1 || k == 4;
    if (selected && seg.width > 0) {
      Rect band = {x, r.y1 + fv, x + seg.width, r.y2 - fv};
      // Scrolling can carry a band past either side, so it is cut to the text area inside the
      // frame and stays off the arrow column.
      band.x2 = std::min(band.x2, text_area.x2 - fr);
      band.x1 = std::max(band.x1, text_area.x1 + fr);
      widget_fill(&f, band, sel_hi ? ((T & ~7u) | 3) : (T | s));
    }
    if (seg.length > 0 && seg.text) {
      uint32_t colour = selected ? (sel_hi ? ((T & ~7u) | 1 | s) : (F | s)) : (prompt && k == 2 ? 0x5E2 : (T | s));
      draw_set_colour(colour);
      draw_text(seg.text, uint32_t(seg.length), x + seg.x - f.ox, base_y + seg.y - f.oy);
    }
    x += seg.width;
    if (k == 2) caret_x = x;
  }
  if (editing) widget_fill(&f, {caret_x, r.y1 + fv, caret_x + in->cursor_width, r.y2 - fv}, H | s);
  // The frame goes over any text that reaches into it.
  if (in->input_flags & INPUT_FLAT_FRAME) style |= 0x20;
  if (in->gadget.flags & GADGET_INACTIVE_LOOK) style |= 0x200;
  if (style & STYLE_BASE_MASK) {
    Rect o = widget_shift(&f, text_area);
    int32_t left = fr, top = fv, right = fr, bottom = fv;
    if ((style & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
      // A round-capped field is straight where it joins a neighbour or its arrow column.
      const uint64_t g = in->gadget.flags;
      // Each joined side loses its band width and sets its own style bit, so the inner rect and
      // the style agree on which sides are straight.
      if (g & 0x2000) left = 0, style |= 0x400;
      if (g & 0x4000) top = 0, style |= 0x800;
      if ((g & 0x8000) || in->arrow_width > 0) right = 0, style |= 0x1000;
      if (g & 0x10000) bottom = 0, style |= 0x2000;
    }
    // The maximum keeps the inner rect from turning inside out when the field is smaller than its
    // two bands.
    Rect i = {o.x1 + left, o.y1 + top, std::max(o.x1 + left, o.x2 - right),
              std::max(o.y1 + top, o.y2 - bottom)};
    uint32_t colour = (in->gadget.flags & GADGET_GRAB) ? field : (inactive_form(in, widget_background(&in->gadget)) | s);
    frame_draw_styled(&o, &i, colour, style, field);
  }
  if (in->arrow_width > 0) {
    // Both halves use the same middle line, the lower one starting where the upper one ends, so an
    // odd height leaves no gap.
    int32_t mid = (r.y1 + r.y2) / 2;
    Rect upper = {r.x2 - in->arrow_width, r.y1, r.x2, mid};
    Rect lower = {r.x2 - in->arrow_width, mid, r.x2, r.y2};
    draw_arrow_half(in, &f, upper, in->up_arrow, in->up_inset, in->up_inset_count,
                    in->arrow_state & 2, field);
    draw_arrow_half(in, &f, lower, in->down_arrow, in->down_inset, in->down_inset_count,
                    in->arrow_state & 4, field);
  }
  // Closes what widget_draw_begin opened; there is no return between the two once the begin has
  // succeeded.
  gadget_draw_end(&f);
}

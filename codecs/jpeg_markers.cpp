// The JPEG decoder's marker scanner: one step handles one marker segment (tables, frame and
// scan headers, JFIF and Adobe segments) or a slice of a scan's entropy-coded data. Every
// length, index, count and factor read from the file is checked before use.
#include <cstdlib>
#include <cstring>

#include "codecs/jpeg_state.h"

namespace {

// Turns the marker stream into decoder state, one jpeg_decode call at a time. While scan_active is
// set, a call goes to the block decoders; otherwise it takes the next marker and dispatches on its
// code. Each segment body is loaded into the one shared state->segment, so a handler must finish
// with it before the next is read. Tables stay in the state until replaced, a frame header has to
// come before any scan, and the first scan header moves the phase on and fixes the colour
// conversion. The end marker then hands over to jpeg_finish_picture.
inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Reads a segment's length and body into state->segment; *length is the body's size.
Status read_segment(JpegState* state, int32_t* length) {
  uint8_t head[2];
  if (jpeg_read_bytes(state, head, 2) != STATUS_OK) return STATUS_DAMAGED;
  int32_t total = int32_t(be16(head));
  // The stored length counts its own two bytes. The largest body is therefore 65535 - 2 = 65533
  // bytes, which fits the 65536-byte segment buffer.
  if (total < 2) return STATUS_DAMAGED;
  *length = total - 2;
  if (jpeg_read_bytes(state, state->segment, *length) != STATUS_OK) return STATUS_DAMAGED;
  return STATUS_OK;
}

// One segment may carry several tables back to back, each a precision and index byte followed by
// 64 one-byte or two-byte values. A bad index or a short remainder ends the loop without an error,
// and tables already stored are kept. Values stay in the order in which the segment lists them.
void read_quant_tables(JpegState* state, const uint8_t* p, int32_t left) {
  while (left >= 1) {
    int precision = p[0] >> 4, index = p[0] & 15;
    int size = precision == 0 ? 64 : 128;
    if (index > 3 || left - 1 < size) return;
    for (int k = 0; k < 64; ++k)
      state->quant[index][k] = precision == 0 ? p[1 + k] : int32_t(be16(p + 1 + 2 * k));
    p += 1 + size;
    left -= 1 + size;
  }
}

void read_huffman_tables(JpegState* state, const uint8_t* p, int32_t left) {
  // 17 bytes are the class and index byte plus the 16 counts of codes per length, the least a
  // table can occupy.
  while (left >= 17) {
    int index = p[0] & 15;
    if (index > 3) return;
    int count = 0;
    for (int i = 1; i <= 16; ++i) count += p[i];
    // The sum of the counts is the number of symbol bytes that follow. It must be checked before
    // the copy, against both the 256 possible symbols and the bytes left in the segment.
    if (count > 256 || count > left - 17) return;
    JpegHuffTable* table = (p[0] & 0x10) ? &state->ac_tables[index] : &state->dc_tables[index];
    table->bits[0] = 0;
    std::memcpy(table->bits + 1, p + 1, 16);
    std::memset(table->values, 0, sizeof(table->values));
    std::memcpy(table->values, p + 17, size_t(count));
    // Replaces the 0x80 that jpeg_state_reset puts here, which tells a loaded table from one that
    // the file has not supplied.
    table->table_state = 0;
    p += 17 + count;
    left -= 17 + count;
  }
}

// Lays the components' planes, and for progressive frames their coefficients, end to end in two
// shared allocations. Each block takes 64 samples and 64 coefficients. The allocations only grow,
// and the component pointers lead into them, so they hold only until the next call or release.
Status reserve_buffers(JpegState* state) {
  int64_t plane_bytes = 0, coef_count = 0;
  for (int i = 0; i < state->component_count; ++i) {
    JpegComponent* c = &state->components[i];
    int64_t blocks = int64_t(c->plane_blocks_x) * c->plane_blocks_y;
    plane_bytes += blocks * 64;
    coef_count += blocks * 64;
  }
  if (plane_bytes > state->planes_capacity) {
    std::free(state->planes);
    state->planes = static_cast<uint8_t*>(std::malloc(size_t(plane_bytes)));
    // The capacity falls to 0 with a failed allocation, so a later picture cannot take the null
    // pointer for a buffer that is large enough.
    state->planes_capacity = state->planes ? plane_bytes : 0;
    if (!state->planes) return STATUS_NO_MEMORY;
  }
  bool progressive = state->frame_type == 0xC2;
  if (progressive && coef_count > state->coef_capacity) {
    std::free(state->coef_store);
    state->coef_store = static_cast<int16_t*>(std::calloc(size_t(coef_count), 2));
    state->coef_capacity = state->coef_store ? coef_count : 0;
    if (!state->coef_store) return STATUS_NO_MEMORY;
    state->coef_zero = true;
  }
  if (progressive) {
    // A decode that stopped before its transform left coefficients anywhere in the store.
    if (!state->coef_zero) std::memset(state->coef_store, 0, size_t(state->coef_capacity) * 2);
    // Cleared before any scan runs, so that if this decode is abandoned the next progressive
    // picture wipes the store first.
    state->coef_zero = false;
  } else {
    // Blocks no scan reaches stay mid-grey; the progressive transform writes every block.
    std::memset(state->planes, 128, size_t(plane_bytes));
  }
  uint8_t* plane = state->planes;
  int16_t* coef = state->coef_store;
  for (int i = 0; i < state->component_count; ++i) {
    JpegComponent* c = &state->components[i];
    int64_t blocks = int64_t(c->plane_blocks_x) * c->plane_blocks_y;
    c->plane = plane;
    plane += blocks * 64;
    c->coef = progressive ? coef : nullptr;
    if (progressive) coef += blocks * 64;
  }
  return STATUS_OK;
}

// The texts naming the kinds of JPEG file the decoder refuses.
constexpr uint32_t kTextArithmetic = 0x100180, kTextLossless = 0x100182,
                   kTextHierarchical = 0x100184, kText12Bits = 0x100186,
                   kTextTwoComponents = 0x100188;

// The text naming the coding process of a frame header (or arithmetic conditioning) the
// decoder does not read, or 0.
uint32_t process_refused(uint8_t code) {
  if (code == 0xC3) return kTextLossless;
  if (code >= 0xC5 && code <= 0xC7) return kTextHierarchical;
  if (code >= 0xC9 && code <= 0xCF) return kTextArithmetic;
  return 0;
}

// Checks the frame header, then derives the block geometry that scans and buffers depend on. The
// state's frame_type stays 0 until the header fields and sampling factors have passed the first
// checks, and read_scan refuses to run while it is 0.
Status read_frame(JpegState* state, uint8_t code) {
  if (state->frame_type != 0) return STATUS_DAMAGED;  // a second frame header
  int32_t length;
  Status status = read_segment(state, &length);
  if (status != STATUS_OK) return status;
  const uint8_t* p = state->segment;
  if (length < 6) return STATUS_DAMAGED;
  if (p[0] != 8) {
    if (p[0] == 12) state->refused_text = kText12Bits;
    return STATUS_DAMAGED;
  }
  int32_t height = int32_t(be16(p + 1)), width = int32_t(be16(p + 3));
  int count = p[5];
  if (width == 0 || height == 0) return STATUS_DAMAGED;
  if (count == 2) state->refused_text = kTextTwoComponents;
  if (count == 0 || count == 2 || count > 4) return STATUS_DAMAGED;
  if (length < 6 + 3 * count) return STATUS_DAMAGED;
  if (int64_t(width) * height > jpeg_pixel_limit()) return STATUS_DAMAGED;

  int h_min = 4, v_min = 4, h_max = 1, v_max = 1;
  for (int i = 0; i < count; ++i) {
    const uint8_t* q = p + 6 + 3 * i;
    JpegComponent* c = &state->components[i];
    c->id = q[0];
    c->h = q[1] >> 4;
    c->v = q[1] & 15;
    c->quant_table = q[2];
    if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4 || c->quant_table > 3)
      return STATUS_DAMAGED;
    for (int j = 0; j < i; ++j)
      if (state->components[j].id == c->id) return STATUS_DAMAGED;
    h_min = c->h < h_min ? c->h : h_min;
    v_min = c->v < v_min ? c->v : v_min;
    h_max = c->h > h_max ? c->h : h_max;
    v_max = c->v > v_max ? c->v : v_max;
  }
  // Factors are reduced by the smallest one, since only their proportions matter: 2, 2, 2 becomes
  // 1, 1, 1, and 4, 2, 2 becomes 2, 1, 1. This shrinks the MCU and so changes mcus_x and mcus_y.
  if (h_max % h_min || v_max % v_min) return STATUS_DAMAGED;
  h_max /= h_min;
  v_max /= v_min;
  state->frame_type = code;
  state->width = width;
  state->height = height;
  state->component_count = uint8_t(count);
  state->h_max = uint8_t(h_max);
  state->v_max = uint8_t(v_max);
  // Rounds up to whole MCUs. With width 17 and h_max 2, (17 + 15) / 16 gives 2 MCUs of 16 pixels.
  state->mcus_x = (width + 8 * h_max - 1) / (8 * h_max);
  state->mcus_y = (height + 8 * v_max - 1) / (8 * v_max);
  state->frame_width = width;
  state->frame_height = height;
  state->work_total = 0;
  state->work_done = 0;
  for (int i = 0; i < count; ++i) {
    JpegComponent* c = &state->components[i];
    c->h = uint8_t(c->h / h_min);
    c->v = uint8_t(c->v / v_min);
    if (h_max % c->h || v_max % c->v) return STATUS_DAMAGED;
    c->h_ratio = uint8_t(h_max / c->h);
    c->v_ratio = uint8_t(v_max / c->v);
    // cols and rows count the blocks that hold picture content, while plane_blocks_x and
    // plane_blocks_y cover whole MCUs. At width 17 and h_max 2, a component with h = 2 has 3 cols
    // but 4 plane blocks across, and one with h = 1 has 2 of both.
    c->cols = (width + 8 * c->h_ratio - 1) / (8 * c->h_ratio);
    c->rows = (height + 8 * c->v_ratio - 1) / (8 * c->v_ratio);
    c->plane_blocks_x = state->mcus_x * c->h;
    c->plane_blocks_y = state->mcus_y * c->v;
    // Grows the frame to the widest area that any component's blocks cover. In the 17-pixel
    // example these are 8 x 1 x 3 = 24 and 8 x 2 x 2 = 32, so frame_width becomes 32.
    if (8 * c->h_ratio * c->cols > state->frame_width)
      state->frame_width = 8 * c->h_ratio * c->cols;
    if (8 * c->v_ratio * c->rows > state->frame_height)
      state->frame_height = 8 * c->v_ratio * c->rows;
    state->work_total += uint32_t(c->cols * c->rows);
  }
  // Large pictures must be backed by at least one bit of input per block before memory is
  // reserved, so a tiny file cannot claim a huge picture: 1000 bytes support at most 8000 blocks.
  // Sources of unknown size skip the test.
  if (int64_t(width) * height > kJpegFreePixels) {
    const int64_t bytes = jpeg_input_size(state);
    if (bytes >= 0 && bytes * 8 < int64_t(state->work_total)) return STATUS_DAMAGED;
  }
  return reserve_buffers(state);
}

// Chooses the colour conversion on the first scan, from the component identifiers and what the
// JFIF or Adobe segments said.
void choose_colours(JpegState* state) {
  if (state->component_count == 1) {
    state->colour_kind = kJpegGrey;
  } else if (state->component_count == 3) {
    uint32_t ids = 0;
    for (int i = 0; i < 3; ++i) {
      uint8_t id = state->components[i].id;
      // Each letter sets its own bit, so 7 means that R, G and B are all present, in any order.
      // The letters count only when no segment has already set colour_kind.
      ids |= id == 'R' ? 1 : id == 'G' ? 2 : id == 'B' ? 4 : 0;
    }
    if (state->colour_kind == 0) state->colour_kind = ids == 7 ? kJpegRgb : kJpegYcc;
    if (state->colour_kind != kJpegRgb) state->colour_kind = kJpegYcc;
  } else {
    state->colour_kind = state->colour_kind == kJpegRgb ? kJpegCmyk : kJpegYcck;
  }
  uint32_t w = uint32_t(state->width), h = uint32_t(state->height);
  // Unequal densities mean pixels that are not square, so one side is stretched to compensate: 100
  // x 100 at densities 2 and 1 counts as 100 x 200. Zero densities are ignored, which also avoids
  // a division by zero.
  if (state->density_x && state->density_y && state->density_x != state->density_y) {
    if (state->density_y < state->density_x)
      h = uint32_t(uint64_t(h) * state->density_x / state->density_y);
    else
      w = uint32_t(uint64_t(w) * state->density_y / state->density_x);
  }
  // Stores the width's share of width plus height on a 16-bit scale. Equal sides give 32767, and 2
  // to 1 gives 43690.
  state->aspect = uint32_t((uint64_t(w) * 65537 + h - 1) / (uint64_t(w) + h) - 1);
}

Status read_scan(JpegState* state) {
  if (state->frame_type == 0) return STATUS_DAMAGED;
  int32_t length;
  Status status = read_segment(state, &length);
  if (status != STATUS_OK) return status;
  const uint8_t* p = state->segment;
  if (length < 1) return STATUS_DAMAGED;
  int count = p[0];
  // The body is one count byte, two bytes per component and three closing bytes, so three
  // components need exactly 10.
  if (count < 1 || count > 4 || length != 2 * count + 4) return STATUS_DAMAGED;
  // Happens on the first scan only. Once the phase has changed, later application segments no
  // longer reach read_app, so the colour choice and aspect stay fixed.
  if (state->phase == kJpegPhaseHeaders) {
    state->phase = kJpegPhaseScan;
    choose_colours(state);
  }
  for (int i = 0; i < count; ++i) {
    JpegComponent* found = nullptr;
    for (int j = 0; j < state->component_count; ++j)
      if (state->components[j].id == p[1 + 2 * i]) found = &state->components[j];
    if (!found) return STATUS_DAMAGED;
    // Only the slots before i have been filled by this header; later ones may still hold a
    // previous scan's components.
    for (int j = 0; j < i; ++j)
      if (state->scan_components[j] == found) return STATUS_DAMAGED;
    found->dc_table = p[2 + 2 * i] >> 4;
    found->ac_table = p[2 + 2 * i] & 15;
    if (found->dc_table > 3 || found->ac_table > 3) return STATUS_DAMAGED;
    found->dc_pred = 0;
    state->scan_components[i] = found;
  }
  for (int i = count; i < 4; ++i) state->scan_components[i] = nullptr;
  state->scan_count = count;
  const uint8_t* q = p + 1 + 2 * count;
  uint8_t ss = q[0], se = q[1], ah = q[2] >> 4, al = q[2] & 15;
  if (state->frame_type != 0xC2) {
    if (ss != 0 || se != 63 || ah != 0 || al != 0) return STATUS_DAMAGED;
  } else {
    // A progressive scan carries either first coefficients alone (0 to 0) or a band that excludes
    // them, and a band belongs to a single component. A refinement scan adds exactly one bit of
    // precision, so ah = 2 requires al = 1.
    bool dc = ss == 0 && se == 0;
    bool ac = ss >= 1 && ss <= se && se <= 63;
    if ((!dc && !ac) || al > 13 || (ah != 0 && ah != al + 1)) return STATUS_DAMAGED;
    if (ac && count != 1) return STATUS_DAMAGED;
  }
  if (count > 1) {
    int blocks = 0;
    for (int i = 0; i < count; ++i)
      blocks += state->scan_components[i]->h * state->scan_components[i]->v;
    // An interleaved MCU may hold at most 10 blocks. Factors 2x2, 1x1 and 1x1 make 4 + 1 + 1 = 6.
    if (blocks > 10) return STATUS_DAMAGED;
  }
  state->ss = ss;
  state->se = se;
  state->ah = ah;
  state->al = al;
  // Bits and end-of-band runs must not carry over from the previous scan. The restart countdown is
  // copied here, so a new interval takes effect from the next scan header.
  state->eob_run = 0;
  state->bit_acc = 0;
  state->bit_count = 0;
  state->fake_bits = 0;
  state->restarts_left = state->restart_interval;
  state->scan_done = 0;
  // A scan of one component advances block by block over its content only, without the MCU
  // padding; an interleaved scan counts whole MCUs.
  state->scan_units = count == 1 ? int64_t(state->scan_components[0]->cols) *
                                       state->scan_components[0]->rows
                                 : int64_t(state->mcus_x) * state->mcus_y;
  state->scan_active = true;
  return STATUS_CONTINUE;
}

// An Adobe segment sets the colour kind unconditionally and JFIF only when it is still unset, so
// Adobe wins in either order. Comparing five bytes includes the zero that ends "JFIF".
void read_app(JpegState* state, uint8_t code, int32_t length) {
  const uint8_t* p = state->segment;
  if (code == 0xE0 && length >= 14 && std::memcmp(p, "JFIF", 5) == 0) {
    if (state->colour_kind == 0) state->colour_kind = kJpegYcc;
    state->density_x = uint16_t(be16(p + 8));
    state->density_y = uint16_t(be16(p + 10));
  } else if (code == 0xEE && length >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
    state->colour_kind = p[11] == 0 ? kJpegRgb : kJpegYcc;
  }
}

// The next marker code: a 0xFF, any fill bytes after it, and the code. Other bytes before it
// are passed over. False at the end of the data.
bool next_marker(JpegState* state, uint8_t* code) {
  // The entropy reader has already consumed this marker's bytes from the input, so it must be
  // taken from the state or it would be lost.
  if (state->pending_marker >= 0) {
    *code = uint8_t(state->pending_marker);
    state->pending_marker = -1;
    return true;
  }
  uint8_t byte;
  for (;;) {
    if (!jpeg_next_byte(state, &byte)) return false;
    if (byte != 0xFF) continue;
    do {
      if (!jpeg_next_byte(state, &byte)) return false;
    } while (byte == 0xFF);
    // FF 00 is stuffed data rather than a marker, so the search goes on.
    if (byte != 0) {
      *code = byte;
      return true;
    }
  }
}

}  // namespace

// Callers repeat this while it returns STATUS_CONTINUE. Once the phase is done or failed, further
// calls get STATUS_DENIED and read nothing.
Status jpeg_decode(JpegState* state) {
  if (state->phase == kJpegPhaseDone || state->phase == kJpegPhaseFailed) return STATUS_DENIED;
  if (state->scan_active) {
    Status status = state->frame_type == 0xC2 ? jpeg_decode_mcu_progressive(state)
                                              : jpeg_decode_mcu_sequential(state);
    // STATUS_OK from a block decoder ends only that slice, so it becomes STATUS_CONTINUE; the
    // picture is completed through the end marker.
    return status == STATUS_OK ? STATUS_CONTINUE : status;
  }
  uint8_t code;
  if (!next_marker(state, &code)) {
    state->phase = kJpegPhaseFailed;
    return STATUS_IO;
  }
  int32_t length;
  Status status;
  switch (code) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
      status = read_frame(state, code);
      return status == STATUS_OK ? STATUS_CONTINUE : status;
    case 0xC4:
      status = read_segment(state, &length);
      if (status != STATUS_OK) return status;
      read_huffman_tables(state, state->segment, length);
      return STATUS_CONTINUE;
    case 0xDB:
      status = read_segment(state, &length);
      if (status != STATUS_OK) return status;
      read_quant_tables(state, state->segment, length);
      return STATUS_CONTINUE;
    case 0xDD:
      status = read_segment(state, &length);
      if (status != STATUS_OK) return status;
      if (length >= 2) state->restart_interval = int32_t(be16(state->segment));
      return STATUS_CONTINUE;
    case 0xDA:
      return read_scan(state);
    case 0xD9:
      // An end marker before any scan has nothing to finish and is passed over.
      if (state->phase != kJpegPhaseScan) return STATUS_CONTINUE;
      return jpeg_finish_picture(state);
    case 0xD8:
    case 0x01:
      return STATUS_CONTINUE;
    default:
      break;
  }
  // 0xC4 lies within this range but was handled in the switch. 0xC8 is refused too, with
  // refused_text left at 0.
  if (code == 0xC3 || (code >= 0xC5 && code <= 0xCF)) {
    state->refused_text = process_refused(code);
    return STATUS_DENIED;
  }
  if (code >= 0xD0 && code <= 0xD7) return STATUS_CONTINUE;  // a stray restart marker
  // The remaining segments are read in full even when their content is ignored, so that bytes in
  // their bodies are not mistaken for markers.
  status = read_segment(state, &length);
  if (status != STATUS_OK) return status;
  if (code >= 0xE0 && code <= 0xEF && state->phase == kJpegPhaseHeaders)
    read_app(state, code, length);
  return STATUS_CONTINUE;
}

// Texts of a gadget value by source kind.
#include "gui/gadget_value.h"

#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_string.h"

namespace {

// Finds text n of a value in whichever form its source has, and converts it for display or to the
// internal form. stored_text does the lookup for both value_text and value_text_internal, and
// value_choice_count uses its found flag to see where a list ends. Converted texts share the
// scratch buffer, and decoded external texts share one static buffer, so a caller must finish with
// one text before asking for the next.
constexpr uint32_t kExternalDecodeSize = 4096;

bool is_chain(uint8_t kind) { return kind == VALUE_ENTRIES || kind == VALUE_ENTRIES_RAW; }
bool is_array(uint8_t kind) { return kind == VALUE_ARRAY || kind == VALUE_ARRAY_RAW; }
bool is_single(uint8_t kind) { return kind >= VALUE_TEXT && kind <= VALUE_TEXT_EXTERNAL; }

// The stored text n of a value, as held (null when missing); found reports whether entry n
// exists at all.
const char* stored_text(const GadgetValue* value, uint32_t n, bool* found = nullptr) {
  if (found) *found = false;
  if (!value || !value->source) return nullptr;
  uint8_t kind = value->source_kind;
  if (is_chain(kind)) {
    auto* entry = static_cast<const ChoiceEntry*>(value->source);
    for (uint32_t i = 0; entry && i < n; ++i) entry = entry->next;
    if (!entry) return nullptr;
    // An entry without text is still found, so null with found set means a blank choice, while
    // null without it means the end of the chain.
    if (found) *found = true;
    return entry->text;
  }
  if (is_array(kind)) {
    auto* texts = static_cast<const char* const*>(value->source);
    // Each pointer before n is tested, so the walk stops at the closing null and texts[n] is read
    // only within the array.
    for (uint32_t i = 0; i < n; ++i)
      if (!texts[i]) return nullptr;
    if (found) *found = texts[n] != nullptr;
    return texts[n];
  }
  // A single text is the answer for whatever n is asked; callers that count must treat it as one
  // choice.
  if (is_single(kind)) {
    if (found) *found = true;
    return static_cast<const char*>(value->source);
  }
  return nullptr;
}

char* external_decoded(const char* external) {
  // Kept apart from the scratch buffer because value_text encodes from here into that buffer. The
  // next external text overwrites it.
  static char buffer[kExternalDecodeSize];
  uint32_t written = 0;
  text_decode(external, buffer, sizeof buffer, &written);
  return buffer;
}

const char* encoded(const char* internal) {
  auto* out = static_cast<char*>(scratch_buffer());
  uint32_t written = 0;
  text_encode_into(internal, out, kScratchBufferSize, &written);
  return out;
}

}  // namespace

void extent_union(const Rect* add, Rect* into) {
  // An axis without size is replaced, not joined: growing {0, 0, 0, 0} by x 5 to 30 gives 5 to 30,
  // where a plain union would keep x1 at 0.
  if (into->x1 == into->x2) {
    into->x1 = add->x1;
    into->x2 = add->x2;
  } else {
    if (add->x1 < into->x1) into->x1 = add->x1;
    if (add->x2 > into->x2) into->x2 = add->x2;
  }
  if (into->y1 == into->y2) {
    into->y1 = add->y1;
    into->y2 = add->y2;
  } else {
    if (add->y1 < into->y1) into->y1 = add->y1;
    if (add->y2 > into->y2) into->y2 = add->y2;
  }
}

const char* value_text(const GadgetValue* value, uint32_t n) {
  const char* text = stored_text(value, n);
  if (!text) return nullptr;
  switch (value->source_kind) {
    case VALUE_ENTRIES:
    case VALUE_ARRAY:
    case VALUE_TEXT:
      return encoded(text);
    case VALUE_TEXT_EXTERNAL:
      return encoded(external_decoded(text));
    // The raw kinds answer the source's own pointer, so that text lives as long as the source
    // does.
    default:
      return text;
  }
}

const char* value_text_internal(const GadgetValue* value, uint32_t n) {
  const char* text = stored_text(value, n);
  if (!text) return nullptr;
  switch (value->source_kind) {
    case VALUE_ENTRIES_RAW:
    case VALUE_ARRAY_RAW:
    case VALUE_TEXT_RAW: {
      auto* out = static_cast<char*>(scratch_buffer());
      charmap_decode(text, out, kScratchBufferSize);
      return out;
    }
    case VALUE_TEXT_EXTERNAL:
      return external_decoded(text);
    default:
      return text;
  }
}

// Each step looks the entry up from the start again, so the time grows with the square of the
// length. A chain of three entries whose second has no text counts 3; a list kind without a source
// counts 0.
uint32_t value_choice_count(const GadgetValue* value, uint32_t limit) {
  if (!value || !(is_chain(value->source_kind) || is_array(value->source_kind))) return 1;
  uint32_t n = 0;
  for (;;) {
    if (limit && n >= limit) return n;
    bool found = false;
    stored_text(value, n, &found);
    if (!found) return n;
    ++n;
  }
}

int32_t value_texts_extent(const GadgetValue* value, Rect* out) {
  *out = Rect{0, 0, 0, 0};
  if (!value) return 0;
  uint8_t kind = value->source_kind;
  if (is_single(kind)) {
    if (!value->source) return 0;
  } else if (!is_chain(kind) && !is_array(kind)) {
    return 0;
  }
  uint32_t count = is_single(kind) ? 1 : value_choice_count(value, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // Each text is measured before the next call reuses the buffers. Blank texts add nothing to
    // the rect but stay in the count answered.
    const char* text = value_text(value, i);
    if (!text || !*text) continue;
    Rect extent;
    text_extent(text, text_length(text), &extent);
    if (extent.x1 == extent.x2 && extent.y1 == extent.y2) continue;
    extent_union(&extent, out);
  }
  return int32_t(count);
}

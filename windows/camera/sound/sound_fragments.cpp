// Timecode list lines, base point fragments and the play speed's rate factor.
#include "windows/camera/sound/sound_fragments.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "player/playback.h"
#include "sound/sound_item.h"

namespace {

// Works out which stretches of a sound become fragments, either from the lines of a timecode list
// or from the base points stored in the sound. Lines are parsed from their right end into a name
// and a frame range, which is then scaled to samples and cut to the allowed range; base points
// already hold sample positions. Both ways give spans with an exclusive end. Frame rates are
// counted in 1/256 frame per second, so 6400 means 25.
constexpr uint64_t kValueMax = UINT32_MAX;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ':' || c == '.'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The frame of a timecode text [first, end): groups joined by ':' or '.', the last one frames.
uint64_t timecode_frames(const char* first, const char* end, uint32_t frame_rate) {
  uint64_t groups[8] = {};
  uint32_t count = 1;
  for (const char* p = first; p < end; ++p) {
    if (is_separator(*p)) {
      // A ninth group pushes out the oldest, so the last eight count.
      if (count == 8) std::copy(groups + 1, groups + 8, groups);
      else ++count;
      groups[count - 1] = 0;
    } else {
      groups[count - 1] = std::min<uint64_t>(groups[count - 1] * 10 + uint64_t(*p - '0'), kValueMax);
    }
  }
  // A lone number is a frame counted from 1, so both "1" and "0" give frame 0.
  if (count == 1) return groups[0] ? groups[0] - 1 : 0;
  uint64_t seconds = 0;
  for (uint32_t i = 0; i + 1 < count; ++i) seconds = std::min(seconds * 60 + groups[i], kValueMax);
  // Equals seconds * frame_rate / 256 with smaller products. At rate 6400, "01:00:10:05" has 3610
  // seconds: 14 * 6400 + 26 * 6400 / 256 = 90250, and 5 more frames make 90255.
  const uint64_t frames = (seconds / 256) * frame_rate + (seconds % 256) * frame_rate / 256;
  return std::min(groups[count - 1] + frames, kValueMax);
}

// Reads a timecode backwards from *p (one past its last character): the text's start, or none.
const char* timecode_back(const char* line, const char** p) {
  const char* end = *p;
  const char* q = end;
  while (q > line && (is_digit(q[-1]) || is_separator(q[-1]))) --q;
  *p = q;
  return q < end ? q : nullptr;
}

bool name_is_component(const std::string& name) {
  // The name becomes part of an object path, so it must not step to another level.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || uint8_t(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

bool timecode_line_parse(const char* line, size_t length, uint32_t frame_rate, FragmentSpan* span) {
  if (length < 10 || line[0] == '#' || line[0] == ';') return false;
  const char* p = line + length;
  // Back over what follows the end timecode: a group in parentheses and anything no digit.
  const char* end_text = nullptr;
  while (p > line && !end_text) {
    // The whole group is skipped, so digits inside parentheses are not taken for the end timecode.
    if (p[-1] == ')') {
      while (p > line && p[-1] != '(') --p;
      if (p > line) --p;
      continue;
    }
    if (!is_digit(p[-1])) {
      --p;
      continue;
    }
    const char* token_end = p;
    const char* start = timecode_back(line, &p);
    bool range = false;
    for (const char* q = start; q + 1 < token_end; ++q) range |= q[0] == '.' && q[1] == '.';
    if (range) {
      while (p > line && !is_blank(p[-1])) --p;  // a range "a..b": sought further left
      continue;
    }
    end_text = start;
    // The end timecode names the last frame included, hence the 1 added. At rate 6400, "intro
    // 00:00:01:00 00:00:02:00" gives "intro" with frames 25 to 51.
    span->to = uint32_t(std::min<uint64_t>(timecode_frames(start, token_end, frame_rate) + 1, kValueMax));
  }
  // The span may be partly filled when the answer is false, so callers must not use it then.
  if (!end_text) return false;
  while (p > line && !is_digit(p[-1])) --p;
  const char* start_end = p;
  const char* start_text = timecode_back(line, &p);
  // A blank has to stand before the start timecode, as the name comes in front of it.
  if (!start_text || p == line || !is_blank(p[-1])) return false;
  span->from = uint32_t(timecode_frames(start_text, start_end, frame_rate));
  const char* name_end = p;
  while (name_end > line && is_blank(name_end[-1])) --name_end;
  span->name.assign(line, size_t(name_end - line));
  return name_is_component(span->name);
}

uint64_t sound_frames_to_samples(uint64_t frames, uint32_t sample_rate, uint32_t frame_rate) {
  if (!frame_rate) return 0;
  // Multiplying first keeps the precision: 25 frames at rate 6400 and 44100 samples per second
  // give 44100.
  return frames * 256 * sample_rate / frame_rate;
}

std::vector<FragmentSpan> timecode_list_spans(const char* text, size_t length, uint32_t frame_rate,
                                              uint32_t sample_rate, uint32_t range_end) {
  std::vector<FragmentSpan> spans;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
    // An overlong line ends the whole list; the spans found before it are kept.
    if (end - at >= kTimecodeLineMax) break;
    FragmentSpan span{};
    if (timecode_line_parse(text + at, end - at, frame_rate, &span)) {
      const uint64_t from = sound_frames_to_samples(span.from, sample_rate, frame_rate);
      const uint64_t to = std::min<uint64_t>(sound_frames_to_samples(span.to, sample_rate, frame_rate),
                                             range_end);
      if (from <= range_end && from < to) spans.push_back({uint32_t(from), uint32_t(to), span.name});
    }
    at = end + 1;
  }
  return spans;
}

std::vector<FragmentSpan> base_point_spans(AttributeRecord* item, uint32_t from, uint32_t to) {
  struct Base {
    uint32_t position;
    // Points into the item's record, so the chain must stay unchanged until the spans have copied
    // the names.
    const char* name;
  };
  std::vector<Base> bases;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) break;
    if (r->tag != kSoundSectionTag || r->size < 8) continue;
    const uint32_t at = be32_read(attribute_data(r));
    if (at < from || at >= to) continue;
    const char* name = reinterpret_cast<const char*>(attribute_data(r)) + 8;
    // A name without a terminator inside its record is treated as empty, so reading cannot run
    // past the data.
    if (!std::memchr(name, 0, r->size - 8)) name = "";
    bool taken = false;
    for (const Base& b : bases) taken |= b.position == at;
    // The first record at a position wins; a second would only make an empty span.
    if (!taken) bases.push_back({at, name});
  }
  std::stable_sort(bases.begin(), bases.end(),
                   [](const Base& a, const Base& b) { return a.position < b.position; });
  std::vector<FragmentSpan> spans;
  for (size_t i = 0; i < bases.size(); ++i) {
    // Base points 100 and 400 with to at 1000 give 100 to 400 and 400 to 1000; sound before the
    // first point lands in no span.
    const uint32_t end = i + 1 < bases.size() ? bases[i + 1].position : to;
    spans.push_back({bases[i].position, end, bases[i].name});
  }
  return spans;
}

uint32_t sound_speed_copy_factor(uint32_t speed) {
  const uint32_t factor = (playback_speed_factor(speed) << 8) & 0xFFFF00u;
  // The mask can leave zero, and 1 is answered instead, so the factor is never zero.
  return factor ? factor : 1;
}

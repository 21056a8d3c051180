// The capture card: loading its modes, the digitizer 'DLNK', the delegate's conversion and the
// grab.
#include "capture/capture_card.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "foundation/cpu_features.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/tag.h"
#include "foundation/text_string.h"

namespace {

// Turns one capture card's stream into pictures for the clients of a video source. probe_decklink
// loads the card, lists its modes and registers the source; a client's grab message then starts
// the stream in the wanted mode and copies out a frame when one waits. Frames come in through the
// delegate's callback, which converts them into the single buffer held here. The handshake decides
// who may touch that buffer: at 0 the callback may fill it, at 0xFF it holds a finished frame that
// the grab may read. Starting, stopping and closing all reset it to 0.
CaptureCard g_card;

// Frames delivered after the waiting one beyond which it is taken for stale: half a second at
// 25 frames a second, more than any pause between the grabs of a running live picture.
constexpr uint32_t kStaleFrames = 12;

constexpr Status kNoInterface = Status(0x80000004u);

// Points at the name arrays inside g_card, not at copies, so probe_decklink can fill in the texts
// later, as long as it does so before it registers the class.
const VdigiInfo kCardInfo{capture_attach, g_card.class_name, make_tag("DLNK"), nullptr, 0,
                          g_card.display_name};

inline uint32_t clamp_byte(int32_t v) { return uint32_t(std::min(std::max(v, 0), 255)); }

// One pixel of luma y with its pair's chroma, blue, green, red and the luma in its fourth byte:
// red from V ((V - 128) x 1435 >> 10), green from U and V, blue from U, each added to Y and
// clamped, in 32 bits (the products stay within 20 bits and the shifts are arithmetic).
inline uint32_t yuv_pixel(int32_t y, int32_t u, int32_t v) {
  const int32_t red = ((v - 128) * 1435) >> 10;
  const int32_t green = ((v - 128) * 731 + (u - 128) * 352) >> 10;
  const int32_t blue = ((u - 128) * 1814) >> 10;
  return clamp_byte(y + blue) | clamp_byte(y - green) << 8 | clamp_byte(y + red) << 16 |
         uint32_t(y) << 24;
}

// Blocks of pairs in vector lanes, with the same integers: red and blue as high halves of 16-bit
// products ((v - 128) * 4 * 1435 * 16 >> 16 is (v - 128) * 1435 >> 10, rounded down as the shift
// rounds), green as a sum of products in 32 bits shifted, and the clamps as the saturating pack
// to bytes. Each 16 bytes of pairs (a 128-bit lane) make 8 pixels. Answer the pairs done.
#if defined(__SSE2__)
int32_t pairs_convert_sse2(const uint8_t* in, uint32_t* out, int32_t pairs) {
  const __m128i low_bytes = _mm_set1_epi16(0x00FF), half = _mm_set1_epi16(128);
  // Both factors must stay below 32768 to fit a signed 16-bit lane: 1435 * 16 is 22960 and 1814 *
  // 16 is 29024.
  const __m128i red_factor = _mm_set1_epi16(1435 * 16), blue_factor = _mm_set1_epi16(1814 * 16);
  // Each 32-bit lane of chroma has U in its low half and V in its high half, so the low factor 352
  // meets U and the high factor 731 meets V.
  const __m128i green_factors = _mm_set1_epi32(731 << 16 | 352);
  int32_t p = 0;
  for (; p + 4 <= pairs; p += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * p));
    const __m128i luma = _mm_srli_epi16(bytes, 8);  // Y0 Y1 ... Y7
    const __m128i chroma = _mm_sub_epi16(_mm_and_si128(bytes, low_bytes), half);  // U V U V ...
    const __m128i scaled = _mm_slli_epi16(chroma, 2);
    const __m128i red = _mm_srai_epi32(_mm_mulhi_epi16(scaled, red_factor), 16);  // from V
    const __m128i blue =
        _mm_srai_epi32(_mm_slli_epi32(_mm_mulhi_epi16(scaled, blue_factor), 16), 16);  // from U
    const __m128i green = _mm_srai_epi32(_mm_madd_epi16(chroma, green_factors), 10);
    const __m128i red_blue = _mm_packs_epi32(red, blue);  // r0 r1 r2 r3 b0 b1 b2 b3
    const __m128i green_pairs = _mm_packs_epi32(green, green);
    // Doubling each word gives both pixels of a pair the same chroma, in step with the eight luma
    // words.
    const __m128i red_each = _mm_unpacklo_epi16(red_blue, red_blue);
    const __m128i blue_each = _mm_unpackhi_epi16(red_blue, red_blue);
    const __m128i green_each = _mm_unpacklo_epi16(green_pairs, green_pairs);
    const __m128i blue_green = _mm_packus_epi16(_mm_add_epi16(luma, blue_each),
                                                _mm_sub_epi16(luma, green_each));
    const __m128i red_luma = _mm_packus_epi16(_mm_add_epi16(luma, red_each), luma);
    // The packed registers hold eight bytes of one channel and then eight of the next.
    // Interleaving the halves gives B G and R Y couples, and interleaving those as words gives B G
    // R Y in memory, the same layout as yuv_pixel's word.
    const __m128i bg = _mm_unpacklo_epi8(blue_green, _mm_srli_si128(blue_green, 8));
    const __m128i ry = _mm_unpacklo_epi8(red_luma, _mm_srli_si128(red_luma, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * p), _mm_unpacklo_epi16(bg, ry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * p + 4), _mm_unpackhi_epi16(bg, ry));
  }
  return p;
}

// The same steps on two lanes at once; the lanes' pixels are put back in order at the store.
__attribute__((target("avx2"))) int32_t pairs_convert_avx2(const uint8_t* in, uint32_t* out,
                                                           int32_t pairs) {
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF), half = _mm256_set1_epi16(128);
  const __m256i red_factor = _mm256_set1_epi16(1435 * 16);
  const __m256i blue_factor = _mm256_set1_epi16(1814 * 16);
  const __m256i green_factors = _mm256_set1_epi32(731 << 16 | 352);
  int32_t p = 0;
  for (; p + 8 <= pairs; p += 8) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * p));
    const __m256i luma = _mm256_srli_epi16(bytes, 8);
    const __m256i chroma = _mm256_sub_epi16(_mm256_and_si256(bytes, low_bytes), half);
    const __m256i scaled = _mm256_slli_epi16(chroma, 2);
    const __m256i red = _mm256_srai_epi32(_mm256_mulhi_epi16(scaled, red_factor), 16);
    const __m256i blue =
        _mm256_srai_epi32(_mm256_slli_epi32(_mm256_mulhi_epi16(scaled, blue_factor), 16), 16);
    const __m256i green = _mm256_srai_epi32(_mm256_madd_epi16(chroma, green_factors), 10);
    const __m256i red_blue = _mm256_packs_epi32(red, blue);
    const __m256i green_pairs = _mm256_packs_epi32(green, green);
    const __m256i red_each = _mm256_unpacklo_epi16(red_blue, red_blue);
    const __m256i blue_each = _mm256_unpackhi_epi16(red_blue, red_blue);
    const __m256i green_each = _mm256_unpacklo_epi16(green_pairs, green_pairs);
    const __m256i blue_green = _mm256_packus_epi16(_mm256_add_epi16(luma, blue_each),
                                                   _mm256_sub_epi16(luma, green_each));
    const __m256i red_luma = _mm256_packus_epi16(_mm256_add_epi16(luma, red_each), luma);
    const __m256i bg = _mm256_unpacklo_epi8(blue_green, _mm256_srli_si256(blue_green, 8));
    const __m256i ry = _mm256_unpacklo_epi8(red_luma, _mm256_srli_si256(red_luma, 8));
    // The unpacks work inside each 128-bit lane, so first holds pixels 0-3 and 8-11, second 4-7
    // and 12-15. The permutes below join the low lanes into 0-7 and the high lanes into 8-15.
    const __m256i first = _mm256_unpacklo_epi16(bg, ry), second = _mm256_unpackhi_epi16(bg, ry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * p),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * p + 8),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  // The SSE2 version takes one more block of 4 when it fits, and its count is added to this one's:
  // of 15 pairs, 8 are done here, 4 there, and 12 is answered.
  return p + pairs_convert_sse2(in + 4 * p, out + 2 * p, pairs - p);
}

const bool kAvx2 = cpu_has_avx2();
#endif

// Answers how many pairs from the start of the row are done. Without SSE2 that is 0, and the
// caller's plain loop converts the whole row.
int32_t pairs_convert_blocks(const uint8_t* in, uint32_t* out, int32_t pairs) {
#if defined(__SSE2__)
  return kAvx2 ? pairs_convert_avx2(in, out, pairs) : pairs_convert_sse2(in, out, pairs);
#else
  (void)in;
  (void)out;
  (void)pairs;
  return 0;
#endif
}

Status delegate_query(CaptureDelegate*, const void*, void**) { return kNoInterface; }
// A change of format is accepted without any action; frames of another size than the running mode
// are then dropped by the size test in capture_delegate_frame_arrived.
Status delegate_format_changed(CardInputCallback*) { return STATUS_OK; }

// Writes the height, then for a known rate 'p' or 'i' and the rate, which counts frames for
// progressive modes and fields for the others. An interlaced 1080 mode with time scale 25000 and
// duration 1000 gives r = 50000 and value = 12800, which is 50 with 8 fraction bits.
void mode_name(CardModeEntry* entry, const CardMode& mode) {
  char* p = entry->name;
  p += uint_to_text(uint32_t(mode.height), p);
  if (mode.rate_known) {
    const bool progressive = mode.field_dominance == kCardProgressive;
    *p++ = progressive ? 'p' : 'i';
    int64_t r = mode.time_scale * (progressive ? 1 : 2);
    int64_t value;
    if (r > 65536) {
      // Here the duration is divided by 256 instead of multiplying r by 256. The floor of 256
      // keeps d >> 8 at 1 or more, so the division never meets a zero.
      int64_t d = mode.frame_duration < 256 ? 256 : mode.frame_duration;
      value = r / (d >> 8);
    } else {
      int64_t d = mode.frame_duration < 1 ? 1 : mode.frame_duration;
      value = r * 256 / d;
    }
    char rate[40];
    fixed_to_text(uint32_t(value), 8, rate);
    // The rate is cut to the room left in the entry's name after the height and the letter.
    std::snprintf(p, size_t(entry->name + sizeof entry->name - p), "%s", rate);
  } else {
    *p = 0;
  }
}

// Undoes decklink_start's two card calls in reverse order; does nothing when no card is held.
void streams_stop_and_disable() {
  if (!g_card.card) return;
  card_input_stop(g_card.card);
  card_input_disable(g_card.card);
}

}  // namespace

CaptureCard* capture_card() { return &g_card; }

// The count starts at 0, so the delegate belongs to nobody until the first add_ref. Null when
// memory runs out.
CaptureDelegate* capture_delegate_new() {
  auto* d = new (std::nothrow) CaptureDelegate;
  if (!d) return nullptr;
  d->callback = CardInputCallback{capture_delegate_add_ref, capture_delegate_release,
                                  delegate_format_changed, capture_delegate_frame_arrived};
  d->query_interface = delegate_query;
  d->refs = 0;
  return d;
}

uint32_t capture_delegate_add_ref(CardInputCallback* callback) {
  // The cast from the callback back to the delegate holds only while callback sits at the very
  // start of CaptureDelegate.
  auto* d = reinterpret_cast<CaptureDelegate*>(callback);
  std::lock_guard<std::mutex> lock(d->mutex);
  return ++d->refs;
}

uint32_t capture_delegate_release(CardInputCallback* callback) {
  auto* d = reinterpret_cast<CaptureDelegate*>(callback);
  uint32_t refs;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    refs = d->refs ? --d->refs : 0;
  }
  // The lock's block has ended by now: the mutex is part of the delegate and must not be destroyed
  // while it is held.
  if (refs == 0) delete d;
  return refs;
}

// Source rows lie row_bytes apart and hold pairs as U Y0 V Y1; destination rows follow each other
// without a gap, width words each. For an odd width the row must still hold the whole last pair's
// first three bytes.
void decklink_convert(const uint8_t* source, int64_t row_bytes, int32_t width, int32_t height,
                      uint32_t* destination) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = source + int64_t(y) * row_bytes;
    uint32_t* out = destination + int64_t(y) * width;
    const int32_t pairs = width / 2;
    // The plain loop goes on where the blocks stopped: a row 1366 wide has 683 pairs, of which the
    // blocks do 680 and the loop 3.
    int32_t p = pairs_convert_blocks(in, out, pairs);
    for (; p < pairs; ++p) {
      const uint8_t* q = in + 4 * p;
      out[2 * p] = yuv_pixel(q[1], q[0], q[2]);
      out[2 * p + 1] = yuv_pixel(q[3], q[0], q[2]);
    }
    // An odd last pixel is made from its pair's Y0.
    if (width & 1) out[width - 1] = yuv_pixel(in[4 * pairs + 1], in[4 * pairs], in[4 * pairs + 2]);
  }
}

// Answers OK for dropped frames as well as for converted ones. A frame is converted only when the
// buffer is free, so a waiting frame is kept and the newer ones are dropped until a grab takes it.
Status capture_delegate_frame_arrived(CardInputCallback*, const CardFrame* video, const void*) {
  // Counted before any test, so that dropped frames also add to the age of the waiting one.
  const uint32_t arrival = g_card.arrivals.fetch_add(1, std::memory_order_relaxed) + 1;
  if (g_card.handshake.load(std::memory_order_acquire) != 0 || !video) return STATUS_OK;
  if (int32_t(video->flags) < 0) return STATUS_OK;
  // The grab reads the buffer with the running width as its row length, so a frame of any other
  // size must not get into it.
  if (video->width != g_card.running_width || video->height != g_card.running_height)
    return STATUS_OK;
  // The capacity is in bytes, at 4 per pixel. A buffer that could not be had ends here too, and
  // the stream then runs without giving pictures.
  if (!g_card.frame || int64_t(video->width) * video->height * 4 > g_card.frame_capacity)
    return STATUS_OK;
  decklink_convert(video->bytes, video->row_bytes, video->width, video->height, g_card.frame);
  g_card.converted_at.store(arrival, std::memory_order_relaxed);
  // The release store comes last: a grab that reads 0xFF with acquire also sees the finished
  // pixels and converted_at, which is why that one can be stored relaxed.
  g_card.handshake.store(0xFF, std::memory_order_release);
  return STATUS_OK;
}

// Takes the first card the layer offers, hangs a new delegate on it and lists its usable modes.
// Each failure after the layer is found goes through decklink_close, so nothing stays half loaded.
Status decklink_load() {
  if (!g_card.loaded) {
    if (!card_layer_available()) return STATUS_FAILED;
    g_card.loaded = true;
  }
  int32_t position = 0;
  CardSource* card = card_next(&position);
  if (!card) {
    decklink_close();
    return STATUS_FAILED;
  }
  g_card.card = card;
  g_card.has_model = card->model_name != nullptr;
  if (g_card.has_model) {
    std::strncpy(g_card.model, card->model_name, sizeof g_card.model - 1);
    g_card.model[sizeof g_card.model - 1] = 0;
  }
  CaptureDelegate* delegate = capture_delegate_new();
  if (!delegate) {
    decklink_close();
    return STATUS_FAILED;
  }
  g_card.delegate = delegate;
  card_input_set_callback(card, &delegate->callback);
  g_card.largest_width = 320;
  g_card.largest_height = 240;
  g_card.mode_count = 0;
  // The largest area of a single mode, kept apart from largest_width and largest_height, which may
  // come from two different modes. It sizes the frame buffer: 1920 x 1080 needs 8294400 bytes.
  int64_t largest = 0;
  for (int32_t i = 0; i < card->mode_count && g_card.mode_count < kCardModeMax; ++i) {
    const CardMode& mode = card->modes[i];
    // A card's standard-definition modes are left out; a system device offers every size.
    if (mode.width <= 800 && !card->all_sizes) continue;
    // Entries are packed, so an input number is a place in this list and not in the card's own;
    // the id is kept to name the mode to the card.
    CardModeEntry& e = g_card.modes[g_card.mode_count++];
    e.id = mode.id;
    e.width = mode.width;
    e.height = mode.height;
    if (mode.width > g_card.largest_width) g_card.largest_width = mode.width;
    if (mode.height > g_card.largest_height) g_card.largest_height = mode.height;
    mode_name(&e, mode);
    if (int64_t(mode.width) * mode.height > largest) largest = int64_t(mode.width) * mode.height;
  }
  if (g_card.mode_count == 0) {
    decklink_close();
    return STATUS_FAILED;
  }
  g_card.frame_buffer_size = 4 * largest;
  for (int32_t i = 0; i < g_card.mode_count; ++i) g_card.names[i] = g_card.modes[i].name;
  // The null ends the list for its readers, so names needs one place more than modes.
  g_card.names[g_card.mode_count] = nullptr;
  return STATUS_OK;
}

void probe_decklink() {
  g_card.device.frame_size = FbSize{0, 0};
  vdigi_device_reset(&g_card.device);
  if (decklink_load() != STATUS_OK) {
    decklink_close();
    log_remark("DeckLink: no driver or no card");
    return;
  }
  if (!g_card.has_model) {
    std::snprintf(g_card.model, sizeof g_card.model, "%s", "<Unknown>");
    g_card.has_model = true;
  }
  // A device of the system is named as the system names it, a card by its model.
  if (g_card.card->display_name)
    std::snprintf(g_card.class_name, sizeof g_card.class_name, "%s", g_card.card->display_name);
  else
    std::snprintf(g_card.class_name, sizeof g_card.class_name, "DeckLink: BMD %s", g_card.model);
  text_unescape(g_card.class_name, g_card.display_name, sizeof g_card.display_name, nullptr);
  // Inputs count from 0, and decklink_load has made sure of at least one mode, so this cannot fall
  // below 0.
  g_card.highest_input = uint8_t(g_card.mode_count - 1);
  g_card.device.frame_size = FbSize{g_card.largest_width, g_card.largest_height};
  g_card.record = ClassRecord{};
  g_card.record.tag = make_tag("DLNK");
  g_card.record.base = make_tag("VDIG");
  g_card.record.descriptor = &kCardInfo;
  if (class_register(nullptr, &g_card.record) != STATUS_OK) {
    decklink_close();
    log_remark("DeckLink: no driver or no card");
    return;
  }
  vdigi_default_select(&g_card.record);
  log_remark("DeckLink capture driver found:");
  log_remark(g_card.model);
  // Set only once everything has worked; without this flag capture_card_remove does nothing.
  g_card.device.flags |= kCardRegistered;
}

// Allocates the buffer on first use or when the modes need a larger one; otherwise it is kept from
// one start to the next. The old contents are not carried over.
void decklink_start() {
  if (!g_card.frame || g_card.frame_capacity < g_card.frame_buffer_size) {
    std::free(g_card.frame);
    g_card.frame = static_cast<uint32_t*>(std::malloc(size_t(g_card.frame_buffer_size)));
    g_card.frame_capacity = g_card.frame ? g_card.frame_buffer_size : 0;
  }
  if (!g_card.card || g_card.mode_count == 0) return;
  g_card.handshake.store(0, std::memory_order_release);
  // An input past the end runs the last mode: input 9 of 6 modes gives index 5.
  const int32_t index = g_card.running < g_card.mode_count ? g_card.running : g_card.mode_count - 1;
  const CardModeEntry& mode = g_card.modes[index];
  // Set before the input is started, because the callback compares each frame with this size.
  g_card.running_width = mode.width;
  g_card.running_height = mode.height;
  card_input_enable(g_card.card, mode.id);
  card_input_start(g_card.card);
}

// Throws away a waiting frame but keeps the buffer, the card and the delegate for the next
// decklink_start.
void decklink_stop() {
  g_card.handshake.store(0, std::memory_order_release);
  streams_stop_and_disable();
}

// May be called again after a failed load or an earlier close. The stream is stopped and the
// callback taken off before the buffer is freed, since the callback writes into it. The delegate
// is only forgotten here; its own reference count decides when it is deleted.
void decklink_close() {
  if (g_card.loaded) {
    g_card.handshake.store(0, std::memory_order_release);
    streams_stop_and_disable();
    if (g_card.card) card_input_set_callback(g_card.card, nullptr);
    g_card.delegate = nullptr;
    g_card.card = nullptr;
    g_card.loaded = false;
  }
  std::free(g_card.frame);
  g_card.frame = nullptr;
  g_card.frame_capacity = 0;
}

void capture_card_remove() {
  if (!(g_card.device.flags & kCardRegistered)) return;
  if (g_card.device.flags & kCardStreaming) decklink_stop();
  decklink_close();
  g_card.device.flags = 0;
  // The default is cleared before the class is unregistered, so that it does not go on naming a
  // source that is gone.
  if (vdigi_default() == &kCardInfo) vdigi_default_clear();
  class_unregister(&g_card.record);
  vdigi_output_free(&g_card.device);
}

Status capture_attach(VdigiClient* client, const VdigiInfo*) {
  Status status = vdigi_device_attach(&g_card.device, client, decklink_client_message);
  if (status != STATUS_OK) return status;
  client->highest_input = g_card.highest_input;
  client->input_names = g_card.names;
  return STATUS_OK;
}

Status decklink_layout(VdigiDeviceState* device, VdigiSlot* slot) {
  return vdigi_layout(device, slot, g_card.running_width, g_card.running_height);
}

// A grab answers STATUS_CONTINUE whenever it has no picture to give yet, and the client has to ask
// again. The stream is started by the first grab, not by attaching.
Status decklink_client_message(VdigiClient* client, int32_t message) {
  auto* slot = static_cast<VdigiSlot*>(client->slot);
  if (!slot) return STATUS_OK;
  VdigiDeviceState& d = g_card.device;
  if (message == kVdigiDetach) {
    // The stream goes on after a detach until vdigi_device_detach answers 0.
    if (vdigi_device_detach(&d, client) == 0 && (d.flags & kCardStreaming)) {
      decklink_stop();
      d.flags &= ~kCardStreaming;
    }
    return STATUS_OK;
  }
  if (message != kVdigiGrab) return STATUS_OK;
  if (g_card.card) card_input_check(g_card.card);
  if (client->flags & kVdigiRecompute) {
    vdigi_slot_aspect(slot);
    d.flags &= ~kVdigiLayoutBits;
    client->flags &= ~kVdigiRecompute;
  }
  // The card runs one mode for all clients, so a grab with another input stops the stream and
  // starts it in that mode; the frame waiting from the old mode is lost.
  if (client->input != g_card.running) {
    if (d.flags & kCardStreaming) {
      decklink_stop();
      d.flags &= ~kCardStreaming;
    }
    g_card.running = client->input;
    g_card.handshake.store(0, std::memory_order_release);
    decklink_start();
    d.flags |= kCardStreaming;
  } else if (!(d.flags & kCardStreaming)) {
    g_card.handshake.store(0, std::memory_order_release);
    decklink_start();
    d.flags |= kCardStreaming;
  }
  if (g_card.handshake.load(std::memory_order_acquire) == 0) return STATUS_CONTINUE;
  // A frame that waited while many newer ones came (no grab took it: the live picture was off)
  // shows what was under the camera then; it is dropped once, so that the next grab takes a
  // frame that comes now.
  const uint32_t since = g_card.arrivals.load(std::memory_order_relaxed) -
                         g_card.converted_at.load(std::memory_order_relaxed);
  // Unsigned subtraction keeps the distance right when the counter wraps. With a frame converted
  // at arrival 100, arrival 112 still passes and 113 is stale. The stale_dropped flag lets the
  // next frame through whatever its age, so a client that grabs seldom still gets pictures.
  if (since > kStaleFrames && !g_card.stale_dropped) {
    g_card.stale_dropped = true;
    g_card.handshake.store(0, std::memory_order_release);
    return STATUS_CONTINUE;
  }
  g_card.stale_dropped = false;
  const FbSize running{g_card.running_width, g_card.running_height};
  if (client->frame_sizes[1].width != running.width ||
      client->frame_sizes[1].height != running.height ||
      client->frame_sizes[2].width != running.width ||
      client->frame_sizes[2].height != running.height) {
    // The client is told the real size first and gets the picture on a later grab. The handshake
    // stays at 0xFF, so the frame goes on waiting, and last_slot = -1 forces a new layout.
    client->frame_sizes[1] = client->frame_sizes[2] = running;
    d.last_slot = -1;
    return STATUS_CONTINUE;
  }
  if (!vdigi_slot_take_turn(slot)) return STATUS_CONTINUE;
  // The device keeps one layout at a time, so it is made again when another slot grabs.
  if (slot->index != d.last_slot || !(d.flags & kVdigiLayoutValid)) {
    if (Status status = decklink_layout(&d, slot)) return status;
  }
  vdigi_window_copy(&d, slot, g_card.frame, running.width, VdigiGrey::kFourthByte);
  // Gives the buffer back only after the copy; sooner, the callback could write a new frame into
  // it while it is being read.
  g_card.handshake.store(0, std::memory_order_release);
  return STATUS_OK;
}

// The big sublayers of the item the picture window takes, decoded a part a step by the file
// engine before the canvas is loaded. Each step first makes sure that the window still holds
// the item and that every sublayer being decoded is still one of the item's records, of the size
// it had; anything else ends the steps and leaves the load to be made in one go.
#include "windows/picture/canvas_load_steps.h"

#include <cstdlib>
#include <cstring>

#include "capture/item_switch.h"
#include "capture/sublayers.h"
#include "files/file_batch.h"
#include "files/message_request.h"
#include "gui/input_task.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"

namespace {

// Sublayer records of more stored words than this are decoded ahead, in steps.
constexpr int64_t kAheadRecordWords = int64_t(1) << 18;
// Stored words a decode step walks.
constexpr int64_t kDecodeStepWords = int64_t(1) << 20;

struct AheadChunk {
  AttributeRecord* chunk;
  uint32_t size;
  uint32_t* words;  // width x height, run-coded
  SteppedDecode* steps;
  bool ready;
};

// The chunk the canvas load draws first, when it is a big one: the first sublayer that takes
// part, in a picture of one eye.
const AttributeRecord* first_drawn(const PictureWindowState& s) {
  if (s.stereo_mode == 3) return nullptr;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next)
    if (row_is_sublayer(e) && e->stored_data && (e->kind & (kSublayerOn | kSublayerInactive)))
      return static_cast<const AttributeRecord*>(e->stored_data);
  return nullptr;
}

}  // namespace

struct CanvasLoadSteps {
  FileBatch batch;
  PictureWindow* window;
  AttributeRecord* head;
  uint32_t item;
  int32_t width, height;
  AheadChunk* chunks;
  int32_t count, decoding;
  // The first chunk drawn is decoded into a map of the canvas's size, which becomes the canvas
  // map at the load: the load then decodes it in place, with no copy (placed).
  PixelMap first;
  bool first_in_map, placed;
  int64_t total_words, done_words;
  bool running;  // the engine steps the decodes
  bool closing;  // the window goes: its end is not to be touched
  bool holding;  // input is held, until the canvas is loaded
};

namespace {

void chunks_free(CanvasLoadSteps* k) {
  for (int32_t i = 0; i < k->count; ++i) {
    picture_decode_free(k->chunks[i].steps);
    if (i > 0 || !k->first_in_map) std::free(k->chunks[i].words);
  }
  pixmap_release(&k->first);
  std::free(k->chunks);
  k->chunks = nullptr;
  k->count = 0;
}

void steps_free(PictureWindow* w) {
  CanvasLoadSteps* k = w->load_steps;
  if (!k) return;
  if (k->holding) input_hold_end();
  chunks_free(k);
  std::free(k);
  w->load_steps = nullptr;
}

// The chunk is still one of the item's records, of the size it had.
bool chunk_current(const CanvasLoadSteps* k, const AheadChunk& a) {
  for (AttributeRecord* r = attribute_record(k->head->next); r; r = attribute_record(r->next))
    if (r == a.chunk) return r->size == a.size;
  return false;
}

bool item_current(const CanvasLoadSteps* k) {
  const PictureWindowState& s = k->window->state;
  if (s.current_item_id != k->item || sublayer_item_head(&s) != k->head) return false;
  for (int32_t i = k->decoding; i < k->count; ++i)
    if (!chunk_current(k, k->chunks[i])) return false;
  return true;
}

// One step of the decode under way: 102 while words are left, 0 once every chunk is done, 8
// when the item changed.
Status steps_run(FileTransfer* transfer) {
  auto* k = static_cast<CanvasLoadSteps*>(transfer->state);
  if (!item_current(k)) return STATUS_FAILED;
  while (k->decoding < k->count) {
    AheadChunk& a = k->chunks[k->decoding];
    if (!a.steps) {
      const int64_t words = int64_t(k->width) * k->height;
      if (k->decoding == 0 && k->first_in_map) {
        k->first.requested = words;
        a.words = pixmap_reserve(&k->first);
      } else {
        a.words = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
      }
      a.steps = a.words ? picture_decode_begin(reinterpret_cast<const uint32_t*>(attribute_data(a.chunk)),
                                               a.size / 4, k->width, k->height, a.words)
                        : nullptr;
      if (!a.steps) {
        // Decoded by the load itself.
        k->done_words += a.size / 4;
        ++k->decoding;
        continue;
      }
    }
    const int64_t before = picture_decode_position(a.steps);
    int32_t rows = 0;
    const Status status = picture_decode_step(a.steps, kDecodeStepWords, &rows);
    k->done_words += picture_decode_position(a.steps) - before;
    transfer->progress = int32_t(255 * k->done_words / (k->total_words > 0 ? k->total_words : 1));
    if (status == STATUS_CONTINUE) return STATUS_CONTINUE;
    // Damaged data is decoded by the load, which shows what it can read and tells of the damage.
    if (status == STATUS_OK) {
      a.ready = true;
      a.chunk->flags |= kPictureChecked;
    }
    picture_decode_free(a.steps);
    a.steps = nullptr;
    ++k->decoding;
    // The end comes with a step of its own, so that the load after it shares no pass with a decode.
    return STATUS_CONTINUE;
  }
  return STATUS_OK;
}

Status steps_destroy(FileTransfer* transfer) {
  transfer->state = nullptr;
  return STATUS_OK;
}

// Run by the engine alone: it is never chosen for a file, so it needs no create or probe.
const FileHandler kCanvasLoadSteps = {nullptr, steps_destroy, nullptr, steps_run, nullptr, 0, 0, nullptr, nullptr, nullptr};

// The idle pass goes on with the canvas: the load takes the decodes (after a Stop, the window
// shows no item instead).
void canvas_resume(PictureWindow* w) {
  w->state.flags &= ~kDisplayEnclosePass;
  level_window_poll_start(w->level);
}

int steps_ended(FileBatch* batch, Status status) {
  auto* k = static_cast<CanvasLoadSteps*>(batch->caller_data);
  k->running = false;
  if (k->closing) return 0;
  PictureWindow* w = k->window;
  if (status == STATUS_OK) {
    // Input stays held until the canvas shows the item: a stroke meanwhile would go to the
    // item from the canvas of the last one.
    canvas_resume(w);
    return 0;
  }
  // The batch goes with the steps: the engine is told that it was taken over.
  steps_free(w);
  // Stopped: the window lets the item go rather than show it half loaded.
  if (status == kBatchCancelled) picture_item_let_go(&w->state);
  canvas_resume(w);
  return 1;
}

}  // namespace

bool canvas_load_steps_begin(PictureWindow* w) {
  steps_free(w);
  PictureWindowState& s = w->state;
  AttributeRecord* head = sublayer_item_head(&s);
  auto* size = head ? static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr)) : nullptr;
  if (!size || attribute_header(size)->size < 6) return false;
  const int32_t width = int32_t(uint32_t(size[0]) << 8 | size[1]), height = int32_t(uint32_t(size[2]) << 8 | size[3]);
  if (width <= 0 || height <= 0) return false;
  int32_t count = 0;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next) {
    const auto* f = row_is_sublayer(e) ? static_cast<const AttributeRecord*>(e->stored_data) : nullptr;
    if (f && (e->kind & (kSublayerOn | kSublayerInactive)) && f->size / 4 > kAheadRecordWords) ++count;
  }
  if (!count) return false;
  auto* k = static_cast<CanvasLoadSteps*>(std::calloc(1, sizeof(CanvasLoadSteps)));
  auto* chunks = k ? static_cast<AheadChunk*>(std::calloc(size_t(count), sizeof(AheadChunk))) : nullptr;
  if (!chunks) {
    std::free(k);
    return false;
  }
  w->load_steps = k;
  pixmap_init(&k->first);
  k->window = w;
  k->head = head;
  k->item = s.current_item_id;
  k->width = width;
  k->height = height;
  k->chunks = chunks;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next) {
    auto* f = row_is_sublayer(e) ? static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data)) : nullptr;
    if (!f || !(e->kind & (kSublayerOn | kSublayerInactive)) || f->size / 4 <= kAheadRecordWords) continue;
    chunks[k->count++] = AheadChunk{f, f->size, nullptr, nullptr, false};
    k->total_words += f->size / 4;
  }
  k->first_in_map = first_drawn(s) == chunks[0].chunk;
  FileBatch* batch = &k->batch;
  batch->transfer.handler = &kCanvasLoadSteps;
  batch->transfer.flags = kTransferProgress;
  batch->transfer.state = k;
  batch->transfer.file = -1;
  batch->completion = steps_ended;
  batch->caller_data = k;
  batch->parent = &w->level->window;
  // Nothing may change the item or the canvas meanwhile: only the progress window takes input.
  input_hold(nullptr);
  if (file_batch_start(batch) != STATUS_OK) {
    input_hold_end();
    steps_free(w);
    return false;
  }
  k->running = true;
  k->holding = true;
  if (batch->progress) input_hold(reinterpret_cast<WindowRecord*>(batch->progress->window));
  return true;
}

bool canvas_load_steps_running(const PictureWindow* w) { return w->load_steps && w->load_steps->running; }

void canvas_load_steps_place(PictureWindow* w) {
  CanvasLoadSteps* k = w->load_steps;
  if (!k || k->running || !k->first_in_map || k->placed || !k->count || !k->chunks[0].ready) return;
  if (first_drawn(w->state) != k->chunks[0].chunk || w->state.current_item_id != k->item) return;
  // The canvas buffer of the last item goes with the steps.
  pixmap_swap(&w->state.canvas_map, &k->first);
  k->placed = true;
}

void canvas_load_steps_taken(PictureWindow* w) { steps_free(w); }

void canvas_load_steps_drop(PictureWindow* w) {
  CanvasLoadSteps* k = w->load_steps;
  if (!k) return;
  if (k->running) {
    k->closing = true;
    file_transfer_cancel(&k->batch);
  }
  // The hold ends with the steps.
  steps_free(w);
}

bool canvas_load_steps_supply(PictureWindowState* s, const AttributeRecord* chunk, uint32_t* words, int32_t width,
                              int32_t height) {
  const CanvasLoadSteps* k = reinterpret_cast<PictureWindow*>(s)->load_steps;
  if (!k || k->running || k->width != width || k->height != height) return false;
  for (int32_t i = 0; i < k->count; ++i) {
    const AheadChunk& a = k->chunks[i];
    if (a.chunk != chunk || !a.ready || a.size != chunk->size) continue;
    // The placed decode is the canvas itself, drawn first: it is in place already.
    if (i == 0 && k->placed) return words == a.words;
    std::memcpy(words, a.words, size_t(int64_t(width) * height) * 4);
    return true;
  }
  return false;
}

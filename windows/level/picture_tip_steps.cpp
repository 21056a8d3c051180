// The stepped decodes of a picture tip's big layers: noted while the tip's preview is converted,
// decoded a part a pass of the main loop by an idle task, and handed to the next conversion,
// which the task asks for by repainting the tip once every decode is done. Each step first makes
// sure that the tip still shows and that the layer is still one of the item's, so that a tip
// taken down, a window closed or a picture changed meanwhile ends the steps.
#include "windows/level/picture_tip_steps.h"

#include <cstdlib>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/task.h"
#include "gui/window_paint.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/picture_tip.h"

namespace {

// Layer records of more stored words than this are decoded ahead, in steps.
constexpr int64_t kAheadRecordWords = int64_t(1) << 18;
// Stored words a decode step walks.
constexpr int64_t kDecodeStepWords = int64_t(1) << 20;

struct AheadDecode {
  AttributeRecord* layer;
  uint32_t layer_size;
  ScaledDecodeRequest request;
  uint32_t* words;  // reduced_width x reduced_height
  SteppedScaledDecode* steps;
  int32_t rows;
  bool ready;
  bool failed;  // decoded at once by the conversion, which tells of damage
};

struct TipSteps {
  TaskRecord task;
  ItemListBinding* binding;
  WindowRecord* window;
  int32_t item;
  AheadDecode* ahead;
  int32_t count, capacity;
  bool left_out;  // by the conversion under way
};

TipSteps g_tip;

bool same_request(const ScaledDecodeRequest& a, const ScaledDecodeRequest& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void steps_drop() {
  task_remove(&g_tip.task);
  for (int32_t i = 0; i < g_tip.count; ++i) {
    picture_decode_scaled_free(g_tip.ahead[i].steps);
    std::free(g_tip.ahead[i].words);
  }
  std::free(g_tip.ahead);
  g_tip.ahead = nullptr;
  g_tip.count = g_tip.capacity = 0;
  g_tip.binding = nullptr;
  g_tip.window = nullptr;
  g_tip.item = 0;
}

// The tip of the item is still up in the window.
bool tip_shown() {
  const WindowRecord* w = g_tip.window;
  return w && (w->flags & WINDOW_OVERLAY) && w->overlay_painter == picture_tip_draw &&
         w->overlay_data == g_tip.binding && g_tip.binding->tip_item == g_tip.item;
}

// The layer is still one of the tip item's records, of the size it had.
bool layer_current(const AheadDecode& a) {
  ItemListBinding* b = g_tip.binding;
  ObjectSlot* slot = b->scene ? object_slot_find(b->scene, uint32_t(g_tip.item)) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next))
    if (r == a.layer) return r->size == a.layer_size;
  return false;
}

// One step of the first decode not done; false when every decode is done.
bool decode_step(bool* current) {
  for (int32_t i = 0; i < g_tip.count; ++i) {
    AheadDecode& a = g_tip.ahead[i];
    if (a.ready || a.failed) continue;
    if (!layer_current(a)) {
      *current = false;
      return true;
    }
    const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(a.layer));
    if (!a.steps) {
      const size_t words = size_t(int64_t(a.request.reduced_width) * a.request.reduced_height);
      a.words = static_cast<uint32_t*>(std::malloc(words * 4));
      a.steps = a.words ? picture_decode_scaled_begin(&a.request, stored, a.layer->size / 4, a.words) : nullptr;
      if (!a.steps) {
        a.failed = true;
        return true;
      }
    }
    const Status status = picture_decode_scaled_step(a.steps, kDecodeStepWords, &a.rows);
    if (status == STATUS_CONTINUE) return true;
    a.ready = status == STATUS_OK;
    a.failed = !a.ready;
    picture_decode_scaled_free(a.steps);
    a.steps = nullptr;
    return true;
  }
  return false;
}

int steps_run(MessageRecord* message, TaskRecord*, uint32_t code) {
  if (code == TASK_WINDOW_CLOSED || code == TASK_WINDOW_REMOVED) {
    if (message->target == g_tip.window) steps_drop();
    return 0;
  }
  if (code != 0) return 0;
  if (!tip_shown()) {
    steps_drop();
    return STATUS_FAILED;
  }
  bool current = true;
  const bool more = decode_step(&current);
  if (!current) {
    steps_drop();
    return STATUS_FAILED;
  }
  if (!more) {
    // Every decode is done: the tip is painted again from them.
    task_remove(&g_tip.task);
    window_overlay_refresh(g_tip.window, nullptr);
  }
  return STATUS_FAILED;
}

AheadDecode* ahead_find(const AttributeRecord* layer, const ScaledDecodeRequest* q) {
  for (int32_t i = 0; i < g_tip.count; ++i) {
    AheadDecode& a = g_tip.ahead[i];
    if (a.layer == layer && a.layer_size == layer->size && same_request(a.request, *q)) return &a;
  }
  return nullptr;
}

// A big layer's decode made ahead stands in for the decode; one not yet made is noted, left out
// (a transparent picture in its place) and decoded in steps.
int32_t steps_supply(PictureIoContext*, AttributeRecord* layer, const ScaledDecodeRequest* q,
                     uint32_t* destination) {
  if (layer->size / 4 <= kAheadRecordWords || !g_tip.window) return -1;
  const AheadDecode* a = ahead_find(layer, q);
  if (a && a->failed) return -1;
  if (a && a->ready) {
    std::memcpy(destination, a->words, size_t(int64_t(q->reduced_width) * q->reduced_height) * 4);
    return a->rows;
  }
  if (!a) {
    if (g_tip.count == g_tip.capacity) {
      const int32_t capacity = g_tip.capacity ? 2 * g_tip.capacity : 4;
      auto* grown = static_cast<AheadDecode*>(std::realloc(g_tip.ahead, size_t(capacity) * sizeof(AheadDecode)));
      if (!grown) return -1;
      g_tip.ahead = grown;
      g_tip.capacity = capacity;
    }
    g_tip.ahead[g_tip.count++] = AheadDecode{layer, layer->size, *q, nullptr, nullptr, 0, false, false};
  }
  if (!g_tip.task.link) {
    task_init(&g_tip.task);
    g_tip.task.handler = steps_run;
    g_tip.task.flags = TASK_POLLING;
    task_add(&g_tip.task);
  }
  g_tip.left_out = true;
  runs_put_uniform(destination, kPixelTransparent, q->reduced_width, q->reduced_height);
  return 1;
}

}  // namespace

void tip_steps_follow(ItemListBinding* binding, WindowRecord* window) {
  // The same tip still up keeps its decodes; any other, or this one shown afresh, starts anew.
  const bool up = (window->flags & WINDOW_OVERLAY) && window->overlay_painter == picture_tip_draw &&
                  window->overlay_data == binding;
  if (up && g_tip.binding == binding && g_tip.window == window && g_tip.item == binding->tip_item) return;
  steps_drop();
  g_tip.binding = binding;
  g_tip.window = window;
  g_tip.item = binding->tip_item;
}

void tip_steps_attach(PictureIoContext* context) {
  g_tip.left_out = false;
  context->decode_supply = steps_supply;
}

bool tip_steps_left_out() { return g_tip.left_out; }

// The render slot, the renderer's context tables and its shared kernel caches.
#include "renderer/render_slot.h"

#include <cstdlib>

#include "renderer/render_frame.h"
#include "scene/movie_record.h"

namespace {

// Installing a context first sets neutral renderer fields, then overrides them from the setting
// bytes of the first movie reachable through its entries. The response curve is built last,
// because its strength is known only after that lookup. Kernel caches and the blur buffer sit in
// one static record, so a removal with release also takes them from contexts that are still
// installed.
RendererShared g_shared;

void kernel_slot_free(KernelSlot* slot) {
  std::free(slot->kernel);
  *slot = KernelSlot{};
}

void unfocus_table_free(UnfocusKernelTable* table) {
  for (KernelSlot& slot : table->slots) kernel_slot_free(&slot);
  // A zero key marks the table as not built, so emptied slots are not mistaken for finished
  // kernels.
  table->key = 0;
}

// Frees the kernel caches and the blur work buffer that all contexts share.
void shared_release() {
  unfocus_table_free(&g_shared.unfocus_horizontal);
  unfocus_table_free(&g_shared.unfocus_vertical);
  kernel_slot_free(&g_shared.gaussian_horizontal.slot);
  g_shared.gaussian_horizontal.key = 0;
  kernel_slot_free(&g_shared.gaussian_vertical.slot);
  g_shared.gaussian_vertical.key = 0;
  std::free(g_shared.blur_work);
  g_shared.blur_work = nullptr;
  g_shared.blur_work_capacity = 0;
}

// The movie of the first entry whose x-sheet belongs to a scene of a movie.
const MovieRecord* context_movie(const CompositorContext* context) {
  for (const CompositorEntry* entry = context->entries; entry; entry = entry->next) {
    if (!entry->xsheet) continue;
    const SceneRecord* scene = entry->xsheet->scene;
    if (scene && scene->movie) return scene->movie;
  }
  return nullptr;
}

}  // namespace

RendererShared* renderer_shared() { return &g_shared; }

uint32_t movie_render_settings(const MovieRecord* movie) {
  if (!movie) return 0x80000000u;
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= uint32_t{movie->render[i]} << (8 * i);
  return word;
}

void response_curve_build(int64_t* curve, uint32_t strength) {
  curve[0] = 0;
  if (strength == 0) {
    for (int64_t i = 0; i < 1024; ++i) curve[i] = i;
    return;
  }
  // Fills the curve from both ends toward 512, where both writes agree because 512 cubed >> 18 is
  // 512 again. With strength 255, v = 256 gives 256 - (255 * 192 >> 8) = 65, mirrored as 959 at
  // index 768. Index 1024 is not written.
  for (uint64_t v = 1; v <= 512; ++v) {
    const uint64_t t = v - ((strength * (v - ((v * v * v) >> 18))) >> 8);
    curve[v] = static_cast<int64_t>(t);
    curve[1024 - v] = 1024 - static_cast<int64_t>(t);
  }
}

int64_t frame_blur_level_of(uint32_t blur_byte) {
  // The level falls as the byte grows: byte 1 gives 65448, byte 255 gives 932.
  return blur_byte == 0 ? kNoFrameBlur : 65702 - 254 * int64_t{blur_byte};
}

int32_t grain_amplitude_of(uint32_t grain_byte) {
  const int32_t c = static_cast<int32_t>(grain_byte);
  // Linear up to 128, then quadratic: 130 gives 132 and 255 gives 255 + 8064 = 8319.
  return c <= 128 ? c : c + (((c - 128) * (c - 128)) >> 1);
}

void render_callback_install(CompositorContext* context) {
  context->frame_blur_level = kNoFrameBlur;
  context->flags |= kContextRenderer16;
  context->renderer = render_frame_callback;
  context->grain_amplitude = 128;
  uint32_t strength = 0;
  if (const MovieRecord* movie = context_movie(context)) {
    const uint32_t word = movie_render_settings(movie);
    const uint32_t blur = (word >> 16) & 0xFF;
    if (blur != 0) context->frame_blur_level = frame_blur_level_of(blur);
    context->grain_amplitude = grain_amplitude_of(word >> 24);
    strength = word & 0xFF;
  }
  response_curve_build(context->response_curve, strength);
}

void render_callback_remove(CompositorContext* context, int release) {
  context->flags &= ~kContextRenderer16;
  context->renderer = nullptr;
  if (release) shared_release();
}

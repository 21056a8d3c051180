// A scene with an x-sheet and one picture item "drawing", and a picture window on it with a
// canvas of kW x kH; the undo journal stays in memory. Records of the journal are read back
// newest first.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "capture/view_geometry.h"
#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "files/graphics_options.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "foundation/handle_memory.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/temp_folder.h"

class CanvasSceneFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 24, kH = 16;
  SceneRecord* scene = nullptr;
  XsheetRecord* xsheet = nullptr;
  AttributeRecord* head = nullptr;
  std::unique_ptr<PictureWindowState> window = std::make_unique<PictureWindowState>();
  GraphicsOptionBytes saved_options{};

  void SetUp() override {
    test_temp_folder();
    saved_options = graphics_options();
    graphics_options().sizes_in_effect[0] = 1000;
    graphics_options().sizes_in_effect[1] = 0;
    xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    head = object_create_at_path("drawing", &context, 'P', 0);
    window->scene = scene;
    window->xsheet = xsheet;
    window->current_item_id = head->size & ~0xFFFu;
    window->canvas_width = kW;
    window->canvas_height = kH;
    view_geometry_init(window.get());
    pixmap_init(&window->work_map);
    pixmap_init(&window->canvas_map);
    pixmap_init(&window->heal_map);
    window->tint_colour = 0xFFFFFFFF;
    window->canvas_map.requested = int64_t(kW) * kH;  // a canvas of the item's size is loaded
    pixmap_reserve(&window->canvas_map);
    sublayer_state_init(window.get());
    AttributeRecord* r = append(8, 'H', 0);
    uint8_t* d = attribute_data(r);
    d[0] = uint8_t(kW >> 8), d[1] = uint8_t(kW), d[2] = uint8_t(kH >> 8), d[3] = uint8_t(kH);
    d[4] = 0x92, d[5] = 0x49, d[6] = d[7] = 0;
  }
  AttributeRecord* append(uint32_t size, uint8_t tag, uint8_t subtag) {
    MemHandle* link = &head->next;
    while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
    AttributeRecord* r = attribute_add(link, size);
    r->tag = tag;
    r->subtag = subtag;
    return r;
  }
  // Appends a chunk of the layer holding the raw kW x kH picture.
  AttributeRecord* chunk(uint32_t layer, std::vector<uint32_t> raw) {
    compress_runs(raw.data(), kW, kH);
    const int64_t packed = picture_pack(raw.data(), kW, kH);
    raw.resize(size_t(picture_encode(raw.data(), packed)));
    AttributeRecord* r = append(uint32_t(raw.size() * 4), 'F', uint8_t(layer << 3));
    std::copy(raw.begin(), raw.end(), reinterpret_cast<uint32_t*>(attribute_data(r)));
    return r;
  }
  // Builds the list and selects the first sublayer of the draw layer.
  void list(int32_t draw_layer) {
    draw_layer_select(window.get(), draw_layer);
    sublayer_list_build(window.get());
    sublayer_list_refresh(window.get(), 0);
  }
  // The raw picture of a chunk.
  std::vector<uint32_t> chunk_pixels(AttributeRecord* f) const {
    std::vector<uint32_t> out(size_t(kW) * kH, 0xFFFF);
    picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(f)), out.data(), f->size / 4, kW, kH,
                          nullptr);
    return out;
  }
  void TearDown() override {
    pixmap_release(&window->work_map);
    pixmap_release(&window->canvas_map);
    pixmap_release(&window->heal_map);
    canvas_state_free(window.get());
    sublayer_state_free(window.get());
    scene_release(scene);
    graphics_options() = saved_options;
    test_temp_folder_empty();
  }
  UndoRecord* at(MemHandle h) const { return static_cast<UndoRecord*>(mem4_translate(h)); }
  std::vector<UndoRecord*> records() const {
    std::vector<UndoRecord*> out;
    for (MemHandle h = scene->undo.first; h; h = at(h)->next) out.push_back(at(h));
    return out;
  }
  std::vector<uint32_t> kinds() const {
    std::vector<uint32_t> out;
    for (UndoRecord* r : records()) out.push_back(r->step);
    return out;
  }
  std::vector<uint8_t> data_of(UndoRecord* r) const {
    return std::vector<uint8_t>(undo_record_data(r), undo_record_data(r) + (r->size - kUndoHeadSize));
  }
  int64_t canvas_bytes() const { return int64_t(kW) * kH; }
  // A malloc'd mask of the canvas size (the window frees it).
  uint8_t* mask_of(const std::vector<uint8_t>& bytes) const {
    auto* m = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), m);
    return m;
  }
};

// Test support for shader runs: a scene with a picture item of stored levels, palettes with
// tagged colour names, a picture window state and a level window record pointing at them, and
// compiling a script text into the state's program.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/text_tables.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "tests/scene/document_fixture.h"
#include "tests/support/pixel_words.h"
#include "tests/vector/script_fixture.h"
#include "vector/map_commands.h"
#include "vector/shader_compile.h"
#include "vector/shader_map.h"
#include "vector/shader_run.h"

class RunTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
    state = new PictureWindowState{};
    state->scene = scene;
    window = ShaderLevelWindow{state, scene, xsheet, level(0), nullptr, nullptr};
  }
  void TearDown() override {
    shader_program_free(&state->shader_program);
    delete state;
    text_set_release(text_set_base());
    DocumentTest::TearDown();
  }

  // A picture item of width x height with one stored level per entry (level number, raw pixels,
  // in ascending level order); the chain holds the header, then the levels in descending order.
  ObjectId picture(int32_t w, int32_t h, const std::vector<std::pair<int, std::vector<uint32_t>>>& levels,
                   const char* name = "pic") {
    ObjectId id = make(name, 'P');
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    for (const auto& [number, raw] : levels) {
      std::vector<uint32_t> data = raw;
      compress_runs(data.data(), w, h);
      int64_t n = picture_pack(data.data(), w, h);
      n = picture_encode(data.data(), n);
      AttributeRecord* f = attribute_add(&head->next, uint32_t(n * 4));
      f->tag = 'F';
      f->subtag = uint8_t(number << 3);
      std::memcpy(attribute_data(f), data.data(), size_t(n) * 4);
    }
    AttributeRecord* header = attribute_add(&head->next, 8);
    header->tag = 'H';
    std::memset(attribute_data(header), 0, 8);
    be16_write(attribute_data(header), uint16_t(w));
    be16_write(attribute_data(header) + 2, uint16_t(h));
    be16_write(attribute_data(header) + 4, 37449);
    state->current_item_id = id;
    return id;
  }

  // A palette of the id at the head of a chain (the scene's by default), with the colour names.
  void scene_palette(uint8_t id, const std::vector<const char*>& names, MemHandle* chain = nullptr) {
    if (!chain) chain = &scene->attributes;
    std::vector<uint32_t> colours(names.size(), 0xFF808080);
    MemHandle handle = 0;
    ASSERT_NE(palette_chunk_build(colours.data(), "tags", nullptr, names.data(), &handle, id,
                                  int32_t(names.size())),
              nullptr);
    AttributeRecord* record = attribute_record(handle);
    record->next = *chain;
    *chain = handle;
  }

  Status compile(const std::string& text) {
    MemorySource source{text};
    ShaderScriptSource s{&source, MemorySource::read};
    return shader_compile_source(&window, state, &s, "test.txt");
  }

  ShaderProgram* program() const { return state->shader_program; }

  // The decoded pixels of the first 'F' record of the level, empty when there is none.
  std::vector<uint32_t> level_pixels(ObjectId id, int number, int32_t w, int32_t h) {
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
      if (r->tag != 'F' || ((r->subtag >> 3) & 7) != number) continue;
      std::vector<uint32_t> out(size_t(w) * size_t(h));
      EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)),
                                      out.data(), r->size / 4, w, h, nullptr),
                STATUS_OK);
      return out;
    }
    return {};
  }

  // The levels of the 'F' records in chain order.
  std::vector<int> level_order(ObjectId id) {
    std::vector<int> out;
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
      if (r->tag == 'F') out.push_back((r->subtag >> 3) & 7);
    }
    return out;
  }

  const MapCell& cell(int32_t x, int32_t y) {
    return shader_map_cells(program())[int64_t(y) * program()->width + x];
  }

  PictureWindowState* state = nullptr;
  ShaderLevelWindow window{};
};

constexpr uint32_t kInk = 0xFF112233;  // a direct colour the test pictures are drawn in

// The sublayer list and the sublayer operation: list order and slots, palette rows, the
// placeholder, and moves, copies and mode changes with their undo records replayed back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/sublayers.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

// A picture item whose chain is written from a short text: "F3" a chunk of layer 3 (one data
// word holding its serial number), "L5" the same in linear colour space, "V2" a vector chunk,
// "K" a high-depth record, "P7" a palette of page 7, "H" the header.
struct ListItem {
  SceneRecord* scene = nullptr;
  AttributeRecord* head = nullptr;
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  uint32_t serial = 0;

  explicit ListItem(const std::vector<std::string>& records) {
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    head = object_create_at_path("drawing", &context, 'P', 0);
    MemHandle* link = &head->next;
    for (const std::string& r : records) {
      AttributeRecord* a = nullptr;
      const uint32_t n = r.size() > 1 ? uint32_t(r[1] - '0') : 0;
      switch (r[0]) {
        case 'H':
          a = attribute_add(link, 8);
          a->tag = 'H';
          std::memset(attribute_data(a), 0, 8);
          break;
        case 'F':
        case 'L':
        case 'V':
          a = attribute_add(link, 4);
          a->tag = 'F';
          a->subtag = uint8_t(n << 3 | (r[0] == 'L' ? 1 : 0) | (r[0] == 'V' ? 4 : 0));
          be32_write(attribute_data(a), ++serial);
          break;
        case 'K':
          a = attribute_add(link, 4);
          a->tag = 'K';
          a->subtag = 0;
          break;
        case 'P': {
          a = attribute_add(link, 2 + 5 + 4);
          a->tag = 'P';
          a->subtag = 101;
          uint8_t* d = attribute_data(a);
          d[0] = uint8_t(n);
          d[1] = 0;
          std::memcpy(d + 7, "pal", 4);
          break;
        }
      }
      link = &a->next;
    }
    PictureWindowState* s = state.get();
    s->scene = scene;
    s->xsheet = xsheet;
    s->current_item_id = head->size & ~0xFFFu;
    sublayer_state_init(s);
  }
  ~ListItem() {
    sublayer_state_free(state.get());
    scene_release(scene);
  }
  void list(int32_t draw_layer) {
    draw_layer_select(state.get(), draw_layer);
    sublayer_list_build(state.get());
    sublayer_list_refresh(state.get(), 0);
  }
  // The chain after the head as text: F/L/V with layer and serial, K with layer, P with page.
  std::string chain() const {
    std::string out;
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
      if (!out.empty()) out += ' ';
      if (r->tag == 'F') {
        out += (r->subtag & 4) ? 'V' : ((r->subtag & 3) == 1 ? 'L' : 'F');
        out += char('0' + (r->subtag >> 3 & 7));
        out += '#' + std::to_string(be32_read(attribute_data(r)));
      } else if (r->tag == 'K') {
        out += "K" + std::to_string(r->subtag >> 3 & 7);
      } else if (r->tag == 'P') {
        out += "P" + std::to_string(attribute_data(r)[0]);
      } else {
        out += char(r->tag);
      }
    }
    return out;
  }
  // The list's rows as text: owners by code, sublayers "S<layer>", palettes "p<page>", the
  // placeholder "?<layer>", the selected row marked with '*'.
  std::string rows() const {
    std::string out;
    int32_t k = 0;
    for (const SublayerEntry* e = state->sublayers; e; e = e->next, ++k) {
      if (!out.empty()) out += ' ';
      if (k == state->sublayer_index && k) out += '*';
      if (e->kind & kRowPalette) out += "p" + std::to_string(e->kind >> 8 & 0xFF);
      else if (row_is_sublayer(e)) out += (e->stored_data ? "S" : "?") + std::to_string(row_layer(e));
      else out += "o" + std::to_string(e->kind & 7);
    }
    return out;
  }
  UndoRecord* newest_undo() const { return static_cast<UndoRecord*>(mem4_translate(scene->undo.first)); }
  // Selects the stored sublayer with the given index among stored sublayers.
  void select_stored(uint32_t index) {
    int32_t k = 0;
    uint32_t n = 0;
    for (const SublayerEntry* e = state->sublayers; e; e = e->next, ++k) {
      if (row_is_sublayer(e) && e->stored_data && n++ == index) {
        state->sublayer_index = k;
        return;
      }
    }
  }
  uint8_t header_set() const { return attribute_data(attribute_record(head->next))[7]; }
  uint8_t header_flags() const { return attribute_data(attribute_record(head->next))[6]; }
};

TEST(SublayerList, OrderSlotsPalettesAndThePlaceholder) {
  ListItem item({"H", "F5", "F3", "K", "P4", "F3"});
  PictureWindowState* s = item.state.get();
  // Slot 11: the second sublayer of layer 3 alone is Off.
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 1u << 11;
  item.list(3);
  EXPECT_EQ(item.rows(), "o1 o2 o5 S5 *S3 p4 S3");
  const SublayerEntry* second3 = sublayer_row_at(s, 6);
  EXPECT_EQ(second3->kind & (kSublayerOn | kSublayerInactive), 0u);
  EXPECT_TRUE(sublayer_row_at(s, 4)->kind & kSublayerHighDepth);
  EXPECT_EQ(sublayer_list_check(s), STATUS_OK);

  // A draw layer without a sublayer: the placeholder stands where it would be stored.
  s->sublayer_index = 0;
  s->sublayer_list_row = 0;
  draw_layer_select(s, 4);
  sublayer_list_refresh(s, 0);
  EXPECT_EQ(item.rows(), "o1 o2 o5 S5 *?4 S3 p4 S3");
  EXPECT_EQ(s->change_to_value, 5);
  EXPECT_EQ(s->change_to_bits, 1u << 5);

  // Short list: only the picture, its sublayers and the current page's palettes.
  s->sublayer_short_list = 1;
  s->palette_page = 9;
  sublayer_list_build(s);
  EXPECT_EQ(item.rows(), "o5 S5 S3 S3");

  // A palette whose page changed makes the list stale.
  s->sublayer_short_list = 0;
  sublayer_list_build(s);
  for (AttributeRecord* r = attribute_record(item.head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'P') attribute_data(r)[0] = 5;
  }
  EXPECT_EQ(sublayer_list_check(s), 41487);
}

TEST(SublayerOperation, MoveCarriesTheGroupAndUndoMovesItBack) {
  ListItem item({"H", "F6", "F3", "K", "P2", "F1"});
  PictureWindowState* s = item.state.get();
  item.list(3);
  const std::string before = item.chain();
  ASSERT_EQ(before, "H F6#1 F3#2 K0 P2 F1#3");
  sublayer_operation(s, 6, kSublayerFollow, 0);
  // Moved first among the layer-6 sublayers, with its K (now on layer 6) and palette.
  EXPECT_EQ(item.chain(), "H F6#2 K6 P2 F6#1 F1#3");
  EXPECT_EQ(item.rows(), "o1 o2 o5 *S6 p2 S6 S1");
  EXPECT_EQ(s->draw_layer, 6);
  UndoRecord* u = item.newest_undo();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->step, kUndoSublayerMoved);
  EXPECT_EQ(u->values[0], 1u << 8 | 3) << "old place: one stored sublayer before it";
  const uint32_t now = be32_read(undo_record_data(u));
  EXPECT_EQ(now, 0u << 8 | 6);

  // The replay of the undo: select the row at its new place and move it to the old one.
  item.select_stored(now >> 8);
  sublayer_operation(s, 3, kSublayerFollow | kSublayerReplay, u->values[0]);
  EXPECT_EQ(item.chain(), "H F6#1 F3#2 K3 P2 F1#3");
  EXPECT_EQ(item.newest_undo(), u) << "a replay makes no record";
  // And the redo moves it again.
  sublayer_list_build(s);
  item.select_stored(u->values[0] >> 8);
  sublayer_operation(s, 6, kSublayerFollow | kSublayerReplay, now);
  EXPECT_EQ(item.chain(), "H F6#2 K6 P2 F6#1 F1#3");
}

TEST(SublayerOperation, MovesToEveryPlaceAndBack) {
  // From each stored sublayer to each layer number and back by the recorded codes.
  const std::vector<std::string> records = {"H", "F7", "F5", "F5", "F2", "F0"};
  for (uint32_t from = 0; from < 5; ++from) {
    for (uint32_t to = 0; to < 8; ++to) {
      ListItem item(records);
      PictureWindowState* s = item.state.get();
      sublayer_list_build(s);
      item.select_stored(from);
      const std::string before = item.chain();
      const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
      const uint32_t old_layer = row_layer(row);
      sublayer_operation(s, to, 0, 0);
      if (to == old_layer) {
        EXPECT_EQ(item.chain(), before);
        continue;
      }
      UndoRecord* u = item.newest_undo();
      ASSERT_NE(u, nullptr);
      const uint32_t now = be32_read(undo_record_data(u));
      // Layers stay in falling order.
      int last = 8;
      for (AttributeRecord* r = attribute_record(item.head->next); r; r = attribute_record(r->next)) {
        if (r->tag != 'F') continue;
        EXPECT_LE(r->subtag >> 3, last) << item.chain();
        last = r->subtag >> 3;
      }
      sublayer_list_build(s);
      item.select_stored(now >> 8);
      sublayer_operation(s, old_layer, kSublayerFollow | kSublayerReplay, u->values[0]);
      EXPECT_EQ(item.chain(), before) << from << " -> " << to;
    }
  }
}

TEST(SublayerOperation, CopyIsAPlainSublayerRecordedAtItsPlace) {
  ListItem item({"H", "V4", "K", "P3", "F1"});
  PictureWindowState* s = item.state.get();
  item.list(4);
  sublayer_operation(s, 2, kSublayerCopy | kSublayerFollow, 0);
  EXPECT_EQ(item.chain(), "H V4#1 K0 P3 F2#1 K2 P3 F1#2") << "the copy loses the vector bit, the original keeps it";
  UndoRecord* u = item.newest_undo();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->step, kUndoSublayerCopied);
  EXPECT_EQ(u->values[0] >> 8, 1u) << "one stored sublayer before the copy";
  sublayer_list_build(s);
  item.select_stored(u->values[0] >> 8);
  const SublayerEntry* copy = sublayer_row_at(s, s->sublayer_index);
  EXPECT_EQ(row_layer(copy), 2u);
  EXPECT_EQ(copy->kind & kSublayerVector, 0u);
}

TEST(SublayerOperation, ModeChangeRebuildsTheSummaryAndUndoRestoresIt) {
  ListItem item({"H", "F6", "F3"});
  PictureWindowState* s = item.state.get();
  item.list(3);
  sublayer_operation(s, 1, kSublayerSetMode, 0);
  EXPECT_EQ(item.chain(), "H F6#1 L3#2");
  EXPECT_EQ(item.header_flags(), 0x10);
  EXPECT_EQ(item.header_set(), 1u << 3);
  UndoRecord* u = item.newest_undo();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->step, kUndoSublayerMode);
  const uint8_t old_subtag = undo_record_data(u)[0];
  EXPECT_EQ(old_subtag, 3u << 3);

  // Replay of the record: the old subtag as the layer argument, flags 14.
  sublayer_list_build(s);
  item.select_stored(u->values[0] >> 8);
  sublayer_operation(s, old_subtag, kSublayerReplay | kSublayerSetMode | kSublayerSetVector, u->values[0]);
  EXPECT_EQ(item.chain(), "H F6#1 F3#2");
  EXPECT_EQ(item.header_flags(), 0);
  EXPECT_EQ(item.header_set(), 0);
  EXPECT_EQ(item.newest_undo(), u);

  // Setting the mode it has already makes no record.
  sublayer_list_build(s);
  item.select_stored(1);
  sublayer_operation(s, 0, kSublayerSetMode, 0);
  EXPECT_EQ(item.newest_undo(), u);
}

TEST(SublayerOperation, PlaceholderOrMissingRowChangesNothingStored) {
  ListItem item({"H", "F6"});
  PictureWindowState* s = item.state.get();
  item.list(2);
  ASSERT_EQ(item.rows(), "o1 o2 o5 S6 *?2");
  UndoRecord* const newest = item.newest_undo();
  sublayer_operation(s, 5, kSublayerCopy | kSublayerFollow, 0);
  EXPECT_EQ(item.chain(), "H F6#1");
  EXPECT_EQ(item.newest_undo(), newest);
  EXPECT_EQ(item.rows(), "o1 o2 o5 S6 *?5");
  s->sublayer_index = 40;
  sublayer_operation(s, 1, 0, 0);
  s->sublayer_index = 1;  // an owner row
  sublayer_operation(s, 1, 0, 0);
  EXPECT_EQ(item.chain(), "H F6#1");
  EXPECT_EQ(item.newest_undo(), newest);
}

}  // namespace

// The panel's sublayer choices and the clearing store key on a private X server, driven as a user
// drives them: "Change to..." and "Duplicate as..." chosen from their pop-ups move and copy the
// current sublayer in the stored item, and the panel's sublayer menu and entry list follow; the
// clearing store key (Backspace) stores an emptied picture under the name field's name, or, with
// a selection, erases only the selected area and stores nothing.
#include "tests/windows/picture/picture_window_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "scene/object_store.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kStoreW = 16, kStoreH = 12;
constexpr uint32_t kStoreInk = 0xFF203040u, kStoreClear = 0x0000FFFFu;  // ink and the transparent word

// One picture chunk of the stored item: its layer and its bytes.
struct StoredLayer {
  uint32_t layer;
  std::vector<uint8_t> bytes;
};

class SublayerStoreTest : public PictureWindowTest {
 protected:
  // Paint on an item whose left half is ink, with the side panel wide enough for every row.
  PictureWindow* open_inked(const char* name) {
    std::vector<uint32_t> raw(size_t(kStoreW) * kStoreH, kStoreClear);
    for (int32_t y = 0; y < kStoreH; ++y)
      for (int32_t x = 0; x < kStoreW / 2; ++x) raw[size_t(y) * kStoreW + x] = kStoreInk;
    item_ = picture_item(name, raw, kStoreW, kStoreH);
    PictureWindow* w = open_on_item(item_);
    if (!w) return nullptr;
    w->state.item_record = object_slot_find(scene_, item_)->head;
    w->paint_panel_extent = 760;
    level_window_layout(level_);
    return w;
  }
  void name_field(const char* text) {
    std::snprintf(level_->item_name, sizeof level_->item_name, "%s", text);
  }
  // The picture chunks of an item as the scene stores them, in chain order.
  std::vector<StoredLayer> stored(ObjectId id) {
    std::vector<StoredLayer> out;
    ObjectSlot* slot = object_slot_find(scene_, id);
    AttributeRecord* head = slot ? attribute_record(slot->head) : nullptr;
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      const uint8_t* d = attribute_data(r);
      out.push_back({uint32_t(r->subtag >> 3 & 7), std::vector<uint8_t>(d, d + r->size)});
    }
    return out;
  }
  static bool same_layers(const std::vector<StoredLayer>& a, const std::vector<StoredLayer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StoredLayer& x, const StoredLayer& y) {
      return x.layer == y.layer && x.bytes == y.bytes;
    });
  }
  std::vector<uint32_t> stored_layers(ObjectId id) {
    std::vector<uint32_t> layers;
    for (const StoredLayer& l : stored(id)) layers.push_back(l.layer);
    std::sort(layers.begin(), layers.end());
    return layers;
  }
  // The layers the entry list shows sublayer rows for.
  std::vector<uint32_t> listed_layers() {
    std::vector<uint32_t> layers;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next)
      if (row_is_sublayer(e)) layers.push_back(row_layer(e));
    std::sort(layers.begin(), layers.end());
    return layers;
  }
  int32_t sublayer_row() {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if (row_is_sublayer(e)) return n;
    return -1;
  }
  // Ink pixels of the canvas inside and outside a rectangle.
  void ink_count(const Rect& r, int64_t* in, int64_t* out) {
    *in = *out = 0;
    const uint32_t* c = window()->state.canvas_map.buffer;
    for (int32_t y = 0; y < kStoreH; ++y)
      for (int32_t x = 0; x < kStoreW; ++x) {
        if (c[size_t(y) * kStoreW + x] != kStoreInk) continue;
        const bool inside = x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
        ++(inside ? *in : *out);
      }
  }
  Step press_key(KeySym sym) {
    return act([this, sym] { key(sym); }, 10);
  }
  ObjectId item_ = 0;
};

TEST_F(SublayerStoreTest, ChangeToMovesAndDuplicateAsCopiesTheSublayerAndThePanelFollows) {
  PictureWindow* w = open_inked("layered");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  ASSERT_EQ(stored_layers(item_), std::vector<uint32_t>{0});
  const std::vector<uint8_t> ink = stored(item_)[0].bytes;
  const int32_t row = sublayer_row();
  ASSERT_GE(row, 0);
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return (p.entry_list.gadget.gadget.flags & GADGET_VISIBLE) && p.entry_list.gadget.row_height > 0; }, 10));
  // The list shows four rows: it is scrolled so that the sublayer row comes into view.
  steps.push_back(act([&] { list_scroll_to(&p.entry_list.gadget, 1, 0, 0); }, 5));
  steps.push_back(list_row_click(p.entry_list.gadget, uint32_t(row), 1));
  steps.push_back(until([&] { return (p.sub_change.gadget.gadget.flags & GADGET_VISIBLE) != 0; }, 20));
  for (const Step& s : choice_choose(p.sub_change.gadget, 4)) steps.push_back(s);  // "Change to..." layer 4
  steps.push_back(until([&] { return stored_layers(item_) == std::vector<uint32_t>{3}; }, 20));
  steps.push_back(act([&] {
    EXPECT_EQ(stored(item_)[0].bytes, ink) << "the picture moves whole";
    EXPECT_EQ(w->state.draw_layer, 3) << "drawing goes on in the layer the sublayer went to";
    EXPECT_EQ(p.sublayer.value.choice, 3u) << "the \"Sublayer:\" menu shows it";
    EXPECT_EQ(listed_layers(), std::vector<uint32_t>{3}) << "the entry list shows the moved sublayer";
    EXPECT_GT(screenshot(xid(), "sublayer_changed"), 0);
  }, 1));
  for (const Step& s : choice_choose(p.sub_duplicate.gadget, 2)) steps.push_back(s);  // "Duplicate as..." layer 2
  steps.push_back(until([&] { return stored_layers(item_) == (std::vector<uint32_t>{1, 3}); }, 20));
  steps.push_back(act([&] {
    for (const StoredLayer& l : stored(item_)) EXPECT_EQ(l.bytes, ink) << "layer " << l.layer;
    EXPECT_EQ(listed_layers(), (std::vector<uint32_t>{1, 3})) << "both sublayers are listed";
    EXPECT_EQ(w->state.draw_layer, 1) << "drawing goes on in the copy";
    EXPECT_EQ(p.sublayer.value.choice, 1u);
    EXPECT_GT(screenshot(xid(), "sublayer_duplicated"), 0);
  }, 1));
  EXPECT_TRUE(run_steps(steps));
}

// The clearing store key: without a selection the picture goes emptied under the name field's
// name; with one only the selected area is erased in the current picture, nothing stored. The
// floating selection wins over the other one.
TEST_F(SublayerStoreTest, TheClearingKeyEmptiesOrErasesOnlyTheSelection) {
  const Rect kNone{0, 0, 0, 0}, kWhole{0, 0, kStoreW, kStoreH};
  const Rect kFloating{0, 0, kStoreW / 4, kStoreH / 2}, kPiece{0, kStoreH - 3, kStoreW, kStoreH};
  struct Case {
    const char* what;
    bool own_name;  // the name field names the current picture, else a new item
    bool floating;  // a floating selection over kFloating
    bool piece;     // a selection over kPiece
    Rect erased;    // the area of the current picture erased (empty: the picture is kept)
  } cases[] = {
      {"no selection, own name", true, false, false, kWhole},
      {"no selection, other name", false, false, false, kNone},
      {"floating selection", false, true, false, kFloating},
      {"selection", false, false, true, kPiece},
      {"floating and selection", false, true, true, kFloating},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string own = "item" + std::to_string(++n), other = "spare" + std::to_string(n);
    PictureWindow* w = open_inked(own.c_str());
    ASSERT_NE(w, nullptr);
    PictureWindowState& s = w->state;
    name_field(c.own_name ? own.c_str() : other.c_str());
    // The window owns its masks (a reload frees them).
    const auto mask_over = [](const Rect& r) {
      auto* m = static_cast<uint8_t*>(std::calloc(size_t(kStoreW) * kStoreH, 1));
      for (int32_t y = r.y1; y < r.y2; ++y)
        for (int32_t x = r.x1; x < r.x2; ++x) m[size_t(y) * kStoreW + x] = 255;
      return m;
    };
    if (c.floating) {
      s.selection_mask = mask_over(kFloating);
      s.selection_capacity = int64_t(kStoreW) * kStoreH;
      s.selection_rect = kFloating;
      s.flags |= kPictureFlagSelectionActive;
    }
    if (c.piece) {
      s.piece_mask = mask_over(kPiece);
      s.floating_capacity = int64_t(kStoreW) * kStoreH;
      s.piece_rect = kPiece;
    }
    const bool erases = c.erased.x2 > c.erased.x1;
    const ObjectId item = item_;
    const std::vector<StoredLayer> before = stored(item);
    std::vector<Step> steps = focused();
    // Another key first: the clearing key pressed within 300 ms of the last case's would be
    // taken as that key's repeat.
    steps.push_back(press_key(XK_Shift_L));
    steps.push_back(press_key(XK_BackSpace));
    steps.push_back(until([&] {
      return erases ? !same_layers(stored(item), before) : level_name_object(level_, other.c_str()) != nullptr;
    }, 20));
    steps.push_back(act([&] {
      if (!erases) return;
      // The canvas shows the stored picture again: ink is left exactly outside the erased area.
      int64_t in = 0, out = 0;
      ink_count(c.erased, &in, &out);
      EXPECT_EQ(in, 0);
      int64_t ink_outside = 0;
      for (int32_t y = 0; y < kStoreH; ++y)
        for (int32_t x = 0; x < kStoreW / 2; ++x)
          if (!(x >= c.erased.x1 && x < c.erased.x2 && y >= c.erased.y1 && y < c.erased.y2)) ++ink_outside;
      EXPECT_EQ(out, ink_outside);
    }, 1));
    EXPECT_TRUE(run_steps(steps));
    ObjectSlot* spare = level_name_object(level_, other.c_str());
    EXPECT_EQ(spare != nullptr, !erases) << "an erased selection stores nothing under the name";
    if (spare) {
      EXPECT_TRUE(same_layers(stored(item), before)) << "the current picture keeps its ink";
      const std::vector<StoredLayer> emptied = stored(ObjectId(attribute_record(spare->head)->size & ~kIdModifierMask));
      EXPECT_FALSE(same_layers(emptied, before)) << "the stored picture is emptied";
    }
  }
}

}  // namespace

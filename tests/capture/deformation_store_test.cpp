// Storing a deformation as a position map: the stored item reads back through the checked
// decoder to the masked pixels' sources (with the mask byte as strength), an accumulated store
// adds the new displacement to the stored one, the refusals, and the decoder refusing maps whose
// rows run past their data or name pixels outside the map; the coding round trips for both
// kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/deformation_map.h"
#include "capture/deformation_store.h"
#include "capture/picture_item_operation.h"
#include "scene/morph_map.h"
#include "tests/capture/canvas_scene_fixture.h"

namespace {

class DeformationStoreTest : public CanvasSceneFixture {
 protected:
  // The window points straight into these two vectors, so they belong to the fixture and must keep
  // their size during a test. The mask starts at zero everywhere, and each test raises only the
  // pixels it wants stored.
  std::vector<uint32_t> map = std::vector<uint32_t>(size_t(kW) * kH);
  std::vector<uint8_t> protect = std::vector<uint8_t>(size_t(kW) * kH, 0);
  void SetUp() override {
    // The base fixture is set up first because the lines after it already use the window.
    CanvasSceneFixture::SetUp();
    deformation_map_reset(map.data(), kW, kH);
    window->deformation_map = map.data();
    window->flags |= kPictureFlagProvisionalEdit;
    window->tool_page = 1;
    window->protect_mask = protect.data();
    window->item_name = "shift";
  }
  // The stored map of "shift" decoded to plain entries.
  std::vector<uint32_t> stored(int32_t* kind_out) {
    PathContext context = path_context_root(scene);
    uint32_t code = 0;
    ObjectSlot* slot = object_path_parse(&context, "shift", nullptr, &code, nullptr);
    EXPECT_NE(slot, nullptr);
    if (!slot) return {};
    // The walk does not stop at the first match, so if there were several 'F' records the last
    // would be taken.
    AttributeRecord* f = nullptr;
    for (AttributeRecord* r = attribute_record(object_head(slot)->next); r; r = attribute_record(r->next))
      if (r->tag == 'F') f = r;
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    *kind_out = f->subtag & 3;
    std::vector<uint32_t> words = chunk_pixels(f), plain(words.size());
    EXPECT_EQ(position_map_decode(words.data(), int64_t(words.size()), kW, kH, f->subtag & 3, plain.data()), STATUS_OK);
    return plain;
  }
};

TEST_F(DeformationStoreTest, MaskedPixelsStoreTheirSourcesWithTheMaskAsStrength) {
  for (int32_t x = 2; x < 9; ++x) {
    // The strengths run from 40 at x = 2 to 160 at x = 8, different for each pixel, so a strength
    // written to the wrong column would show.
    protect[size_t(3) * kW + x] = uint8_t(20 * x);
    map[size_t(3) * kW + x] = deformation_entry(x + 5, 7);
  }
  map[size_t(3) * kW + 8] = deformation_entry(kW + 3, 7);  // outside the picture: left unmapped
  ASSERT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_OK);
  int32_t kind = 0;
  const std::vector<uint32_t> plain = stored(&kind);
  ASSERT_EQ(plain.size(), map.size());
  EXPECT_EQ(kind, 1);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t word = plain[size_t(y) * kW + x];
      // The range ends before 8: that pixel has a mask of 160, but its source lies outside the
      // picture. At x = 2 the word is 40 in the top byte and index 7 * kW + 7 below it.
      if (y == 3 && x >= 2 && x < 8) {
        EXPECT_EQ(word, uint32_t(20 * x) << 24 | uint32_t(7 * kW + x + 5)) << x;
      } else {
        EXPECT_FALSE(morph_entry_present(word, 1)) << x << "," << y;
      }
    }
}

TEST_F(DeformationStoreTest, AccumulatingAddsTheStoredDisplacement) {
  protect[size_t(2) * kW + 4] = 255;
  map[size_t(2) * kW + 4] = deformation_entry(6, 3);  // (+2, +1)
  ASSERT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_OK);
  // The entry is replaced, not added to, so the stored item is the only place that still knows the
  // first displacement of (+2, +1).
  map[size_t(2) * kW + 4] = deformation_entry(7, 2);  // (+3, 0)
  // The last argument of 1 asks for accumulation. The sum (+5, +1) is taken from pixel (4, 2),
  // which gives source (9, 3).
  ASSERT_EQ(morph_map_store(window.get(), nullptr, 1), STATUS_OK);
  int32_t kind = 0;
  const std::vector<uint32_t> plain = stored(&kind);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[size_t(2) * kW + 4], 0xFF000000u | uint32_t(3 * kW + 9));  // (4 + 5, 2 + 1)
}

// A stored map gives the store's feedback as the window options ask: the view's flash.
TEST_F(DeformationStoreTest, AStoredMapFlashesTheViewWhenTheOptionsAskForIt) {
  protect[size_t(2) * kW + 4] = 255;
  map[size_t(2) * kW + 4] = deformation_entry(6, 3);
  for (const bool flash : {false, true}) {
    // Each pass stores under its own name, so the second does not meet the first one's item.
    window->item_name = flash ? "flashed" : "quiet";
    window->window_options = flash ? kOptionStoreFlash : 0;
    window->flags |= kPictureFlagProvisionalEdit;
    // The timer flag is cleared before the store, so finding it set afterwards can only come from
    // this store.
    window->flags &= ~kPictureFlagSelectionTimer;
    ASSERT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_OK) << flash;
    EXPECT_EQ((window->flags & kPictureFlagSelectionTimer) != 0, flash) << flash;
  }
}

TEST_F(DeformationStoreTest, RefusesWithoutMapEditOrMask) {
  // Each condition is broken alone and put right before the next, so every refusal has exactly one
  // cause: the tool page, the mask, the provisional edit or the map.
  window->tool_page = 3;
  EXPECT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_DENIED);
  window->tool_page = 1;
  window->protect_mask = nullptr;
  EXPECT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_DENIED);
  window->protect_mask = protect.data();
  window->flags &= ~kPictureFlagProvisionalEdit;
  EXPECT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_DENIED);
  window->flags |= kPictureFlagProvisionalEdit;
  window->deformation_map = nullptr;
  EXPECT_EQ(morph_map_store(window.get(), nullptr, 0), STATUS_DENIED);
}

TEST(PositionMapDecode, RoundTripsBothKindsAndRefusesShortOrStrayMaps) {
  const int32_t w = 5, h = 4;
  for (int kind = 1; kind <= 2; ++kind) {
    // The map starts with all entries absent, in the form that belongs to the kind, and the loop
    // then fills every third one. For i = 3 the index is 21 % 20 = 1. Kind 1 also gets a different
    // strength per entry, while kind 2 has just its present mark.
    std::vector<uint32_t> plain(size_t(w) * h, kind == 2 ? kMorphAbsent2 : kMorphAbsent1);
    for (int32_t i = 0; i < w * h; i += 3)
      plain[size_t(i)] = (kind == 2 ? kMorphPresent2 : uint32_t(0x40 + i) << 24) | uint32_t((i * 7) % (w * h));
    // Coding works in place, so a copy is coded and the plain map stays for the comparison.
    std::vector<uint32_t> coded = plain;
    ASSERT_EQ(morph_map_code(coded.data(), w, h, kind), STATUS_OK);
    std::vector<uint32_t> back(coded.size());
    ASSERT_EQ(position_map_decode(coded.data(), int64_t(coded.size()), w, h, kind, back.data()), STATUS_OK);
    EXPECT_EQ(back, plain) << kind;
    // The length is counted in words. With one word fewer the last row runs past its data, and the
    // decoder must report damage instead of reading on.
    EXPECT_EQ(position_map_decode(coded.data(), int64_t(coded.size()) - 1, w, h, kind, back.data()), STATUS_DAMAGED);
  }
  std::vector<uint32_t> stray(size_t(w) * h, 0xFFFF);
  // Valid indexes are 0 to 19, so this is the first value out of range and catches a bound that is
  // off by one.
  stray[7] = 0xFF000000u | 20;  // index 20 of a 20-pixel map
  std::vector<uint32_t> out(stray.size());
  EXPECT_EQ(position_map_decode(stray.data(), 20, w, h, 1, out.data()), STATUS_DAMAGED);
  EXPECT_EQ(position_map_decode(stray.data(), 20, w, h, 3, out.data()), STATUS_DAMAGED);
  EXPECT_EQ(position_map_decode(stray.data(), 20, 0, h, 1, out.data()), STATUS_DAMAGED);
}

}  // namespace

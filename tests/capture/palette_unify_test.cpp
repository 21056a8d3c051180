// Palette unification: references of other pages moved onto the target page at their own index
// when free, else the next free one; the target palette's new entries named from the palette
// that defines their page (or "?"); a full palette or nothing to move changes nothing; one
// sublayer alone when its row is chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/palette_unify.h"
#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "tests/scene/picture_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// The palette the test's panel shows: colours, flags and names.
struct PanelPalette {
  int32_t count = 0;
  uint32_t colours[256] = {};
  uint8_t flags[256] = {};
  std::string names[256];
  // Counts the stores, so a test can tell a palette that was left alone from one written back with
  // the same contents.
  int stores = 0;
};
PanelPalette* g_panel = nullptr;

// Stands in for the palette panel. The hook is a plain function that receives no panel, so the
// test's panel is reached through g_panel. Code 6 fetches the palette into the image; other codes
// store the image and are counted.
Status panel_exchange(PictureWindowState*, PaletteImage* image, int32_t code) {
  if (code == 6) {
    image->count = g_panel->count;
    for (int i = 0; i < 256; ++i) {
      image->colours[i] = g_panel->colours[i];
      image->flags[i] = g_panel->flags[i];
      // The image borrows the characters of the panel's strings, so a pointer holds until that
      // string is written again. An empty name is passed as null, and the store turns null back
      // into an empty string.
      image->names[i] = g_panel->names[i].empty() ? nullptr : g_panel->names[i].c_str();
    }
    return STATUS_OK;
  }
  ++g_panel->stores;
  g_panel->count = image->count;
  for (int i = 0; i < 256; ++i) {
    g_panel->colours[i] = image->colours[i];
    g_panel->flags[i] = image->flags[i];
    g_panel->names[i] = image->names[i] ? image->names[i] : "";
  }
  return STATUS_OK;
}

// 'P' 101 data: page, count - 1, five bytes a colour (the flag last), the palette's name and the
// colours' names.
std::vector<uint8_t> palette_data(uint8_t page, const std::vector<std::pair<uint8_t, std::string>>& colours) {
  // The colour values are the same for each entry, so a test recognises the entry it came from by
  // its flag and its name.
  std::vector<uint8_t> d{page, uint8_t(colours.size() - 1)};
  for (const auto& c : colours) d.insert(d.end(), {0xFF, 1, 2, 3, c.first});
  const std::string names = "palette" + std::string(1, '\0');
  d.insert(d.end(), names.begin(), names.end());
  for (const auto& c : colours) {
    d.insert(d.end(), c.second.begin(), c.second.end());
    d.push_back(0);
  }
  while (d.size() % 4) d.push_back(0);
  return d;
}

// Puts a palette on the chain given, which decides its scope: the scene's, a level's, or that of a
// single sublayer when the chain starts behind its chunk.
void palette_put(MemHandle* chain, const std::vector<uint8_t>& data) {
  AttributeRecord* r = attribute_add(chain, uint32_t(data.size()));
  r->tag = 'P';
  r->subtag = 101;
  std::memcpy(attribute_data(r), data.data(), data.size());
}

// A pixel with a non-zero top byte is a direct colour and is left as it is. With a zero top byte
// it is a palette reference: a byte that is carried over unchanged, the page and the index.
// 0x800301 is 0x80 on page 3, index 1, and becomes 0x800103 when it moves to index 3 of page 1.
constexpr uint32_t kDirect = 0xFF203040;

// Prepares a 4 by 2 canvas whose target is page 1, with a palette of page 2 on the scene and one
// of page 3 on the first level. A test fills the item, chooses a list row, runs palette_unify and
// then compares the decoded pixels and the panel's entries.
class PaletteUnifyTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    g_panel = &panel;
    hooks.palette_panel_exchange = panel_exchange;
    s.hooks = &hooks;
    s.scene = scene;
    s.xsheet = xsheet;
    s.level = level(0);
    s.level_column = level(0)->column;
    s.canvas_width = 4;
    s.canvas_height = 2;
    s.palette_page = 1;
    pixmap_init(&s.work_map);
    pixmap_init(&s.view_scratch_map);
    sublayer_state_init(&s);
    // Target page 1: entries 0 and 2 in use, 1 and 3 free.
    panel.count = 4;
    // The odd entries are opaque black and have neither name nor flag, which makes them free.
    // Black alone is not enough: in the full palette test entry 0 is black too, but its name makes
    // it count as used.
    for (int i = 0; i < 4; ++i) panel.colours[i] = i % 2 ? 0xFF000000 : 0xFF112233;
    panel.names[0] = "ink";
    panel.names[2] = "paint";
    palette_put(&scene->attributes, palette_data(2, {{0x11, "skin"}, {0x22, "hair"}}));
    palette_put(&level(0)->attributes, palette_data(3, {{0x33, "sky"}, {0x44, "sea"}}));
  }
  void TearDown() override {
    palette_unify_free(&s);
    sublayer_state_free(&s);
    pixmap_release(&s.work_map);
    pixmap_release(&s.view_scratch_map);
    g_panel = nullptr;
    PictureTest::TearDown();
  }
  // The item with one chunk a picture (layer n for picture n), chosen as the window's item.
  void item(const std::vector<std::vector<uint32_t>>& pictures) {
    std::vector<std::vector<uint32_t>> stored;
    for (const auto& p : pictures) stored.push_back(stored_picture(p, 4, 2));
    s.current_item_id = picture("drawing", 4, 2, stored);
    int n = 0;
    // The layer number is stored from bit 3 of the subtag upwards, so the second chunk gets 8. The
    // sublayer list is built after the numbering.
    for (AttributeRecord* r = attribute_record(chain_of(s.current_item_id)); r; r = attribute_record(r->next))
      if (r->tag == 'F') r->subtag = uint8_t(n++ << 3);
    sublayer_list_build(&s);
  }
  // Chooses the list row: an owner row (the picture's by default), or the n-th sublayer.
  void choose(int sublayer = -1, uint32_t owner = kRowOwnerPicture) {
    // k is the position among the list's rows of both sorts and is what the window stores; seen
    // counts sublayer rows alone, so choose(1) finds the second sublayer wherever owner rows
    // stand.
    int32_t k = 0;
    int seen = -1;
    for (SublayerEntry* e = s.sublayers; e; e = e->next, ++k) {
      if ((sublayer < 0 && (e->kind & kRowKindMask) == 0 && (e->kind & 7) == owner) ||
          (row_is_sublayer(e) && ++seen == sublayer)) {
        s.sublayer_list_row = k;
        return;
      }
    }
    FAIL() << "no such row";
  }
  std::vector<std::vector<uint32_t>> chunks() {
    std::vector<std::vector<uint32_t>> out;
    for (AttributeRecord* r = attribute_record(chain_of(s.current_item_id)); r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      std::vector<uint32_t> p(8);
      // The chunk's size is in bytes and the decoder takes 32-bit words, hence the division by 4.
      // The runs are expanded afterwards so that the 8 values can be compared pixel by pixel.
      EXPECT_GE(picture_decode(reinterpret_cast<uint32_t*>(attribute_data(r)), p.data(), r->size / 4, 4, 2, "t"), 0);
      expand_runs(p.data(), 4, 2);
      out.push_back(p);
    }
    return out;
  }

  PanelPalette panel;
  PictureWindowHooks hooks{};
  PictureWindowState s{};
};

TEST_F(PaletteUnifyTest, ReferencesMoveToTheirOwnIndexWhenFreeElseTheNextFreeOne) {
  // In pixel order: page 2 index 1 finds entry 1 free; page 3 index 1 then finds it taken and gets
  // 3; page 2 index 0 meets "ink", and with 1 and 3 gone gets 4, past the old end; page 5 index 7
  // keeps 7. Repeated references follow the first choice, in the second picture too, where
  // 0x400200 becomes 0x400104.
  item({{0xFF0201, 0xFF0301, 0xFF0100, kDirect, 0xFF0200, 0xFF0507, 0xFF0201, 0x800301},
        {kDirect, kDirect, 0x400200, kDirect, kDirect, kDirect, kDirect, kDirect}});
  choose(-1, 4);  // the level row: every sublayer, palettes searched from the level outward
  ASSERT_EQ(palette_unify(&s), STATUS_OK);
  EXPECT_EQ(chunks(), (std::vector<std::vector<uint32_t>>{
                          {0xFF0101, 0xFF0103, 0xFF0100, kDirect, 0xFF0104, 0xFF0107, 0xFF0101, 0x800103},
                          {kDirect, kDirect, 0x400104, kDirect, kDirect, kDirect, kDirect, kDirect}}))
      << "page 2 index 1 keeps its free index, page 3 index 1 takes the next free one, then past the palette";
  // The highest entry given out is 7, so the count grows from 4 to 8; entries 5 and 6 in between
  // are filled with unnamed black.
  EXPECT_EQ(panel.count, 8);
  // A new entry's colour is the old reference itself: entry 1 holds 0xFF0201, page 2 index 1. Flag
  // and name are copied from the palette that defines that page, and page 5, which no palette here
  // defines, gives "?" and flag 0.
  struct Entry {
    int index;
    uint32_t colour;
    uint8_t flag;
    const char* name;
  } entries[] = {
      {0, 0xFF112233, 0, "ink"},     {1, 0xFF0201, 0x22, "hair"}, {2, 0xFF112233, 0, "paint"},
      {3, 0xFF0301, 0x44, "sea"},    {4, 0xFF0200, 0x11, "skin"}, {5, 0xFF000000, 0, ""},
      {6, 0xFF000000, 0, ""},        {7, 0xFF0507, 0, "?"},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(panel.colours[e.index], e.colour) << e.index;
    EXPECT_EQ(panel.flags[e.index], e.flag) << e.index;
    EXPECT_EQ(panel.names[e.index], e.name) << e.index;
  }
  for (AttributeRecord* r = attribute_record(chain_of(s.current_item_id)); r; r = attribute_record(r->next))
    if (r->tag == 'F') EXPECT_TRUE(r->subtag & 0x40) << "marked as holding palette references";

  EXPECT_EQ(palette_unify(&s), STATUS_DENIED) << "everything is on the target page now";
}

// Entries that paint of the target page uses keep their colours, even when a later sublayer's
// paint is the one that uses them: the free-looking black entry 1, and entry 5 past the
// palette's end, which stays black as the pixels showed it.
TEST_F(PaletteUnifyTest, EntriesTheTargetPagesPaintUsesAreNotGivenAway) {
  // Entries 0 and 2 are in use by the panel, 1 and 5 by the second picture. So 0xFF0201 goes to 3,
  // 0xFF0203 finds 3 just taken and goes to 4, and 0xFF0205 skips 5 and goes to 6. This works
  // because the paint of both sublayers is examined before the first entry is given out.
  item({{0xFF0201, 0xFF0203, 0xFF0205, kDirect, kDirect, kDirect, kDirect, kDirect},
        {0xFF0101, 0x800105, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}});
  choose();
  ASSERT_EQ(palette_unify(&s), STATUS_OK);
  EXPECT_EQ(chunks(), (std::vector<std::vector<uint32_t>>{
                          {0xFF0103, 0xFF0104, 0xFF0106, kDirect, kDirect, kDirect, kDirect, kDirect},
                          {0xFF0101, 0x800105, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}}))
      << "page 2 index 1 and index 5 find their entries used and take the next free ones in turn";
  EXPECT_EQ(panel.count, 7);
  const uint32_t colours[7] = {0xFF112233, 0xFF000000, 0xFF112233, 0xFF0201, 0xFF0203, 0xFF000000, 0xFF0205};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(panel.colours[i], colours[i]) << i;
}

TEST_F(PaletteUnifyTest, ThePictureRowSearchesFromTheSceneOutward) {
  item({{0xFF0301, 0xFF0200, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}});
  choose();
  ASSERT_EQ(palette_unify(&s), STATUS_OK);
  // Index 1 is free, so the reference still moves there, but the search starts at the scene and
  // does not find the level's palette of page 3.
  EXPECT_EQ(panel.names[1], "?") << "the level's palette of page 3 lies inside the scene's scope";
  EXPECT_EQ(panel.names[3], "skin") << "page 2 index 0 in use: the next free index";
}

TEST_F(PaletteUnifyTest, AFullPaletteChangesNothing) {
  panel.count = 256;
  for (int i = 0; i < 256; ++i) {
    panel.colours[i] = 0xFF000000 | uint32_t(i);
    panel.names[i] = "used";
  }
  item({{0xFF0201, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}});
  choose();
  const auto before = chunks();
  LogCapture log;
  // The refusal must come before anything is written: neither the pixels nor the panel may have
  // changed, or references would point to entries that were never made.
  EXPECT_EQ(palette_unify(&s), STATUS_DENIED);
  EXPECT_EQ(chunks(), before);
  EXPECT_EQ(panel.stores, 0) << "the palette is left as it was";
  EXPECT_NE(log.text().find("The palette is full"), std::string::npos) << log.text();
}

TEST_F(PaletteUnifyTest, NothingToDo) {
  item({{0xFF0100, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}});
  choose();
  EXPECT_EQ(palette_unify(&s), STATUS_DENIED) << "no reference of another page";
  EXPECT_EQ(chunks()[0][0], 0xFF0100u);
  s.canvas_width = 0;
  EXPECT_EQ(palette_unify(&s), STATUS_DENIED) << "an empty canvas";
  // The width is put back so that the missing item is the sole reason for the next refusal.
  s.canvas_width = 4;
  s.current_item_id = 0;
  EXPECT_EQ(palette_unify(&s), STATUS_DENIED) << "no current item";
}

TEST_F(PaletteUnifyTest, AChosenSublayerAloneUsesItsOwnPalettesFirst) {
  item({{0xFF0201, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect},
        {0xFF0201, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect, kDirect}});
  // The second sublayer carries its own palette of page 2.
  AttributeRecord* second = nullptr;
  // The loop runs to the end, so the pointer is left on the last 'F' record, the second sublayer's
  // chunk.
  for (AttributeRecord* r = attribute_record(chain_of(s.current_item_id)); r; r = attribute_record(r->next))
    if (r->tag == 'F') second = r;
  // Added at the link behind the chunk, the palette directly follows it and so belongs to that
  // sublayer. The list is built again because the chain has changed.
  palette_put(&second->next, palette_data(2, {{0x55, "own skin"}, {0x66, "own hair"}}));
  sublayer_list_build(&s);
  choose(1);
  ASSERT_EQ(palette_unify(&s), STATUS_OK);
  const auto after = chunks();
  EXPECT_EQ(after[0][0], 0xFF0201u) << "the other sublayer is left alone";
  EXPECT_EQ(after[1][0], 0xFF0101u);
  // Both this palette and the scene's define page 2 index 1; the scene's would have given "hair"
  // and flag 0x22.
  EXPECT_EQ(panel.names[1], "own hair");
  EXPECT_EQ(panel.flags[1], 0x66);
  // The chunk is looked up again rather than reached through second, since the unification puts a
  // new chunk in place of the old one.
  AttributeRecord* rewritten = nullptr;
  for (AttributeRecord* r = attribute_record(chain_of(s.current_item_id)); r; r = attribute_record(r->next))
    if (r->tag == 'F') rewritten = r;
  // The layer number 1 from bit 3 gives 8, so the whole byte is 0xC8.
  EXPECT_EQ(rewritten->subtag, 0x80 | 0x40 | 1 << 3) << "layer 1, palette references, its palette follows";
  ASSERT_NE(attribute_record(rewritten->next), nullptr);
  EXPECT_EQ(attribute_record(rewritten->next)->tag, 'P') << "the own palette stays after the new chunk";
}

}  // namespace

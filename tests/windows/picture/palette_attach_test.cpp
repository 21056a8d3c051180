// Palette changes of the side panel on a scene's palettes: each operation type against what the
// scene's palette chain holds afterwards, the owner byte written, the full palette refused with
// its message, and the unification workspace read and written back.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "capture/palette_unify.h"
#include "capture/sublayers.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "scene/movie_watchers.h"
#include "tests/scene/movie_file_read.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"

namespace {

// One palette of a chain as read back.
struct ChainPalette {
  // The number is the first byte of the record's data; the owner is the character in the record's
  // header, '1' for a scene palette and '0' for a movie palette in the tests below.
  uint8_t number, owner;
  std::string name;
  std::vector<uint32_t> colours;
  // Raw flag bytes: the low six bits hold usage * 11 + draw-on, the top two bits are separate and
  // survive an update.
  std::vector<uint8_t> flags;
  std::vector<std::string> names;
};

// Copies everything out of the records, so the result stays usable after the chain is changed or
// freed. The order is the chain's own, which lets a test check that a palette sits at the head.
std::vector<ChainPalette> chain_palettes(MemHandle chain) {
  std::vector<ChainPalette> out;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    // Other kinds of attribute can share the chain, and only palette records may go to the palette
    // reader.
    if (r->tag != 'P' || r->subtag != 101) continue;
    uint32_t colours[256];
    uint8_t flags[256];
    // One more than the 256 possible colours: entry 0 is the palette's own name and entry i + 1
    // belongs to colour i.
    const char* names[257];
    const int32_t n = palette_chunk_read(reinterpret_cast<const uint8_t*>(r), colours, flags, names);
    // An absent name comes back as a null pointer, which std::string must not be built from, so it
    // becomes an empty string here and in the loop below.
    ChainPalette p{attribute_data(r)[0], r->owner, names[0] ? names[0] : "", {}, {}, {}};
    for (int32_t i = 0; i < n; ++i) {
      p.colours.push_back(colours[i]);
      p.flags.push_back(flags[i]);
      p.names.push_back(names[i + 1] ? names[i + 1] : "");
    }
    out.push_back(p);
  }
  return out;
}

// Returns the first match as a pointer into the caller's vector, or null. It dangles once that
// vector is reassigned, so the tests look the palette up again after each fresh read; on a
// temporary it holds only to the end of the statement.
const ChainPalette* numbered(const std::vector<ChainPalette>& all, uint8_t number) {
  for (const ChainPalette& p : all)
    if (p.number == number) return &p;
  return nullptr;
}

class PaletteAttachTest : public PictureWindowTest {
 protected:
  void SetUp() override {
    PictureWindowTest::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so the failure has to
    // be checked here before its scene is used.
    ASSERT_FALSE(HasFatalFailure());
    add(4, "Four", {0xFF000000, 0xFF111111, 0xFF00FF00}, {0, 0, 0});
    // Colour 1 starts with both top bits set and draw-on 2, so an update can show which bits are
    // kept and which replaced. Being added last, palette 3 stands before palette 4 in the chain.
    add(3, "Three", {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, {0, 0xC0 | 2, 0, 0});
    ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
    ASSERT_NE(window(), nullptr);
    PictureWindow* w = window();
    select_palette(3);
    ASSERT_NE(w->palette.handle_ref, nullptr);
    // Filled only after the selection, because the scope flags are taken from the selected row.
    // "Name" is what added colours, and palettes first made from the workspace, are called.
    w->palette_target = PaletteTarget{w->palette.entry_flags, 0, 0, 9, "Name", &image_};
  }
  void add(uint8_t number, const char* name, std::vector<uint32_t> colours, std::vector<uint8_t> flags) {
    MemHandle handle = 0;
    uint8_t* record = palette_chunk_build(colours.data(), name, flags.data(), nullptr, &handle, number,
                                          int32_t(colours.size()));
    ASSERT_NE(record, nullptr);
    // The old head must be stored in the new record before the head is replaced, or the rest of
    // the chain would be lost.
    reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
    scene_->attributes = handle;
  }
  // Rebuilds the rows first, so that palettes linked or removed since the last build are seen. If
  // no row has the number, the current palette stays as it was.
  void select_palette(uint32_t number) {
    sublayer_list_build(&window()->state);
    int32_t n = 0;
    // n counts rows of every kind, not just palettes, since it is the row's place in the whole
    // list that is handed on.
    for (SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == number) palette_select(window(), e, n);
  }
  PaletteImage image_{};
};

// The steps build on one another: later checks rely on the colours, names and numbers left by
// earlier ones, so their order matters.
TEST_F(PaletteAttachTest, EachOperationOnTheScenePalettes) {
  PictureWindow* w = window();
  w->pen_page = 1;
  w->state.resolved_colours[1] = 0xFFAA5500;
  // Reads as strength 0xFF, palette 4, colour 2. The resolved colour above is deliberately
  // different, so the checks can tell which of the two was stored.
  w->state.colour_slots[1] = 0x00FF0402;  // a palette reference
  w->palette.usage = 2;
  w->palette.draw_on = 5;

  // Row 256 lies past the last possible index, 255, and asks for a new colour at the end; here
  // four colours become five and the new one gets index 4.
  palette_attach(w, 256, kAttachEntry);  // "Add entry"
  auto all = chain_palettes(scene_->attributes);
  const ChainPalette* p = numbered(all, 3);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->colours.size(), 5u);
  EXPECT_EQ(p->colours[4], 0xFFAA5500u) << "the slot's direct colour";
  EXPECT_EQ(p->names[4], "Name");
  EXPECT_EQ(p->flags[4], 2 * 11 + 5);
  EXPECT_EQ(p->owner, '1') << "a scene palette";
  EXPECT_EQ(p->name, "Three");
  EXPECT_EQ(w->state.colour_slots[1], 0xFFAA5500u);
  EXPECT_EQ(w->panel.colour_list.value.choice, 4u);
  EXPECT_EQ(w->palette.count, 5) << "the current palette is read again";

  palette_attach(w, 1, kAttachEntry);  // "Update entry" on row 1 keeps its top two bits
  p = numbered(all = chain_palettes(scene_->attributes), 3);
  // 0xC0 | 27 is 219: the old draw-on 2 is replaced, the top bits stay.
  EXPECT_EQ(p->flags[1], 0xC0 | (2 * 11 + 5));
  EXPECT_EQ(p->colours[1], 0xFFAA5500u);
  EXPECT_EQ(p->colours.size(), 5u);

  w->state.resolved_colours[1] = 0x00AA5500;  // fully transparent: the transparent word
  palette_attach(w, 0, kAttachEntry);
  EXPECT_EQ(numbered(all = chain_palettes(scene_->attributes), 3)->colours[0], 0xFFFFu);

  // Adding the entry replaced the slot's reference with the direct colour, so the reference is put
  // back first.
  w->state.colour_slots[1] = 0x00FF0402;
  palette_attach(w, 2, kAttachSlotWord);  // the picker's store: the word as it is
  p = numbered(all = chain_palettes(scene_->attributes), 3);
  EXPECT_EQ(p->colours[2], 0x00FF0402u) << "a link to palette 4 stays a link";
  EXPECT_EQ(p->names[2], "") << "the slot word leaves the name";

  // The scene's notice of the change brought the current slot's linked palette forward; with a
  // direct colour in the slot the palettes stay where they are.
  EXPECT_EQ(w->state.palette_page, 4);
  w->state.colour_slots[1] = 0xFF112233;
  w->panel.slot_palette[1] = false;
  select_palette(3);
  w->palette_target.code = 7;
  w->palette_target.entry_name = "Renamed";
  // Number and name change together, so the palette is found under 7 and no longer under 3.
  palette_attach(w, 0, kAttachRename);
  all = chain_palettes(scene_->attributes);
  EXPECT_EQ(numbered(all, 3), nullptr);
  p = numbered(all, 7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Renamed");
  EXPECT_EQ(p->colours.size(), 5u) << "renaming keeps the colours";
  EXPECT_EQ(p->names[4], "Name") << "and their names";

  w->palette_target.code = 12;
  w->palette_target.entry_name = "Fresh";
  palette_attach(w, 0, kAttachNew);
  all = chain_palettes(scene_->attributes);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].number, 12) << "a new palette is linked at the head of the scene's palettes";
  EXPECT_EQ(all[0].name, "Fresh");
  EXPECT_EQ(all[0].colours, std::vector<uint32_t>{0xFF000000});
  EXPECT_EQ(all[0].owner, '1');

  // Making palette 12 did not make it current, so the deletion falls on the renamed palette 7 and
  // leaves 12 and 4.
  palette_attach(w, 0, kAttachDelete);
  all = chain_palettes(scene_->attributes);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(numbered(all, 7), nullptr) << "the current palette is deleted";
  EXPECT_NE(numbered(all, 12), nullptr);
  EXPECT_NE(numbered(all, 4), nullptr);
  w->palette.handle_ref = nullptr;
  // Without a current palette the operations on it do nothing.
  palette_attach(w, 256, kAttachEntry);
  palette_attach(w, 0, kAttachDelete);
  EXPECT_EQ(chain_palettes(scene_->attributes).size(), 2u);
}

TEST_F(PaletteAttachTest, AFullPaletteRefusesAnotherColour) {
  PictureWindow* w = window();
  std::vector<uint32_t> many(256, 0xFF336699);
  std::vector<uint8_t> flags(256, 0);
  add(5, "Full", many, flags);
  select_palette(5);
  ASSERT_EQ(w->palette.count, 256);
  w->state.resolved_colours[w->pen_page] = 0xFF010203;
  palette_attach(w, 256, kAttachEntry);
  EXPECT_EQ(numbered(chain_palettes(scene_->attributes), 5)->colours.size(), 256u);
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, 0x1000B4u);
  palette_attach(w, 256, kAttachEntry);
  EXPECT_EQ(seen_messages().size(), 1u) << "once while the message is open";
  // One colour short of full: the colour is appended as number 256.
  many.resize(255);
  flags.resize(255);
  add(6, "Almost", many, flags);
  select_palette(6);
  palette_attach(w, 256, kAttachEntry);
  EXPECT_EQ(numbered(chain_palettes(scene_->attributes), 6)->colours.size(), 256u);
  // The index counts from 0, so the 256th colour is 255.
  EXPECT_EQ(w->panel.colour_list.value.choice, 255u);
  messages_clear();  // the message belongs to the window's list
}

TEST_F(PaletteAttachTest, TheWorkspaceIsReadAndWrittenAtItsScope) {
  PictureWindow* w = window();
  // The workspace operations go by this number, not by the current palette, which is still 3.
  image_.page = 4;
  palette_attach(w, 0, kAttachReadWorkspace);
  ASSERT_EQ(image_.count, 3);
  EXPECT_EQ(image_.colours[2], 0xFF00FF00u);
  image_.colours[2] = 0xFF0000FF;
  palette_attach(w, 0, kAttachWriteWorkspace);
  auto all = chain_palettes(scene_->attributes);
  // Still two palettes: writing replaced number 4 instead of linking a second one.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(numbered(all, 4)->colours[2], 0xFF0000FFu);
  EXPECT_EQ(numbered(all, 4)->name, "Four") << "a palette written back keeps its name";
  // A number the scope does not have: reading gives one black colour, writing makes it.
  image_.page = 20;
  palette_attach(w, 0, kAttachReadWorkspace);
  EXPECT_EQ(image_.count, 1);
  EXPECT_EQ(image_.colours[0], kOpaqueBlack);
  image_.count = 2;
  image_.colours[1] = 0xFF123456;
  image_.names[1] = "added";
  palette_attach(w, 0, kAttachWriteWorkspace);
  all = chain_palettes(scene_->attributes);
  ASSERT_NE(numbered(all, 20), nullptr);
  EXPECT_EQ(numbered(all, 20)->name, "Name");
  EXPECT_EQ(numbered(all, 20)->colours.size(), 2u);
  EXPECT_EQ(numbered(all, 20)->names[1], "added");
}

// The movie's palettes are kept in its contents file: every change of one reaches the file at
// once, so another station reading the movie sees it, and the movie's watchers hear of it.
TEST_F(PaletteAttachTest, MoviePaletteChangesReachTheMoviesFile) {
  PictureWindow* w = window();
  MemHandle handle = 0;
  const uint32_t colours[] = {0xFF445566};
  uint8_t* record = palette_chunk_build(colours, "Movie", nullptr, nullptr, &handle, 2, 1);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = movie_->attributes;
  movie_->attributes = handle;
  select_palette(2);
  ASSERT_EQ(w->palette.entry_flags & 0xF, 0u) << "a palette of the movie's row";
  // The target from the set-up still carries the scene row's flags, so it is made anew for the
  // movie's row.
  w->palette_target = PaletteTarget{w->palette.entry_flags, 0, 0, 9, "Name", &image_};
  struct Told {
    // The watcher's callback captures nothing, so the codes it receives are kept in a static,
    // which has to be emptied before use.
    static std::vector<int32_t>& codes() {
      static std::vector<int32_t> c;
      return c;
    }
  };
  Told::codes().clear();
  // Linked for this test only, on every way out of it.
  struct Listening {
    MovieWatcher watcher{};
    Listening() {
      movie_watcher_init(&watcher);
      watcher.callback = [](MovieWatcher*, MovieRecord*, int32_t code) { Told::codes().push_back(code); };
      movie_watcher_add(&watcher);
    }
    ~Listening() { movie_watcher_remove(&watcher); }
  } listening;
  const auto on_disk = [this] {
    MemHandle chain = movie_file_attributes(movie_);
    std::vector<ChainPalette> all = chain_palettes(chain);
    // The palettes are already copied, so the chain read from the file can be freed before
    // returning.
    chain_free(&chain, 0);
    return all;
  };

  w->state.resolved_colours[w->pen_page] = 0xFF010203;
  palette_attach(w, 256, kAttachEntry);
  std::vector<ChainPalette> disk = on_disk();
  ASSERT_NE(numbered(disk, 2), nullptr) << "the changed palette is in the movie's file";
  EXPECT_EQ(numbered(disk, 2)->colours, (std::vector<uint32_t>{0xFF445566, 0xFF010203}));
  EXPECT_EQ(numbered(disk, 2)->owner, '0');
  EXPECT_EQ(Told::codes(), std::vector<int32_t>{kMovieScenesChanged});

  w->palette_target.code = 5;
  w->palette_target.entry_name = "Fresh";
  palette_attach(w, 0, kAttachNew);
  disk = on_disk();
  EXPECT_NE(numbered(disk, 5), nullptr) << "a new movie palette";
  EXPECT_NE(numbered(disk, 2), nullptr);

  select_palette(2);
  palette_attach(w, 0, kAttachDelete);
  disk = on_disk();
  EXPECT_EQ(numbered(disk, 2), nullptr) << "a deleted movie palette is gone from the file";
  EXPECT_NE(numbered(disk, 5), nullptr);
  // One notice for each change: the added colour, the new palette and the deletion.
  EXPECT_EQ(Told::codes().size(), 3u);
  EXPECT_EQ(chain_palettes(scene_->attributes).size(), 2u) << "the scene's palettes untouched";
}

}  // namespace

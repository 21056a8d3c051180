// Colour pages of the compositor: scopes from the movie inwards override page by page, missing
// pages come from the scope around down to the default page, a picture's own palettes win over
// its layer's, and resolution through them is the same for any thread count.
#include "tests/compositor/compositor_fixture.h"

#include "compositor/palette_tables.h"
#include "compositor/fx_state.h"
#include "image/pixel_word.h"
#include "scene/movie_record.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

// Links a palette record for the page with the given colours after the link.
AttributeRecord* palette_add(MemHandle* link, uint8_t page, const std::vector<uint32_t>& colours) {
  // The build returns the record to work on and also fills in the handle, which is what the chain
  // stores as its link.
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours.data(), "pal", nullptr, nullptr, &handle, page, int32_t(colours.size()));
  EXPECT_NE(record, nullptr);
  auto* r = reinterpret_cast<AttributeRecord*>(record);
  // The new record takes over the old link before the link is redirected to it, so a later palette
  // stands ahead of earlier ones. The link may be a chain's head or the next field of a record,
  // which inserts right behind that record.
  r->next = *link;
  *link = handle;
  return r;
}

// Colour i is base + i, so a checked word tells both its palette and its index: 0xFF400002 is
// index 2 of the palette made from 0xFF400000.
std::vector<uint32_t> colours_of(uint32_t base, int n) {
  std::vector<uint32_t> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) c[size_t(i)] = base + uint32_t(i);
  return c;
}

// A linked colour has a zero top byte, then strength, page and index, a byte each: reference(2, 6)
// is 0x00FF0206. Page and index must stay below 256 or they spill into the field above.
uint32_t reference(uint32_t page, uint32_t index, uint32_t strength = 0xFF) {
  return strength << 16 | page << 8 | index;
}

// Adds a movie scope around the scene. Palettes have to be linked before start(), which loads the
// tables; later additions need a reload.
class PaletteTablesTest : public CompositorTest {
 public:
  void SetUp() override {
    CompositorTest::SetUp();
    ASSERT_EQ(fx_state_create(), STATUS_OK);
    // Zeroing leaves the attribute chain empty, so that palette_add can link to it and TearDown
    // can free it even if a test adds nothing there.
    std::memset(static_cast<void*>(&movie), 0, sizeof movie);
    scene->movie = &movie;
  }
  void TearDown() override {
    // The base goes first, while the movie's chain and the fx state's default page, which the
    // tables can point to, still exist.
    CompositorTest::TearDown();
    chain_free(&movie.attributes, 0);
    fx_state_free();
  }
  MovieRecord movie;
};

}  // namespace

TEST_F(PaletteTablesTest, InnerScopesOverridePageByPage) {
  palette_add(&movie.attributes, 3, colours_of(0xFF100000, 4));
  palette_add(&movie.attributes, 4, colours_of(0xFF400000, 4));
  palette_add(&scene->attributes, 4, colours_of(0xFF500000, 4));
  palette_add(&xsheet->attributes, 3, colours_of(0xFF300000, 4));
  entry(0);
  start();
  CompositorEntry* e = list();
  EXPECT_TRUE(context.flags & kContextPalettesLoaded);
  EXPECT_TRUE(e->flags & kEntryPalettesLoaded);
  // The context's tables stop at the movie: page 4 keeps the movie's colours there, although the
  // scene overrides it in the entry's tables.
  EXPECT_EQ(context.palette_tables[3][1], 0xFF100001u);
  EXPECT_EQ(e->palette_tables[3][1], 0xFF300001u);
  EXPECT_EQ(context.palette_tables[4][2], 0xFF400002u);
  EXPECT_EQ(e->palette_tables[4][2], 0xFF500002u);
  // Pages nobody gives: the entry's are the context's, the context's the default page.
  EXPECT_EQ(e->palette_tables[9], context.palette_tables[9]);
  EXPECT_EQ(context.palette_tables[9], fx_state()->default_page);
  for (auto* page : e->palette_tables) ASSERT_NE(page, nullptr);
}

TEST_F(PaletteTablesTest, APaletteFillsItsColoursAndLeavesTheRestOpaqueBlack) {
  palette_add(&xsheet->attributes, 0, colours_of(0xFF203040, 10));
  entry(0);
  start();
  const uint32_t* page = list()->palette_tables[0];
  EXPECT_EQ(page[9], 0xFF203049u);
  // Only indices 0 to 9 were given; the other 246 must be filled in, not left unset.
  for (int i = 10; i < 256; ++i) ASSERT_EQ(page[i], kOpaqueBlack) << i;
}

TEST_F(PaletteTablesTest, LinkedColoursResolveAgainstTheScopeAround) {
  palette_add(&movie.attributes, 2, colours_of(0xFF000100, 8));
  // Entry 5 of the scene's page 7 refers to the movie's page 2, index 6.
  std::vector<uint32_t> linked = colours_of(0xFF700000, 8);
  // The link 0x00FF0206 becomes the movie's colour 0xFF000100 + 6 = 0xFF000106, and full strength
  // keeps its alpha at 0xFF. Its neighbour at index 4 is a plain colour and stays as given.
  linked[5] = reference(2, 6);
  palette_add(&scene->attributes, 7, linked);
  entry(0);
  start();
  EXPECT_EQ(list()->palette_tables[7][5], 0xFF000106u);
  EXPECT_EQ(list()->palette_tables[7][4], 0xFF700004u);
}

TEST_F(PaletteTablesTest, ALayerWithoutPalettesUsesTheEntrysPages) {
  palette_add(&level(1)->column->attributes, 6, colours_of(0xFF600000, 3));
  palette_add(&level(1)->attributes, 6, colours_of(0xFF610000, 2));
  palette_add(&level(1)->column->attributes, 8, colours_of(0xFF800000, 3));
  palette_add(&xsheet->attributes, 5, colours_of(0xFF500000, 3));
  entry(0);
  start();
  CompositorEntry* e = list();
  ColumnLayer* plain = e->layers;
  ColumnLayer* painted = plain->next;
  ASSERT_EQ(painted->level, level(1));
  // A null table means that the layer has no pages of its own and draws with the entry's.
  EXPECT_EQ(plain->palette_table, nullptr);
  ASSERT_NE(painted->palette_table, nullptr);
  EXPECT_EQ(painted->palette_table[6][1], 0xFF610001u);  // the level over its column
  // Overriding works on whole pages: the level gives two colours, so index 2 is opaque black and
  // not the column's 0xFF600002.
  EXPECT_EQ(painted->palette_table[6][2], kOpaqueBlack);
  EXPECT_EQ(painted->palette_table[8][2], 0xFF800002u);
  // Pages that neither level nor column gives are borrowed, so the pointers themselves are equal.
  EXPECT_EQ(painted->palette_table[5], e->palette_tables[5]);
  EXPECT_EQ(painted->palette_table[200], fx_state()->default_page);
}

TEST_F(PaletteTablesTest, LoadingAgainRebuildsTheLayersOverTheNewEntryPages) {
  // The entry's pages are freed and made again; a layer's borrowed pages must follow them.
  palette_add(&xsheet->attributes, 5, colours_of(0xFF500000, 3));
  palette_add(&level(0)->attributes, 6, colours_of(0xFF600000, 3));
  entry(0);
  start();
  CompositorEntry* e = list();
  // start() has loaded the palettes once already, so this second load replaces entry pages that
  // the layer's table was pointing to.
  compositor_palettes_load(&context);
  ColumnLayer* layer = e->layers;
  ASSERT_NE(layer->palette_table, nullptr);
  EXPECT_EQ(layer->palette_table[5], e->palette_tables[5]);
  EXPECT_EQ(layer->palette_table[5][2], 0xFF500002u);
  // A changed palette shows after a reload.
  palette_add(&level(0)->attributes, 5, colours_of(0xFF550000, 3));
  // The layer found earlier is still valid after the reload. Its own page 5 now hides the entry's,
  // which keeps the colours of the xsheet.
  compositor_palettes_reload(&context);
  EXPECT_EQ(layer->palette_table[5][2], 0xFF550002u);
  EXPECT_EQ(e->palette_tables[5][2], 0xFF500002u);
  EXPECT_EQ(layer->palette_table[6][0], 0xFF600000u);
}

TEST_F(PaletteTablesTest, APicturesOwnPalettesWinOverItsLayers) {
  palette_add(&level(0)->attributes, 3, colours_of(0xFF300000, 8));
  palette_add(&level(0)->attributes, 4, colours_of(0xFF400000, 8));
  entry(0);
  start();
  ColumnLayer* layer = list()->layers;
  // A picture record with its own page 3, then a record of another kind, then a page 4 that
  // is no longer the picture's.
  MemHandle chain = 0;
  // The chain is built back to front, since additions go in at its head; the picture's page 3 is
  // then inserted directly behind the item.
  palette_add(&chain, 4, colours_of(0xFF990000, 8));
  AttributeRecord* other = attribute_add(&chain, 4);
  other->tag = 'Z';
  AttributeRecord* item = attribute_add(&chain, 4);
  item->tag = 'F';
  item->subtag = 0x80;
  palette_add(&item->next, 3, colours_of(0xFF3A0000, 8));

  const int width = 160, height = 600;
  Words raw(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blocks 7 wide and 3 high cycle through four kinds, so row 0 starts them at x 0, 7, 14 and
      // 21: own page, layer's page at half strength, plain colour, transparent.
      const uint32_t kind = uint32_t(x / 7 + y / 3) % 4;
      raw[size_t(y) * width + x] = kind == 0   ? reference(3, uint32_t(x % 8))
                                   : kind == 1 ? reference(4, uint32_t(y % 8), 0x80)
                                   : kind == 2 ? 0xFF123456u
                                               : kPixelTransparent;
    }
  }
  const Words original = compressed(raw, width, height);
  Words serial;
  for (int n : {1, 2, 3, 8}) {
    Threads threads(n);
    // Resolving rewrites the words in place, so each thread count needs a fresh copy of the
    // references.
    Words p = original;
    EXPECT_EQ(picture_palette_resolve(layer, item, p.data(), width, height, 0), item->next);
    const Words expanded = runs_expanded(p, width, height);
    if (serial.empty()) serial = expanded;
    EXPECT_EQ(expanded, serial) << n << " threads";
  }
  EXPECT_EQ(serial[0], 0xFF3A0000u);      // row 0, x 0: page 3 index 0 of the picture's own
  // The word is 0x00800400. The page 4 behind the foreign record is not the picture's, so the
  // layer's 0xFF400000 serves, with the strength 0x80 as its alpha.
  EXPECT_EQ(serial[7], 0x80400000u);      // x 7: page 4 (the layer's) index 0 at half strength
  EXPECT_EQ(serial[14], 0xFF123456u);
  EXPECT_EQ(serial[21], kPixelTransparent);
  // Without the record's palette bit the layer's pages serve.
  item->subtag = 0;
  Words p = original;
  picture_palette_resolve(layer, item, p.data(), width, height, 0);
  // The page 3 record still follows the item, but without the bit it is ignored and the level's
  // page 3 gives the colour.
  EXPECT_EQ(runs_expanded(p, width, height)[0], 0xFF300000u);
  chain_free(&chain, 0);
}

TEST_F(PaletteTablesTest, OwnPaletteTablesReuseTheFxPageBuffers) {
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 4);
  item->tag = 'F';
  item->subtag = 0x80;
  palette_add(&item->next, 1, colours_of(0xFF010000, 2));
  palette_add(&item->next, 2, colours_of(0xFF020000, 2));
  const ColourPageTable* table = picture_palette_tables(nullptr, item);
  ASSERT_EQ(table, &fx_state()->page_table);
  uint32_t* first = fx_state()->page_buffers[0];
  EXPECT_NE(first, nullptr);
  EXPECT_NE(fx_state()->page_buffers[1], nullptr);
  // Buffers are taken in order and not by page number: pages 1 and 2 fill slots 0 and 1, and slot
  // 2 stays unused.
  EXPECT_EQ(fx_state()->page_buffers[2], nullptr);
  EXPECT_EQ(table->pages[7], fx_state()->default_page);
  EXPECT_EQ(table->pages[2][1], 0xFF020001u);
  picture_palette_tables(nullptr, item);
  // A second build keeps the same buffer and takes no third one, so a table from an earlier call
  // is overwritten by the next.
  EXPECT_EQ(fx_state()->page_buffers[0], first);
  EXPECT_EQ(fx_state()->page_buffers[2], nullptr);
  // A record without palettes answers the given table.
  item->subtag = 0x40;
  ColourPageTable given{};
  EXPECT_EQ(picture_palette_tables(&given, item), &given);
  chain_free(&chain, 0);
}

TEST_F(PaletteTablesTest, BuildingForOtherUsersTakesTheWidestScopeGiven) {
  palette_add(&movie.attributes, 1, colours_of(0xFF010000, 2));
  palette_add(&scene->attributes, 2, colours_of(0xFF020000, 2));
  palette_add(&xsheet->attributes, 3, colours_of(0xFF030000, 2));
  palette_add(&level(2)->column->attributes, 4, colours_of(0xFF040000, 2));
  palette_add(&level(2)->attributes, 4, colours_of(0xFF050000, 2));
  ColourPageTable table;
  MemHandle holder = 0;
  // With no level, xsheet or scene there is nothing to start from, and the build refuses.
  EXPECT_EQ(palette_tables_build(nullptr, nullptr, nullptr, &holder, &table), STATUS_DENIED);
  struct Case {
    ColumnEntry* level;
    XsheetRecord* xsheet;
    SceneRecord* scene;
    uint32_t page3, page4;
  } cases[] = {
      {level(2), nullptr, nullptr, 0xFF030000, 0xFF050000},
      {nullptr, xsheet, nullptr, 0xFF030000, kOpaqueBlack},
      {nullptr, nullptr, scene, kOpaqueBlack, kOpaqueBlack},
  };
  // Each case names a single scope and the build finds the ones around it, out to the movie.
  // Starting at the level gives all four pages, with the level's page 4 over its column's;
  // starting at the scene leaves pages 3 and 4 at the default black.
  for (const Case& c : cases) {
    ASSERT_EQ(palette_tables_build(c.level, c.xsheet, c.scene, &holder, &table), STATUS_OK);
    EXPECT_EQ(table.pages[1][0], 0xFF010000u);
    EXPECT_EQ(table.pages[2][0], 0xFF020000u);
    EXPECT_EQ(table.pages[3][0], c.page3);
    EXPECT_EQ(table.pages[4][0], c.page4);
    EXPECT_EQ(table.pages[99], fx_state()->default_page);
    // The holder keeps the memory of the built pages, so it is released only after the checks and
    // before the next case builds into it.
    mem4_chain_free(&holder);
  }
}

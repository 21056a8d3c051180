// Whole-picture operations on small pictures: turns, flips and resolution changes stored under a
// new name with the header following them, a flip limited to the layers up to a target layer,
// "Empty content", storing over a picture (undo first) and refusing a folder, "Over" copied into a
// picture without chunks, and the copy into another size of the Create new picture dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "camera/pegbar.h"
#include "capture/item_switch.h"
#include "capture/picture_item_operation.h"
#include "capture/whole_picture_transforms.h"
#include "image/pixel_map.h"
#include "paint/picture_window_state.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/undo_journal.h"
#include "tests/scene/picture_fixture.h"

namespace {

// Runs picture_item_operation on pictures small enough to work out by hand and checks what ends up
// in the scene. A test makes its source items, selects one with current(), calls run() with a
// destination name, then looks the result up with find() and decodes it with read(). Pixels and
// header bytes are both compared, because size, aspect fraction, layer set and peg line have to
// agree with the stored chunks. Messages, bells, flashes and the list selection arrive through
// shared hook tables that outlive a test, so hooks that were set are cleared again.
constexpr uint32_t kClear = 0x0000FFFF;

// A w x h picture whose pixel (x, y) is opaque with the value 16 y + x + 1.
std::vector<uint32_t> numbered(int32_t w, int32_t h) {
  // For 3 x 2 this gives 01 02 03 in the top row and 11 12 13 below, so a low byte read as hex
  // names its source row and column. This reading holds for widths up to 15.
  std::vector<uint32_t> raw(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) raw[size_t(y) * w + x] = 0xFF000000u | uint32_t(16 * y + x + 1);
  return raw;
}

// The messages asked for: text id and name.
std::vector<std::pair<uint32_t, std::string>> folder_messages;

// Joins a zeroed window state to the scene the base fixture builds. The canvas is 3 x 2, the size
// of most source pictures here, and its fraction is the one the expected headers are derived from.
class PictureOperationTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    state.scene = scene;
    state.canvas_width = 3;
    state.canvas_height = 2;
    state.picture_aspect = 37449;
    pixmap_init(&state.work_map);
    folder_messages.clear();
    // The lambda captures nothing, so it reports through the namespace-level vector. That vector
    // survives from test to test, which is why it is emptied just before.
    item_switch_hooks()->message_once = [](PictureWindowState*, uint32_t text_id, const char* name) {
      folder_messages.emplace_back(text_id, name ? name : "");
    };
  }
  // What the window state gathered is released before the base fixture takes the scene down, the
  // reverse of the order in SetUp. The palette chain is freed only when a holder was set.
  void TearDown() override {
    item_switch_hooks()->message_once = nullptr;
    pixmap_release(&state.work_map);
    std::free(state.palette_tables);
    if (state.palette_holder) mem4_chain_free(&state.palette_holder);
    PictureTest::TearDown();
  }
  // The id and the head of its slot describe the same item and must be set together. The id has to
  // name an existing object, since the slot is dereferenced unchecked. Tests that skip this call
  // leave both at zero, which means no current item.
  void current(ObjectId id) {
    state.current_item_id = id;
    state.item_record = slot_of(id)->head;
  }
  // The walk starts afresh at the root, so the result reflects the scene after the last operation.
  // Zero stands for "no such object", and tests use it to show that nothing was stored.
  ObjectId find(const char* name) {
    PathContext root = path_context_root(scene);
    ObjectSlot* slot = path_context_find(&root, name);
    return slot ? object_id_of(slot) : 0;
  }
  // The destination goes into a writable member buffer because an operation may change it: storing
  // under the next name turns "a009" into "a010" there. Tests can therefore read name after the
  // call.
  Status run(int32_t sub, const char* to, int32_t target = -1, int32_t dialog = 0,
             const PictureCopyRequest* copy = nullptr) {
    std::snprintf(name, sizeof name, "%s", to);
    PictureOperation op{sub, target, name, 0, copy};
    return picture_item_operation(&state, dialog, &op);
  }
  // As the tests mask it, the subtag holds the layer in bits 3 to 5 and the mode in the lowest
  // bits: layer 2 with mode 1 is 2 * 8 + 1 = 17.
  struct Chunk {
    uint8_t subtag;
    std::vector<uint32_t> pixels;
  };
  // The header's width, height and fraction, and every chunk decoded.
  void read(ObjectId id, int32_t* w, int32_t* h, uint32_t* fraction, std::vector<Chunk>* chunks) {
    const uint8_t* hd = header_of(chain_of(id));
    // A failed ASSERT leaves this helper but not the test that called it, so callers set width,
    // height and fraction to zero beforehand.
    ASSERT_NE(hd, nullptr);
    *w = be16_read(hd);
    *h = be16_read(hd + 2);
    *fraction = be16_read(hd + 4);
    // Lets a test pass the same vector to a second read without keeping the chunks of the first.
    chunks->clear();
    for (AttributeRecord* r = attribute_record(chain_of(id)); r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      // The decoder gets more room than the picture needs, 2 * 6 + 64 = 76 words for 3 x 2. The
      // vector is cut back to the 6 real pixels afterwards so that it compares equal to an
      // expected list.
      std::vector<uint32_t> out(size_t(2 * *w * *h + 64));
      EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), out.data(),
                                      r->size / 4, *w, *h, nullptr),
                STATUS_OK);
      out.resize(size_t(*w * *h));
      chunks->push_back({r->subtag, out});
    }
  }

  // Value-initialised, so ids, flags, options and pointers start at zero for each test; googletest
  // builds a new fixture object every time.
  PictureWindowState state{};
  char name[500];
};

TEST_F(PictureOperationTest, TurnsFlipsAndResolutionsAreStoredUnderTheName) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  current(a);
  const uint32_t p = 0xFF000000u;
  // A quarter turn swaps width and height and replaces the fraction by its complement, 65536 -
  // 37449 = 28087. For the right turn, output (x, y) comes from source (y, 1 - x): the first pixel
  // is source (0, 1), which is 0x11, and the one beside it source (0, 0), which is 0x01.
  struct Case {
    int32_t sub;
    int32_t w, h;
    uint32_t fraction;
    std::vector<uint32_t> pixels;  // low bytes: 16 y + x + 1 of the source pixel
  } cases[] = {
      {kOperationTurnRight, 2, 3, 65536 - 37449, {p | 0x11, p | 0x01, p | 0x12, p | 0x02, p | 0x13, p | 0x03}},
      {kOperationTurnLeft, 2, 3, 65536 - 37449, {p | 0x03, p | 0x13, p | 0x02, p | 0x12, p | 0x01, p | 0x11}},
      {kOperationTurnHalf, 3, 2, 37449, {p | 0x13, p | 0x12, p | 0x11, p | 0x03, p | 0x02, p | 0x01}},
      {kOperationFlipAcross, 3, 2, 37449, {p | 0x03, p | 0x02, p | 0x01, p | 0x13, p | 0x12, p | 0x11}},
      {kOperationFlipUpDown, 3, 2, 37449, {p | 0x11, p | 0x12, p | 0x13, p | 0x01, p | 0x02, p | 0x03}},
      {kOperationStore, 3, 2, 37449, numbered(3, 2)},
  };
  int k = 0;
  for (const Case& c : cases) {
    // A fresh name per case makes each run create an object of its own, so no case can pass on
    // pixels left by the one before.
    const std::string to = "out" + std::to_string(k++);
    ASSERT_EQ(run(c.sub, to.c_str()), STATUS_OK) << c.sub;
    int32_t w = 0, h = 0;
    uint32_t fraction = 0;
    std::vector<Chunk> chunks;
    read(find(to.c_str()), &w, &h, &fraction, &chunks);
    EXPECT_EQ(w, c.w) << c.sub;
    EXPECT_EQ(h, c.h) << c.sub;
    EXPECT_EQ(fraction, c.fraction) << c.sub;
    ASSERT_EQ(chunks.size(), 1u) << c.sub;
    EXPECT_EQ(chunks[0].pixels, c.pixels) << c.sub;
  }
  // Read after the six operations have run, so a transform that worked in place on the stored
  // chunk would show here.
  std::vector<Chunk> source;
  int32_t w = 0, h = 0;
  uint32_t fraction = 0;
  read(a, &w, &h, &fraction, &source);
  EXPECT_EQ(source[0].pixels, numbered(3, 2)) << "the source item is left alone";
}

TEST_F(PictureOperationTest, ResolutionTwentyPercentOfThreeByThreeIsOnePixel) {
  // Twenty percent of 3 is 0.6, yet one pixel has to remain. The picture has a single colour, so
  // the expected value does not depend on how source pixels are weighted.
  current(picture("a", 3, 3, {stored_picture(std::vector<uint32_t>(9, 0xFF102030u), 3, 3)}));
  ASSERT_EQ(run(kOperationResolution20, "small"), STATUS_OK);
  int32_t w = 0, h = 0;
  uint32_t fraction = 0;
  std::vector<Chunk> chunks;
  read(find("small"), &w, &h, &fraction, &chunks);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].pixels[0], 0xFF102030u);
}

TEST_F(PictureOperationTest, AFlipWithATargetLayerKeepsTheLayersAboveAndThePegLine) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2), stored_picture(numbered(3, 2), 3, 2)});
  uint8_t* hd = header_of(chain_of(a));
  // Bit 0x80 marks a stored peg line. The assignment also clears the rest of the byte, so the 0x10
  // checked in the results cannot have been copied from the source header.
  hd[6] = 0x80;
  // The x values are not symmetrical about zero, so a mirrored line cannot look like the old one
  // even with its ends swapped. They are short binary fractions and survive the fixed-point format
  // exactly, which the == further down relies on.
  const double line[4] = {-0.5, -1.25, 0.75, -1.25};
  for (int i = 0; i < 4; ++i) fixed17_write(hd + 8 + 4 * i, line[i]);
  // The chunks on layers 0 and 2.
  uint8_t layer = 0;
  // Multiplication binds before the shift, and the shift before the OR: the first chunk gets 0 <<
  // 3 | 1 = 1, the second 2 << 3 | 1 = 17.
  for (AttributeRecord* r = attribute_record(chain_of(a)); r; r = attribute_record(r->next))
    if (r->tag == 'F') r->subtag = uint8_t(layer++ * 2 << 3 | 1);
  current(a);
  // Target 0 limits the flip to the lowest layer and is stored as "flip1"; -1 means no limit and
  // is stored as "flip0".
  for (int32_t target : {0, -1}) {
    const std::string to = "flip" + std::to_string(target + 1);
    ASSERT_EQ(run(kOperationFlipAcross, to.c_str(), target), STATUS_OK);
    int32_t w = 0, h = 0;
    uint32_t fraction = 0;
    std::vector<Chunk> chunks;
    read(find(to.c_str()), &w, &h, &fraction, &chunks);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_NE(chunks[0].pixels, numbered(3, 2)) << "layer 0 flipped";
    // Comparing two truth values covers both runs in one line: the layer must be unchanged with
    // target 0 and must differ with -1.
    EXPECT_EQ(chunks[1].pixels == numbered(3, 2), target == 0) << "layer 2 flipped only without a target";
    const uint8_t* out = header_of(chain_of(find(to.c_str())));
    EXPECT_EQ(fixed17_read(out + 8) == line[0], target == 0) << "the peg line mirrored only without a target";
    // Layers 0 and 2 give 1 << 0 | 1 << 2 = 5.
    EXPECT_EQ(out[7], 0x05) << "the layer set: layers 0 and 2 with mode bits";
    EXPECT_TRUE(out[6] & 0x10);
  }
}

TEST_F(PictureOperationTest, EmptyContentKeepsOnlyTheHeader) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  // The extra record is linked in right behind the header, so the source holds more than picture
  // chunks and the test can tell that other records are dropped as well.
  AttributeRecord* note = attribute_add(&attribute_record(chain_of(a))->next, 4);
  note->tag = 'n';
  current(a);
  ASSERT_EQ(run(kOperationEmpty, "bare"), STATUS_OK);
  std::vector<std::string> records = chain_bytes(chain_of(find("bare")));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], 'H');
  const uint8_t* hd = header_of(chain_of(find("bare")));
  EXPECT_EQ(be16_read(hd), 3);
  EXPECT_EQ(be16_read(hd + 2), 2);
  EXPECT_EQ(hd[7], 0);
}

TEST_F(PictureOperationTest, StoringReplacesAPictureRefusesAFolderAndStepsTheName) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  // A 1 x 1 picture, so the width in its header going from 1 to 3 proves that the content was
  // replaced. Keeping the same object matters to whatever refers to the item by its id.
  const ObjectId old = picture("b", 1, 1, {stored_picture({0xFF0000FFu}, 1, 1)});
  make("dir", 'D');
  current(a);
  ASSERT_EQ(run(kOperationFlipUpDown, "b"), STATUS_OK);
  EXPECT_EQ(find("b"), old) << "the same object, its content replaced";
  EXPECT_EQ(be16_read(header_of(chain_of(old))), 3);
  EXPECT_EQ(object_head(slot_of(old))->subtag, 1) << "it was a picture already";

  // The refusal has to come before anything is written: the message is issued once with the name,
  // and the object is still tagged as a folder.
  EXPECT_EQ(run(kOperationTurnRight, "dir"), STATUS_DENIED);
  // "Item "dir" is a folder. It is not possible to overwrite it with a different type item."
  const std::vector<std::pair<uint32_t, std::string>> folder_message = {{1048658u, "dir"}};
  EXPECT_EQ(folder_messages, folder_message);
  EXPECT_EQ(object_head(slot_of(find("dir")))->tag, 'D');
  EXPECT_EQ(run(kOperationStore, ""), STATUS_DENIED) << "an empty name makes nothing";

  // The name is stepped before storing, with the carry and the leading zeros kept: 009 becomes
  // 010. Nothing is made under the typed name, and the stepped one goes back into the buffer.
  ASSERT_EQ(run(kOperationStoreNext, "a009"), STATUS_OK);
  EXPECT_STREQ(name, "a010");
  EXPECT_NE(find("a010"), 0u);
  EXPECT_EQ(find("a009"), 0u);
}

// A picture kept as a reduced proxy while its full data is in its swap file: replacing it must
// record the full data for undo, not the proxy.
TEST_F(PictureOperationTest, AReplacedSwappedOutPictureIsRecordedWhole) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  const ObjectId b = picture("b", 64, 48, {stored_picture(busy_picture(64, 48), 64, 48)});
  size_t full = 0;
  // Each string from chain_bytes has 5 bytes in front of the record's data; they are taken off so
  // that the sum counts data alone.
  for (const std::string& r : chain_bytes(chain_of(b))) full += r.size() - 5;
  picture_unload(scene, b);
  // A precondition, not the result under test: if the picture were still whole in memory, the size
  // check at the end would pass without showing anything.
  ASSERT_TRUE(is_proxy(chain_of(b)));
  state.xsheet = xsheet;
  current(a);
  ASSERT_EQ(run(kOperationStore, "b"), STATUS_OK);
  auto* newest = static_cast<UndoRecord*>(mem4_translate(scene->undo.first));
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->key, b);
  // A lower bound, because the undo record may carry more than the data. A record made from the
  // reduced proxy would fall short of it.
  EXPECT_GE(newest->size - kUndoHeadSize, full) << "the undo step holds the full picture";
}

TEST_F(PictureOperationTest, NoSourcePictureAnswersEight) {
  // A current item that is not a picture differs from having no item: here the operation answers 8
  // and stores nothing, whereas without an item the canvas is used.
  const ObjectId sound = make("voice", 'S');
  current(sound);
  EXPECT_EQ(run(kOperationTurnHalf, "x"), 8);
  EXPECT_EQ(find("x"), 0u);
}

TEST_F(PictureOperationTest, OverCopiedIntoAPictureWithoutChunks) {
  // The source has a header but no chunks, so the single chunk in the result can come only from
  // the reference picture.
  const ObjectId a = picture("a", 3, 2, {});
  const ObjectId ref = picture("ref", 3, 2, {stored_picture(std::vector<uint32_t>(6, 0xFFFF0000u), 3, 2)});
  state.references[0].id = ref;
  state.references[0].placement = kLayerPlacementIdentity;
  state.references[0].sublayer = 0xFF;
  state.draw_layer = 2;
  current(a);
  ASSERT_EQ(run(kOperationCopyOver, "with_over"), STATUS_OK);
  int32_t w = 0, h = 0;
  uint32_t fraction = 0;
  std::vector<Chunk> chunks;
  read(find("with_over"), &w, &h, &fraction, &chunks);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ((chunks[0].subtag >> 3) & 7, 2) << "on the draw layer";
  EXPECT_EQ(chunks[0].pixels, std::vector<uint32_t>(6, 0xFFFF0000u));
}

TEST_F(PictureOperationTest, TheDialogCopiesAWindowOrStretches) {
  current(picture("a", 4, 2, {stored_picture(numbered(4, 2), 4, 2)}));
  const uint32_t p = 0xFF000000u;
  struct Case {
    bool stretch;
    int32_t dx;
    std::vector<uint32_t> want;
  } cases[] = {
      {false, 0, {p | 0x02, p | 0x03, p | 0x12, p | 0x13}},  // x0 = (4 - 2) / 2 = 1
      {false, 2, {kClear, p | 0x01, kClear, p | 0x11}},      // x0 = -1: outside is transparent
  };
  // The centred window starts at x0 = 1 in the 4 pixel wide source, and dx is subtracted from
  // that: with dx = 2 it starts at -1, so column 0 lies outside and column 1 shows source column
  // 0, value 0x01.
  int k = 0;
  for (const Case& c : cases) {
    const PictureCopyRequest copy{2, 2, 32767, c.stretch, c.dx, 0, nullptr, nullptr};
    const std::string to = "copy" + std::to_string(k++);
    ASSERT_EQ(run(kOperationStore, to.c_str(), -1, 1, &copy), STATUS_OK);
    int32_t w = 0, h = 0;
    uint32_t fraction = 0;
    std::vector<Chunk> chunks;
    read(find(to.c_str()), &w, &h, &fraction, &chunks);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(fraction, 32767u);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].pixels, c.want) << c.dx;
  }
  // The request keeps a pointer to this peg bar, so the bar must live until run() returns. Its
  // first x is then expected at byte 8 of the header, where the peg line begins.
  Pegbar bottom;
  pegbar_init_bottom(&bottom);
  const PictureCopyRequest stretched{8, 4, 43690, true, 0, 0, &bottom, nullptr};
  ASSERT_EQ(run(kOperationStore, "big", -1, 1, &stretched), STATUS_OK);
  const uint8_t* hd = header_of(chain_of(find("big")));
  EXPECT_EQ(be16_read(hd), 8);
  EXPECT_TRUE(hd[6] & 0x80) << "the pegbar option writes the line";
  EXPECT_DOUBLE_EQ(fixed17_read(hd + 8), bottom.x0);
}

// Without any item the canvas stands in: one chunk on the draw layer holding the canvas, in
// linear light with the mode bit and the layer in the header's set; the item's own name counts
// as empty.
TEST_F(PictureOperationTest, TheCanvasStandsInWithoutAnItem) {
  const std::vector<uint32_t> canvas = numbered(3, 2);
  // The size has to be requested before the reserve call; 6 is 3 x 2 pixels, exactly what the copy
  // below writes.
  state.canvas_map.requested = 6;
  ASSERT_NE(pixmap_reserve(&state.canvas_map), nullptr);
  std::copy(canvas.begin(), canvas.end(), state.canvas_map.buffer);
  state.draw_layer = 2;
  state.linear_colour_space = 1;
  ASSERT_EQ(run(kOperationTurnHalf, "from_canvas"), STATUS_OK);
  int32_t w = 0, h = 0;
  uint32_t fraction = 0;
  std::vector<Chunk> chunks;
  read(find("from_canvas"), &w, &h, &fraction, &chunks);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(fraction, 37449u);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ((chunks[0].subtag >> 3) & 7, 2) << "on the draw layer";
  EXPECT_EQ(chunks[0].subtag & 3, 1) << "linear light";
  const uint32_t p = 0xFF000000u;
  EXPECT_EQ(chunks[0].pixels, (std::vector<uint32_t>{p | 0x13, p | 0x12, p | 0x11, p | 0x03, p | 0x02, p | 0x01}));
  const uint8_t* hd = header_of(chain_of(find("from_canvas")));
  // The bit number is the draw layer: layer 2 gives 1 << 2 = 4.
  EXPECT_EQ(hd[7], 1u << 2) << "the layer in the header's set";
  EXPECT_TRUE(hd[6] & 0x10);
  EXPECT_EQ(state.last_stored_id, find("from_canvas"));
  // Without a canvas buffer the stand-in is transparent.
  pixmap_release(&state.canvas_map);
  state.linear_colour_space = 0;
  ASSERT_EQ(run(kOperationStore, "blank"), STATUS_OK);
  read(find("blank"), &w, &h, &fraction, &chunks);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].pixels, std::vector<uint32_t>(6, kClear));
}

// At namespace level because the hook's lambda captures nothing. It keeps its value between tests,
// so the test sets it to zero first.
uint32_t g_selected_item = 0;

TEST_F(PictureOperationTest, DeleteRemovesTheCurrentOrTheSelectedItem) {
  const ObjectId a = picture("a", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  const ObjectId b = picture("b", 1, 1, {stored_picture({0xFF0000FFu}, 1, 1)});
  make("dir", 'D');
  g_selected_item = 0;
  picture_operation_hooks()->list_selected = [](PictureWindowState*) { return g_selected_item; };
  // No current item and nothing selected: nothing happens.
  EXPECT_EQ(run(kOperationDelete, "a"), STATUS_OK);
  EXPECT_NE(find("a"), 0u);
  EXPECT_NE(find("b"), 0u);
  current(a);
  // The name field plays no part in a deletion: the current item goes, whatever the field says. Id
  // and record are then both zeroed, so the window does not keep pointing at a removed object.
  EXPECT_EQ(run(kOperationDelete, "ignored"), STATUS_OK);
  EXPECT_EQ(find("a"), 0u) << "the current item is gone";
  EXPECT_EQ(slot_of(a), nullptr);
  EXPECT_EQ(state.current_item_id, 0u);
  EXPECT_EQ(state.item_record, 0u);
  EXPECT_TRUE(state.flags & 0x800) << "the window's item changed";
  EXPECT_NE(find("b"), 0u);
  // Without a current item the list's selected one goes; a folder stays.
  g_selected_item = b;
  EXPECT_EQ(run(kOperationDelete, ""), STATUS_OK);
  EXPECT_EQ(find("b"), 0u);
  // The call still answers STATUS_OK for a folder, so a caller can learn that it stayed only by
  // looking it up.
  g_selected_item = find("dir");
  EXPECT_EQ(run(kOperationDelete, ""), STATUS_OK);
  EXPECT_NE(find("dir"), 0u);
  picture_operation_hooks()->list_selected = nullptr;
}

int g_bells = 0, g_flashes = 0;
uint32_t g_next_cell = 0;

// Storing rings and flashes as the window options say, but not in batch mode; a batch copies
// the saved name into the name field and steps it for the next cell's item: a stored name with
// another prefix but the source's number takes the next item's number; a name equal to the
// source's takes the next item's name; a number that differs steps by the difference.
TEST_F(PictureOperationTest, FeedbackAndBatchNameSteps) {
  g_bells = g_flashes = 0;
  item_switch_hooks()->bell = [](PictureWindowState*) { ++g_bells; };
  picture_operation_hooks()->flash = [](PictureWindowState*) { ++g_flashes; };
  picture_operation_hooks()->next_cell_object = [](PictureWindowState*) { return g_next_cell; };
  const ObjectId src10 = picture("src10", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  const ObjectId src11 = picture("src11", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  const ObjectId src14 = picture("src14", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  const ObjectId other = picture("zz3", 3, 2, {stored_picture(numbered(3, 2), 3, 2)});
  current(src10);
  // The two runs tell the option bits apart: with both set, bell and flash happen; with 0x200
  // alone, only the flash does. So 0x400 is the bell and 0x200 the flash.
  state.window_options = 0x400 | 0x200;
  ASSERT_EQ(run(kOperationStore, "copy"), STATUS_OK);
  EXPECT_EQ(g_bells, 1);
  EXPECT_EQ(g_flashes, 1);
  EXPECT_TRUE(state.flags & 0x100) << "the flash runs on the feedback timer";
  EXPECT_EQ(state.last_stored_id, find("copy"));
  state.window_options = 0x200;
  ASSERT_EQ(run(kOperationStore, "copy2"), STATUS_OK);
  EXPECT_EQ(g_bells, 1) << "no bell without its option";
  EXPECT_EQ(g_flashes, 2);

  // A plain assignment, which also drops the flash bit 0x100 left by the runs above.
  state.flags = kPictureFlagBatch;
  state.window_options = 0x400 | 0x200;
  // Rows share one scene and run in order. Numbers 10 and 14 differ by 4, so take2 becomes take6;
  // "zz3" lacks the source's prefix, so take2 steps by one to take3. The second row stores onto
  // its own source, whose id must stay valid for the rows after it.
  struct Case {
    const char* what;
    ObjectId source;
    const char* saved;
    ObjectId next;
    const char* stored;   // the name the picture was stored under
    const char* stepped;  // the saved name afterwards
  } cases[] = {
      {"another prefix, same number", src10, "out10", src11, "out10", "out11"},
      {"the source's own name", src10, "src10", src11, "src10", "src11"},
      {"numbers differ, next has the prefix", src10, "take2", src14, "take2", "take6"},
      {"numbers differ, next without the prefix", src10, "take2", other, "take2", "take3"},
      {"no next item", src11, "out11", 0, "out11", "out12"},
      {"an absolute path", src10, "//abs/p5", src11, "//abs/p5", "//abs/p5"},
  };
  for (const Case& c : cases) {
    current(c.source);
    g_next_cell = c.next;
    char saved[500] = {};
    std::snprintf(saved, sizeof saved, "%s", c.saved);
    // Deliberately unlike the saved name, so that finding the saved name here afterwards proves it
    // was copied in.
    std::snprintf(name, sizeof name, "%s", "whatever the field shows");
    PictureOperation op{kOperationStore, -1, name, 0, nullptr, saved};
    const Status status = picture_item_operation(&state, 0, &op);
    // For the absolute path the status and the lookup are skipped; what is checked is that the
    // path reaches the field and is not stepped.
    if (c.saved[0] != '/') {
      EXPECT_EQ(status, STATUS_OK) << c.what;
      EXPECT_NE(find(c.stored), 0u) << c.what;
    }
    EXPECT_STREQ(name, c.stored) << c.what << ": the saved name goes into the field";
    EXPECT_STREQ(saved, c.stepped) << c.what;
  }
  // The counters were not reset after the first two runs, so unchanged totals mean that no batch
  // row rang or flashed.
  EXPECT_EQ(g_bells, 1) << "no feedback in batch mode";
  EXPECT_EQ(g_flashes, 2);
  // TearDown clears message_once alone, so the hooks set in this test are reset by hand.
  item_switch_hooks()->bell = nullptr;
  picture_operation_hooks()->flash = nullptr;
  picture_operation_hooks()->next_cell_object = nullptr;
}

}  // namespace

// Picture items written from raw pictures or one colour: the header in each of its forms, the
// stored pictures decoded back, the layers of a captured frame, the peg line placed and ordered,
// and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/pegbar.h"
#include "capture/picture_item_write.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/fixed17.h"
#include "tests/scene/picture_fixture.h"

namespace {

// The fixture holds one item at a time: write() makes it, writes it and swaps its data back in,
// and TearDown gives that hold back. A test that writes several items must call picture_release
// and clear held itself before the next write, because write() overwrites item and the earlier
// hold would be lost.
class PictureItemWriteTest : public PictureTest {
 public:
  // Writes into a new item and brings its full data back in for reading.
  Status write(const char* name, uint32_t* images[3], int32_t w, int32_t h, uint8_t flags, const Pegbar* pegbar,
               const Pegbar* reference, const uint8_t* extra, uint32_t* colour, int32_t fraction = 0) {
    item = make(name, 'P');
    // The status is kept for the caller to judge and not asserted here, so the swap-in below runs
    // whatever the write returned.
    const Status s = picture_item_write(object_head(slot_of(item)), images[0], images[1], images[2], scene, w, h,
                                        fraction, flags, pegbar, reference, extra, 0, colour);
    // A successful write moves the picture's full data out to its swap file, so it has to come
    // back before a test walks the attribute chain.
    picture_swap_in(scene, item);
    held = true;
    return s;
  }
  void TearDown() override {
    // Tests that call picture_item_write directly leave held false, and for them there is no
    // swap-in to give back.
    if (held) picture_release(scene, item, 0);
    PictureTest::TearDown();
  }
  std::vector<AttributeRecord*> records(uint8_t tag) {
    std::vector<AttributeRecord*> out;
    // Records are collected in chain order; the layer test depends on this to match record i with
    // image i + 1.
    for (AttributeRecord* r = attribute_record(chain_of(item)); r; r = attribute_record(r->next))
      if (r->tag == tag) out.push_back(r);
    return out;
  }
  std::vector<uint32_t> decoded(AttributeRecord* f, int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    // The record's size is in bytes while the decoder takes words, hence the division by 4. The
    // result may still hold runs, and expand_runs fills them in place, so the buffer has room for
    // w * h pixels from the start.
    EXPECT_GE(picture_decode(reinterpret_cast<uint32_t*>(attribute_data(f)), out.data(), f->size / 4, w, h, "test"),
              0);
    expand_runs(out.data(), w, h);
    return out;
  }

  ObjectId item = 0;
  bool held = false;
};

TEST_F(PictureItemWriteTest, UniformPicturesAreAtMostThreeWords) {
  struct Case {
    int32_t w, h;
    // The expected words are a row run, the colour and a row repeat; a side of 1 needs no word.
    // For 640 x 480 that gives 640 - 1 = 639, the colour, and 480 + 0x7FFE = 0x81DE, which is
    // 0x8000 plus 480 - 2. A 1 x 1 picture is left with the bare colour.
    std::vector<uint32_t> words;
  } cases[] = {
      {1, 1, {0x00FF0000}},
      {640, 480, {639, 0x00FF0000, 480 + 0x7FFE}},
      {5, 1, {4, 0x00FF0000}},
      {1, 3, {0x00FF0000, 3 + 0x7FFE}},
  };
  int n = 0;
  for (const Case& c : cases) {
    uint32_t* none[3] = {nullptr, nullptr, nullptr};
    // The parameter works both ways: it brings the colour in and takes the new item's id out. It
    // must therefore be set afresh for each case, or the second write would use the first item's
    // id as its colour.
    uint32_t colour = 0x00FF0000;
    ASSERT_EQ(write(("u" + std::to_string(n++)).c_str(), none, c.w, c.h, 0, nullptr, nullptr, nullptr, &colour),
              STATUS_OK);
    EXPECT_EQ(colour, item) << "the id comes back";
    std::vector<AttributeRecord*> f = records('F');
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0]->size, c.words.size() * 4) << c.w << "x" << c.h;
    // Stored words are big-endian, so they are read through be32_read and not compared as host
    // integers.
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(be32_read(attribute_data(f[0]) + 4 * i), c.words[i]);
    const std::vector<uint32_t> pixels = decoded(f[0], c.w, c.h);
    EXPECT_EQ(pixels, std::vector<uint32_t>(pixels.size(), 0x00FF0000u)) << "decodes to the colour everywhere";
    uint8_t* h = header_of(chain_of(item));
    EXPECT_EQ(be16_read(h + 4), uint16_t(frame_aspect_fraction(c.w, c.h))) << "the square-pixel fraction";
    // The hold is given back here because the next write replaces item; clearing held keeps
    // TearDown from releasing the last one a second time.
    picture_release(scene, item, 0);
    held = false;
  }
}

TEST_F(PictureItemWriteTest, AColourOfTheTransparentRangeStoresOnlyTheHeader) {
  uint32_t* none[3] = {nullptr, nullptr, nullptr};
  // Unlike 0x00FF0000 in the test above, this colour leaves no 'F' record behind. The header is
  // still written, and with both sizes passed as 0 it shows how an empty size is stored.
  uint32_t colour = 0xFFFF;
  ASSERT_EQ(write("h", none, 0, 0, 0, nullptr, nullptr, nullptr, &colour), STATUS_OK);
  EXPECT_TRUE(records('F').empty());
  ASSERT_EQ(records('H').size(), 1u);
  const uint8_t* h = attribute_data(records('H')[0]);
  EXPECT_EQ(be16_read(h), 1) << "a size of 0 counts as 1";
  EXPECT_EQ(be16_read(h + 2), 1);
}

TEST_F(PictureItemWriteTest, RefusalsChangeNothing) {
  uint32_t colour = 0x00FF0000;
  // The first refusal is a null object head; the size and the colour are acceptable, so nothing
  // else can cause it.
  EXPECT_EQ(picture_item_write(nullptr, nullptr, nullptr, nullptr, scene, 4, 4, 0, 0, nullptr, nullptr, nullptr, 0,
                               &colour),
            STATUS_DENIED);
  // The limit is 32000 on each side. 32001 is tried on one side at a time to show that width and
  // height are checked separately; these sizes would all still fit the header's 16-bit fields, so
  // it is the limit that refuses them.
  const int32_t sizes[][2] = {{32001, 10}, {10, 32001}, {40000, 40000}};
  for (const auto& s : sizes) {
    item = make(("big" + std::to_string(s[0]) + "_" + std::to_string(s[1])).c_str(), 'P');
    colour = 0x00FF0000;
    EXPECT_EQ(picture_item_write(object_head(slot_of(item)), nullptr, nullptr, nullptr, scene, s[0], s[1], 0, 0,
                                 nullptr, nullptr, nullptr, 0, &colour),
              STATUS_DENIED);
    EXPECT_EQ(chain_of(item), 0u) << "nothing written";
  }
  item = make("edge", 'P');
  colour = 0x00FF0000;
  // Exactly 32000 on both sides is still accepted. One colour keeps this cheap: three words are
  // enough, where raw pixels would take 32000 * 32000 * 4 bytes, about 4 GB.
  EXPECT_EQ(picture_item_write(object_head(slot_of(item)), nullptr, nullptr, nullptr, scene, 32000, 32000, 0, 0,
                               nullptr, nullptr, nullptr, 0, &colour),
            STATUS_OK);
}

TEST_F(PictureItemWriteTest, EveryHeaderForm) {
  Pegbar bar;
  pegbar_init_bottom(&bar);
  uint8_t extra[136];
  // The bytes run from 1 to 136, so none is zero and no two are alike; a record that was shifted,
  // cut short or left cleared would fail the comparison.
  for (int i = 0; i < 136; ++i) extra[i] = uint8_t(i + 1);
  struct Case {
    const char* form;
    bool line, record;
    uint8_t flags;  // data flags of the image
    // The sizes add up from fixed parts: 8 bytes of basic header, 16 for the four line
    // coordinates, 136 for the extra record. The record starts at byte 24 even without a line, so
    // the third case has 8 + 16 + 136 = 160 bytes as well.
    uint32_t size;
    // In byte 6, 0x80 goes with a line, 0x20 with a record that has no line, and 0x10 with a
    // linear layer. Byte 7 has one bit for each linear layer: layer 2 gives 1 << 2 = 0x04, layer 0
    // gives 0x01.
    uint8_t byte6, byte7;
  } cases[] = {
      {"plain", false, false, 0, 8, 0x00, 0x00},
      {"peg line", true, false, 0, 24, 0x80, 0x00},
      {"camera record", false, true, 0, 160, 0x20, 0x00},
      {"both", true, true, 0, 160, 0x80, 0x00},
      {"both with a linear layer", true, true, 0x01 | 2 << 3, 160, 0x90, 0x04},
      {"a linear layer alone", false, false, 0x01, 8, 0x10, 0x01},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint32_t> raw(16 * 8, 0xFF102030);
    uint32_t* images[3] = {raw.data(), nullptr, nullptr};
    ASSERT_EQ(write(("f" + std::to_string(n++)).c_str(), images, 16, 8, c.flags, c.line ? &bar : nullptr, nullptr,
                    c.record ? extra : nullptr, nullptr),
              STATUS_OK)
        << c.form;
    ASSERT_EQ(records('H').size(), 1u);
    AttributeRecord* h = records('H')[0];
    const uint8_t* d = attribute_data(h);
    EXPECT_EQ(h->size, c.size) << c.form;
    EXPECT_EQ(d[6], c.byte6) << c.form;
    EXPECT_EQ(d[7], c.byte7) << c.form;
    EXPECT_EQ(be16_read(d), 16);
    EXPECT_EQ(be16_read(d + 2), 8);
    if (c.record) EXPECT_EQ(std::memcmp(d + 24, extra, 136), 0) << c.form;
    if (c.line) {
      EXPECT_EQ(be32_read(d + 8), 0xFFFE8000u) << c.form << ": -0.75 in 1/131072";
      // Bytes 8 to 23 hold x1, y1, x2 and y2, so this is the second point's y: 0xFFFD6000 is
      // -172032, and -172032 / 131072 = -1.3125.
      EXPECT_EQ(be32_read(d + 20), 0xFFFD6000u) << c.form;
    }
    picture_release(scene, item, 0);
    held = false;
  }
}

// The header holds the aspect fraction it is given; 0 asks for the picture's own shape and is
// stored as that. Fault: a captured frame was stored with 0, which readers divide by, and it
// played white.
TEST_F(PictureItemWriteTest, TheHeaderHoldsARealAspect) {
  struct Case {
    int32_t fraction, w, h;
    // Unsigned on purpose: 37449 is above 32767 and would read back as -28087 from a signed 16-bit
    // field. A square picture gives 32767, about half of the range.
    uint16_t stored;
  } cases[] = {
      {37449, 16, 8, 37449},  // a 4:3 field over a 2:1 frame
      {0, 16, 8, uint16_t(frame_aspect_fraction(16, 8))},
      {0, 9, 9, 32767},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint32_t> raw(size_t(c.w * c.h), 0xFF102030);
    uint32_t* images[3] = {raw.data(), nullptr, nullptr};
    ASSERT_EQ(write(("a" + std::to_string(n++)).c_str(), images, c.w, c.h, 0, nullptr, nullptr, nullptr, nullptr,
                    c.fraction),
              STATUS_OK);
    EXPECT_EQ(be16_read(attribute_data(records('H')[0]) + 4), c.stored) << c.fraction << " for " << c.w << "x" << c.h;
    picture_release(scene, item, 0);
    held = false;
  }
}

TEST_F(PictureItemWriteTest, ACapturedFrameWithThreeLayers) {
  const int32_t w = 9, h = 5;
  std::vector<uint32_t> raws[3];
  // Different seeds make the three pictures differ, so layers stored in the wrong order would not
  // decode to the expected image.
  for (int i = 0; i < 3; ++i) raws[i] = busy_picture(w, h, uint32_t(i * 77));
  std::vector<uint32_t> copies[3] = {raws[0], raws[1], raws[2]};
  // The writer takes pointers it may write through, so it gets copies; raws stay untouched for the
  // comparison, and the copies are refilled before the second write.
  uint32_t* images[3] = {copies[0].data(), copies[1].data(), copies[2].data()};
  ASSERT_EQ(write("frame", images, w, h, uint8_t(0x01 | 3 << 3 | 0x40), nullptr, nullptr, nullptr, nullptr),
            STATUS_OK);
  std::vector<AttributeRecord*> f = records('F');
  ASSERT_EQ(f.size(), 3u);
  const uint8_t layers[3] = {3, 2, 1};
  for (int i = 0; i < 3; ++i) {
    // Bits 3 to 5 of the subtag hold the layer number. The flags ask for layer 3 for the first
    // image, and each further image goes one layer lower.
    EXPECT_EQ((f[size_t(i)]->subtag >> 3) & 7, layers[i]) << i;
    // 0xC7 masks out just those three layer bits, leaving 0x01 and 0x40 from the flags passed in.
    EXPECT_EQ(f[size_t(i)]->subtag & 0xC7, 0x41) << "mode and the passed-through bits are kept";
    EXPECT_EQ(decoded(f[size_t(i)], w, h), raws[i]) << "image " << i + 1 << " decodes back";
  }
  // Layers 3, 2 and 1 set 0x08 + 0x04 + 0x02 = 0x0E.
  EXPECT_EQ(attribute_data(records('H')[0])[7], 0x0E);
  EXPECT_EQ(attribute_data(records('H')[0])[6], 0x10);

  // Layer 0 wraps round to 7 and 6.
  copies[0] = raws[0], copies[1] = raws[1], copies[2] = raws[2];
  picture_release(scene, item, 0);
  held = false;
  ASSERT_EQ(write("wrap", images, w, h, 0x02, nullptr, nullptr, nullptr, nullptr), STATUS_OK);
  f = records('F');
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ((f[1]->subtag >> 3) & 7, 7);
  EXPECT_EQ((f[2]->subtag >> 3) & 7, 6);
  // Layers 0, 7 and 6 set 0x01 + 0x80 + 0x40 = 0xC1.
  EXPECT_EQ(attribute_data(records('H')[0])[7], 0xC1);
}

TEST_F(PictureItemWriteTest, ThePegLineIsPlacedBackAndOrderedAgainstTheReference) {
  // Placed by (x, y) -> (2 x + 0.5, 2 y): the stored line is the bar's points mapped back.
  const Pegbar bar{-0.75, -1.3125, 0.75, -1.3125, {0.5, 0, 0, 2}};
  const Pegbar same{-1, -1, 1, -1, kSimilarityIdentity};
  // This reference runs from right to left, so the stored line's ends are swapped and 0.125 comes
  // first. Both ends share one y, which is why the y check is the same in the three cases.
  const Pegbar reversed{1, -1, -1, -1, kSimilarityIdentity};
  // With a scale of 0 the placement can't be undone, so no line can be worked out.
  const Pegbar flat{-0.75, -1.3125, 0.75, -1.3125, {0.5, 0, 0, 0}};
  struct Case {
    const char* what;
    const Pegbar* reference;
    double x0;
  } cases[] = {{"no reference", nullptr, -0.625}, {"reference the same way", &same, -0.625},
               {"reference the other way", &reversed, 0.125}};
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint32_t> raw(4 * 4, 0xFF000000);
    uint32_t* images[3] = {raw.data(), nullptr, nullptr};
    ASSERT_EQ(write(("p" + std::to_string(n++)).c_str(), images, 4, 4, 0, &bar, c.reference, nullptr, nullptr),
              STATUS_OK);
    const uint8_t* d = attribute_data(records('H')[0]);
    // Exact comparison of doubles works here because the values are whole multiples of 1/131072:
    // -0.625 is -81920 of them.
    EXPECT_EQ(fixed17_read(d + 8), c.x0) << c.what;
    EXPECT_EQ(fixed17_read(d + 12), -0.65625) << c.what;
    picture_release(scene, item, 0);
    held = false;
  }
  std::vector<uint32_t> raw(4 * 4, 0xFF000000);
  uint32_t* images[3] = {raw.data(), nullptr, nullptr};
  ASSERT_EQ(write("flat", images, 4, 4, 0, &flat, nullptr, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(attribute_header(attribute_data(records('H')[0]))->size, 8u) << "a pegbar without scale has no line";
}

TEST_F(PictureItemWriteTest, ThePictureIsMovedOutAndTheWatchersTold) {
  std::vector<std::string> log;
  LoggingWatcher watcher;
  watcher.attach(scene, "A", &log);
  scene_set_modified(scene, 1);
  const struct {
    uint8_t kind;
    const char* name;
  } cases[] = {{1, "contents"}, {0, "object"}};
  for (const auto& c : cases) {
    // The fixture's write() is not used, because it would swap the data in again and the check
    // below wants the state straight after the write.
    item = make(c.name, 'P');
    // The head's subtag decides what watchers hear: 1 reports the contents of this one item, 0
    // reports the object and then contents with id 0.
    object_head(slot_of(item))->subtag = c.kind;
    // Cleared after the item is made, so that what is compared comes from the write alone.
    log.clear();
    std::vector<uint32_t> raw = busy_picture(64, 48);
    EXPECT_EQ(picture_item_write(object_head(slot_of(item)), raw.data(), nullptr, nullptr, scene, 64, 48, 0, 0,
                                 nullptr, nullptr, nullptr, 0, nullptr),
              STATUS_OK);
    EXPECT_NE(slot_of(item)->swap[kSwapFileNumber], 0u) << c.name << ": the full data went to its swap file";
    const std::string id = std::to_string(item);
    if (c.kind == 1) EXPECT_EQ(log, std::vector<std::string>{"A:contents " + id}) << c.name;
    else EXPECT_EQ(log, (std::vector<std::string>{"A:object " + id, "A:contents 0"})) << c.name;
  }
  // The watcher is a local while the scene lives until TearDown, so it must leave the scene's list
  // before it goes out of scope.
  list_unlink(static_cast<SceneWatcher*>(&watcher));
}

}  // namespace

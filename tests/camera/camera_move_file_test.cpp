// The camera-move text file: the writer's fixed layout read back byte for byte, the tolerant
// reader (comments, arithmetic, degrees, percent, step lines, key lines) and what it refuses.
#include "camera/camera_move_file.h"

#include <cmath>
#include <string>

#include "tests/camera/mover_fixture.h"
#include "tests/camera/move_file_support.h"

namespace {

// Feeds camera-move texts through the camera file handler into mover items and checks the
// attribute records, key frames and placements that result, then saves items and compares the
// text. The head line chooses how the body is read: with DIRECT each row is a frame, without it
// the rows are a path head followed by segments. Load and save carry the text in and out, while
// frames, keys and record_sizes read back what the item holds. The last test instead calls the
// handler's identify and create functions on a transfer filled by hand.
class CameraMoveFile : public MoverTest {
 protected:
  // The status goes back unchecked, so the same helper serves texts that must load and texts that
  // must be refused.
  Status load(const std::string& text, MoverItem* item) {
    return load_bytes(text, item->head(), kFileMover, &kCameraFileHandler);
  }
  Status save(MoverItem* item, std::string* out) {
    return save_bytes(item->head(), kFileMover, &kCameraFileHandler, out);
  }
  // Loads the text into a fresh item, saves it and expects the same text back.
  void round_trip(const std::string& text) {
    auto item = mover_item(0);
    ASSERT_EQ(load(text, item.get()), STATUS_OK) << text;
    std::string out;
    ASSERT_EQ(save(item.get(), &out), STATUS_OK);
    // Holds only for texts already in the writer's layout: six decimals right-aligned in 13
    // columns, with a space between numbers.
    EXPECT_EQ(out, text);
  }
  static std::vector<Similarity> frames(MoverItem* item) {
    std::vector<Similarity> out;
    // A mover without key values has a count of 0 and gives an empty list, so callers check the
    // size or use at().
    for (uint32_t n = 0, count = mover_key_value_count(item->head()); n < count; ++n) {
      Similarity s;
      mover_key_value(item->head(), n, &s);
      out.push_back(s);
    }
    return out;
  }
  static std::vector<uint32_t> record_sizes(MoverItem* item, uint8_t subtag) {
    std::vector<uint32_t> sizes;
    // The walk starts after the head, whose subtag holds the mover's kind bits and could otherwise
    // be taken for an attribute's subtag. One entry a record shows how a long attribute was split.
    for (AttributeRecord* r = attribute_record(item->head()->next); r; r = attribute_record(r->next)) {
      if (r->tag == 'M' && r->subtag == subtag) sizes.push_back(r->size);
    }
    return sizes;
  }
  static std::vector<uint32_t> keys(MoverItem* item) {
    // The buffer must have room for kMaxKeys entries; slots without a key come back as kNoKey.
    std::vector<uint32_t> k(kMaxKeys);
    mover_keys_read(item->head(), k.data());
    return k;
  }
};

// The first row is the path head and each later row a segment: placement, three byte fields, then
// the kind. ARC is followed by one number and SPLINE by four, before the flag letters.
const char kPathExample[] =
    "TAMLO CAMERA 2D FIELD\n"
    "     0.000000      0.000000      0.000000      1.000000 0 0 0 PROPSPEED\n"
    "     2.000000      0.000000      0.000000      1.000000 3 0 0 LINE K\n"
    "     2.000000      2.000000      0.000000      0.500000 3 0 0 ARC      1.000000 R I\n"
    "     0.000000      0.000000      0.000000      1.000000 3 0 0 SPLINE      0.500000      "
    "0.000000     -0.500000      0.000000 K L IO\n";

// XKEY gives its count first, here 4, and then that many frames. The keys may lie beyond the two
// frames the rows give.
const char kDirectExample[] =
    "TAMLO CAMERA 2D DIRECT PAN_SCAN 41943 37449\n"
    "XKEY 4 0 10 20 30\n"
    "     0.000000      0.000000      0.000000      1.000000\n"
    "     0.250000      0.000000      0.000000      1.000000\n";

TEST_F(CameraMoveFile, WrittenPathAndDirectMoversReadBackToTheSameText) {
  round_trip(kPathExample);
  round_trip(kDirectExample);
  // A path head without segments is a complete mover; 255 is the largest value its byte fields
  // take.
  round_trip("TAMLO CAMERA 2D LACE APPLY3D\n"
             "    -1.250000     16.000000      0.000000      0.125000 255 1 2 PROPSIZE RELROT\n");
}

TEST_F(CameraMoveFile, PathRecordsHoldWhatTheLinesSay) {
  auto item = mover_item(0);
  ASSERT_EQ(load(kPathExample, item.get()), STATUS_OK);
  EXPECT_EQ(item->head()->subtag, kMoverFieldMotion);
  KeySpec line = line_to(2, 0, kKeyMark);
  KeySpec arc = arc_to(2, 2, 1, kArcLongWay | kEaseIn);
  KeySpec spline = spline_to(0, 0, 0.5, 0, -0.5, 0, kKeyMark | kKeyAnchor | kEaseInOut);
  // The fifth column of the three segment rows is the speed, 3 in each; the head row has 0 there.
  line.speed = arc.speed = spline.speed = 3;
  arc.scale = 0.5;
  // Comparing the whole attribute also catches a wrong order of segments or a missing end mark,
  // which single fields would not show.
  std::vector<uint8_t> want =
      path_bytes(KeySpec{0, 0, 0, 1, 0, 0, 0, kPathProportionalSpeed, {}}, {line, arc, spline});
  uint32_t size = 0;
  const uint8_t* path = mover_attribute(item->head(), kMoverPath, &size, nullptr);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(size, want.size());
  EXPECT_EQ(std::vector<uint8_t>(path, path + size), want);
}

TEST_F(CameraMoveFile, TypedDirectMoverInterpolatesAngleAndSizeBetweenRows) {
  auto item = mover_item(0);
  // ROTSIZE makes the third and fourth columns a rotation in degrees and a size. The line with 24
  // alone is a step line: the next row lies 24 frames after the one before.
  ASSERT_EQ(load("TAMLO CAMERA 2D DIRECT ROTSIZE\n"
                 "; start\n"
                 "KEY 0 24 48\n"
                 "0 0 0 100%\n"
                 "24\n"
                 "1 0.5 90 50%\n",
                 item.get()),
            STATUS_OK);
  std::vector<Similarity> f = frames(item.get());
  // The first row is frame 0 and the second frame 24, so both ends count and there are 25.
  ASSERT_EQ(f.size(), 25u);
  expect_similarity(f[0], {0, 0, 0, 1}, 1e-5);
  // Halfway, the angle is 45 degrees and the size (1 + 0.5) / 2 = 0.75, so both components are
  // about 0.53. Interpolating the stored components instead would give 0.25 and 0.5.
  double angle = M_PI / 4, size = 0.75;
  expect_similarity(f[12], {0.5, 0.25, size * std::sin(angle), size * std::cos(angle)}, 2e-5);
  expect_similarity(f[24], {1, 0.5, 0.5, 0}, 2e-5);
  std::vector<uint32_t> k = keys(item.get());
  EXPECT_EQ(k[0], 0u);
  EXPECT_EQ(k[1], 24u);
  EXPECT_EQ(k[2], 48u);
  EXPECT_EQ(k[3], kNoKey);
}

TEST_F(CameraMoveFile, StepLinesAndLongMoversGiveTheFramesCounted) {
  auto stepped = mover_item(0);
  ASSERT_EQ(load("TAMLO CAMERA 2D DIRECT\n0 0 0 1\n10\n1 0 0 1\n", stepped.get()), STATUS_OK);
  std::vector<Similarity> f = frames(stepped.get());
  ASSERT_EQ(f.size(), 11u);
  // Frame 3 of a step of 10 lies 3/10 of the way from 0 to 1.
  EXPECT_NEAR(f[3].tx, 0.3, 1e-5);
  expect_similarity(f[10], {1, 0, 0, 1}, 0);
  auto plain = mover_item(0);
  ASSERT_EQ(load("TAMLO CAMERA 2D DIRECT\n0 0 0 1\n1 0 0 1\n", plain.get()), STATUS_OK);
  // Without a step line, rows are consecutive frames and nothing is interpolated.
  EXPECT_EQ(frames(plain.get()).size(), 2u);

  std::string text = "TAMLO CAMERA 2D DIRECT\n";
  // Multiples of 1/64 are exact in binary and need no more than six decimals (1/64 = 0.015625), so
  // the comparisons below can be exact even after a save.
  for (int n = 0; n < 700; ++n) text += std::to_string(n) + "/64 0 0 1\n";
  auto item = mover_item(0);
  ASSERT_EQ(load(text, item.get()), STATUS_OK);
  // Key values are stored 512 to a record at 16 bytes each, so 700 rows leave 188 for the second
  // record.
  EXPECT_EQ(record_sizes(item.get(), kMoverKeyValues), (std::vector<uint32_t>{512 * 16, 188 * 16}));
  Similarity s;
  // Frame 600 is entry 88 of the second record, so this read has to cross the record boundary.
  mover_key_value(item->head(), 600, &s);
  EXPECT_EQ(s.tx, 600 / 64.0);
  // Written in 146-row writes, one record a step, it reads back the same.
  std::string out;
  ASSERT_EQ(save(item.get(), &out), STATUS_OK);
  auto again = mover_item(0);
  ASSERT_EQ(load(out, again.get()), STATUS_OK);
  std::vector<Similarity> a = frames(item.get()), b = frames(again.get());
  ASSERT_EQ(a.size(), b.size());
  for (size_t n = 0; n < a.size(); ++n) EXPECT_EQ(a[n].tx, b[n].tx);
}

TEST_F(CameraMoveFile, KeyFramesAboveTheCoordinateRangeAndEmptyKeysRoundTrip) {
  // Up to three keys fit a KEY line, where an empty slot is written as 4294967295; five need XKEY
  // with its count. Frames such as 20000 must not be held to the 16383 limit that coordinates
  // have.
  struct Case {
    std::vector<uint32_t> keys;
    const char* line;
  } cases[] = {
      {{5, 20000}, "KEY 5 20000 4294967295\n"},
      {{0, kNoKey, 40000, 70000, 100000}, "XKEY 5 0 4294967295 40000 70000 100000\n"},
  };
  for (const Case& c : cases) {
    auto item = direct_mover(3, c.keys);
    std::string out;
    ASSERT_EQ(save(item.get(), &out), STATUS_OK);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    auto again = mover_item(0);
    ASSERT_EQ(load(out, again.get()), STATUS_OK);
    std::vector<uint32_t> want = c.keys;
    // The item returns all kMaxKeys slots, so the expected list is padded with the empty mark.
    want.resize(kMaxKeys, kNoKey);
    EXPECT_EQ(keys(again.get()), want) << c.line;
  }
}

TEST_F(CameraMoveFile, HeadLineWordsAndRefusals) {
  // Words match by their beginning, so DIRECT2D and LACEWORK pass, but the dimension must come
  // first. ROTSIZE sets no kind bit, since it only changes how the numbers are read.
  struct Case {
    const char* head;
    Status status;
    uint8_t kind;
  } cases[] = {
      {"2D DIRECT2D", STATUS_OK, kMoverKindDirect},
      {"2D FIELD LACE APPLY3D", STATUS_OK, kMoverFieldMotion | kMoverInterlaced | kMoverApply3d},
      {"2D LACEWORK", STATUS_OK, kMoverInterlaced},
      {"2D ROTSIZE", STATUS_OK, 0},
      {"3D", STATUS_DAMAGED, kMoverKind3d},
      {"FIELD 2D", STATUS_DAMAGED, 0},
      {"2D SLOW", STATUS_DAMAGED, 0},
      {"2D PAN_SCAN 41943", STATUS_DAMAGED, kMoverPanScan},
      {"", STATUS_DAMAGED, 0},
  };
  for (const Case& c : cases) {
    auto item = mover_item(0);
    EXPECT_EQ(load(std::string("TAMLO CAMERA ") + c.head + "\n", item.get()), c.status) << c.head;
    // Checked after refusals too: 3D, and PAN_SCAN with its second number absent, leave their bit
    // set in the item.
    EXPECT_EQ(item->head()->subtag, c.kind) << c.head;
  }
  auto item = mover_item(0);
  // The line is 275 characters long and differs from a plain 2D head only by its trailing spaces.
  EXPECT_EQ(load("TAMLO CAMERA 2D" + std::string(260, ' ') + "\n", item.get()), STATUS_DAMAGED);
  EXPECT_EQ(load("TAMLO CAMERA 2", item.get()), STATUS_DAMAGED);
}

TEST_F(CameraMoveFile, PanScanNumbersAreClampedIntoTheRampRecord) {
  auto item = mover_item(0);
  ASSERT_EQ(load("TAMLO CAMERA 2D DIRECT PAN_SCAN 50 99999999999999\n0 0 0 1\n", item.get()),
            STATUS_OK);
  uint32_t size = 0;
  const uint8_t* ramp = mover_attribute(item->head(), kMoverRamp, &size, nullptr);
  ASSERT_NE(ramp, nullptr);
  // 50 is raised to 100 and the huge second number lowered to 65535, the largest value of its
  // 16-bit big-endian word.
  EXPECT_EQ(be16_read(ramp), 100);
  EXPECT_EQ(be16_read(ramp + 2), 65535);
  EXPECT_TRUE(item->head()->subtag & kMoverPanScan);
}

// One frame row (or path head) read under each number form and the value it stores.
TEST_F(CameraMoveFile, NumberFormsOfTheBody) {
  // Arithmetic runs strictly left to right: 1+2*3 is (1+2)*3 = 9, and 3--2 is 5. A token that
  // begins with a slash divides 1, so /4 gives 0.25. Coordinates are clamped to 16383 either way,
  // while a division by zero refuses the row.
  struct Case {
    const char* row;
    Status status;
    Similarity want;
  } cases[] = {
      {"1+2*3 -1-1 0 1", STATUS_OK, {9, -2, 0, 1}},
      {"20000 -1e9 0 1", STATUS_OK, {16383, -16383, 0, 1}},
      {"2.5e-1 3--2 0 1", STATUS_OK, {0.25, 5, 0, 1}},
      {"/4 0 0 1", STATUS_OK, {0.25, 0, 0, 1}},
      {"1/0 0 0 1", STATUS_DAMAGED, {}},
      {"1..2 0 0 1", STATUS_DAMAGED, {}},
      {"1e2e3 0 0 1", STATUS_DAMAGED, {}},
      {"1x 0 0 1", STATUS_DAMAGED, {}},
      {"0 0 0 1 ; a comment after the last field", STATUS_OK, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    auto item = mover_item(0);
    EXPECT_EQ(load(std::string("TAMLO CAMERA 2D DIRECT\n") + c.row + "\n", item.get()), c.status)
        << c.row;
    if (c.status == STATUS_OK) expect_similarity(frames(item.get()).at(0), c.want, 1e-5, c.row);
  }
  // Tokens are shorter than 40 characters.
  for (size_t length : {39u, 40u}) {
    // The first token is "0.", length - 3 zeros and a 1, which makes exactly the wanted length: 36
    // zeros for 39 characters.
    std::string row = "0." + std::string(length - 3, '0') + "1 0 0 1";
    auto item = mover_item(0);
    EXPECT_EQ(load("TAMLO CAMERA 2D DIRECT\n" + row + "\n", item.get()),
              length < 40 ? STATUS_OK : STATUS_DAMAGED)
        << row;
  }
  // Degrees, radians and percent in the rotation-and-size form.
  for (const char* row : {"0 0 90 50%", "0 0 1.5707963rad 0.5", "0 0 1.5707963RAD 50/100"}) {
    auto item = mover_item(0);
    ASSERT_EQ(load(std::string("TAMLO CAMERA 2D DIRECT ROTSIZE\n") + row + "\n", item.get()),
              STATUS_OK)
        << row;
    // The three rows all mean a quarter turn at half size, so the sine part is 0.5 and the cosine
    // part 0.
    expect_similarity(frames(item.get()).at(0), {0, 0, 0.5, 0}, 1e-5, row);
  }
}

TEST_F(CameraMoveFile, LinesTheReaderRefuses) {
  // The last two texts differ by one space. A number touching the end of the data is damaged; once
  // the number is complete, the missing rest of the row is reported as the end of the file.
  struct Case {
    const char* text;
    Status status;
  } cases[] = {
      // A byte field of 256, and a later path line with six numbers.
      {"2D\n0 0 0 1 256 0 0\n", STATUS_DAMAGED},
      // A token that runs to the end of the data where it may not.
      {"2D\n0 0 0 1 0 0 0\n1 0 0", STATUS_DAMAGED},
      {"2D\n0 0 0 1 0 0\n1 0 0 1 0 0\n", 11},
      {"2D\n0 0 0 1 0 0 0\n1 0 0 1 0 0 0 CURVE\n", STATUS_DAMAGED},
      // Key counts outside 0..15, a key line after an extended one, two key lines.
      {"2D DIRECT\nXKEY 16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n0 0 0 1\n", STATUS_DAMAGED},
      {"2D DIRECT\nXKEY -1\n0 0 0 1\n", STATUS_DAMAGED},
      {"2D DIRECT\nXKEY 1 5\nKEY 1 2 3\n0 0 0 1\n", STATUS_DAMAGED},
      {"2D DIRECT\nKEY 1 2 3\nKEY 1 2 3\n0 0 0 1\n", STATUS_DAMAGED},
      {"2D DIRECT\nKEY 1 2 -2\n0 0 0 1\n", STATUS_DAMAGED},
      // A last XKEY line without a line end; a comment after a step line.
      {"2D DIRECT\n0 0 0 1\nXKEY 1 5", STATUS_DAMAGED},
      {"2D DIRECT\n0 0 0 1\n5 ; five frames\n1 0 0 1\n", STATUS_DAMAGED},
      // The data ends inside a row after its first number.
      {"2D DIRECT\n0 0 0 1\n1", STATUS_DAMAGED},
      {"2D DIRECT\n0 0 0 1\n1 ", kReadEndOfFile},
  };
  for (const Case& c : cases) {
    auto item = mover_item(0);
    EXPECT_EQ(load(std::string("TAMLO CAMERA ") + c.text, item.get()), c.status) << c.text;
  }
}

TEST_F(CameraMoveFile, TolerantLayoutsThatLoad) {
  // A path takes 20 bytes for its head and 20 for each LINE segment, so two finished lines give
  // 60. The head row may leave out its seventh number, which later rows may not.
  struct Case {
    const char* text;
    uint32_t frames;
    uint32_t path_size;
  } cases[] = {
      {"2D DIRECT\r\n\r\n# comment\n0 0 0 1\n\n! another\n1 0 0 1", 2, 0},
      {"2D\n0 0 0 1 0 0\n", 0, 20},
      {"2D\n0 0 0 1 0 0 0\n\n; keywords on lines of their own\nRELROT\nPROPSIZE\n", 0, 20},
      // The data ends inside an unfinished line, which is dropped.
      {"2D\n0 0 0 1 0 0 0\n1 0 0 1 0 0 0 LINE KL IO\n2 0 0 1 0 0 0 LINE\n3 0 0 ", 0, 60},
      {"2D\n", 0, 0},
  };
  for (const Case& c : cases) {
    auto item = mover_item(0);
    ASSERT_EQ(load(std::string("TAMLO CAMERA ") + c.text, item.get()), STATUS_OK) << c.text;
    EXPECT_EQ(mover_key_value_count(item->head()), c.frames) << c.text;
    uint32_t size = 0;
    mover_attribute(item->head(), kMoverPath, &size, nullptr);
    EXPECT_EQ(size, c.path_size) << c.text;
    PathView view;
    // Only texts that give a path are viewed; the direct mover and the bare head line have none.
    if (c.path_size) {
      EXPECT_TRUE(mover_path_view(item->head(), &view)) << c.text;
    }
  }
  // Letters given as one token set both bits; the last complete record ends the path.
  auto item = mover_item(0);
  ASSERT_EQ(load("TAMLO CAMERA 2D\n0 0 0 1 0 0 0\n1 0 0 1 0 0 0 LINE KL IO\n", item.get()),
            STATUS_OK);
  const uint8_t* path = mover_attribute(item->head(), kMoverPath, nullptr, nullptr);
  // Offset 20 skips the path head and reaches the first segment, whose flag byte holds its kind,
  // the letters' bits and the end mark together.
  EXPECT_EQ(path[20 + kKeyFlags], kSegmentLine | kKeyMark | kKeyAnchor | kEaseInOut | kPathLast);
}

TEST_F(CameraMoveFile, LoadingReplacesTheMoverTheItemHeld) {
  // The item starts with four frames and two keys; the path that replaces them must leave neither
  // behind, and only one path record.
  auto item = direct_mover(4, {1, 2});
  ASSERT_EQ(load(kPathExample, item.get()), STATUS_OK);
  EXPECT_EQ(mover_key_value_count(item->head()), 0u);
  EXPECT_EQ(keys(item.get())[0], kNoKey);
  EXPECT_EQ(record_sizes(item.get(), kMoverPath).size(), 1u);
}

TEST_F(CameraMoveFile, SavesThatAreRefused) {
  std::string out;
  auto picture = mover_item(0);
  picture->head()->tag = 'P';
  EXPECT_EQ(save(picture.get(), &out), STATUS_DENIED);
  auto three_d = mover_item(kMoverKind3d);
  EXPECT_EQ(save(three_d.get(), &out), STATUS_DENIED);
  auto broken = path_mover({}, {line_to(1, 0)});
  uint8_t* path = mover_attribute(broken->head(), kMoverPath, nullptr, nullptr);
  // Overwriting the whole byte clears the kind bits and keeps the end mark, so the path still ends
  // properly but its segment has no kind to write.
  path[20 + kKeyFlags] = kPathLast;  // a segment of kind 0
  EXPECT_EQ(save(broken.get(), &out), STATUS_DAMAGED);
  // A spline record cut short by the attribute's end is never read past it.
  auto cut = mover_item(0);
  std::vector<uint8_t> bytes = path_bytes({}, {line_to(1, 0)});
  // The bytes hold only a line's 20-byte segment, while a spline carries four more numbers that
  // would lie beyond the attribute.
  bytes[20 + kKeyFlags] = kSegmentSpline | kPathLast;
  cut->add('M', kMoverPath, bytes);
  EXPECT_EQ(save(cut.get(), &out), STATUS_DAMAGED);
  // A path mover without a path gets its head line alone.
  auto empty = mover_item(0);
  ASSERT_EQ(save(empty.get(), &out), STATUS_OK);
  EXPECT_EQ(out, "TAMLO CAMERA 2D\n");
}

TEST_F(CameraMoveFile, ProbeAndCreate) {
  FileTransfer t{};
  std::memcpy(t.head, "TAMLO CAMERA", 12);
  EXPECT_EQ(camera_file_identify(&t), 1000);
  EXPECT_EQ(camera_file_identify(nullptr), 991);
  // Index 11 is the final letter of the 12-byte head, so the match covers its full length and is
  // case-sensitive.
  t.head[11] = 'a';
  EXPECT_EQ(camera_file_identify(&t), 0);
  t.flags = kFileReads | kFileMover;
  // The zeroed transfer has no object yet, which gives a different status from an item of the
  // wrong tag below.
  EXPECT_EQ(camera_file_create(&t), STATUS_DAMAGED);  // no item
  auto item = mover_item(0);
  item->head()->tag = 'X';
  t.object = item->head();
  EXPECT_EQ(camera_file_create(&t), STATUS_DENIED);
  t.flags = kFileReads | kFileMorph;
  EXPECT_EQ(camera_file_create(&t), STATUS_DENIED);
}

}  // namespace

// Frame notes: setting and removing notes, the attribute's exact layout, and notes following
// inserted and removed frames at the commit of a change step.
#include "scene/frame_notes.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "tests/scene/document_fixture.h"

namespace {

// Checks the frame notes of one column, which starts as a single run of 30 frames. Notes are set
// through the note calls and then read from the raw attribute, so the stored layout is tested
// along with the texts. The insert and remove helpers make recorded edits, and a test reads the
// moved notes after the change is committed. After an undo, the tests call the pending commit
// before they read the notes.
class FrameNotes : public DocumentTest {
 public:
  void SetUp() override {
    DocumentTest::SetUp();
    column = level(0)->column;
    fill(column, {{30, 0x80001000u}});
    // Closes the setup as a change of its own, so that the first commit in a test covers just that
    // test's edits.
    scene_commit_undo_step(scene);
  }

  // Every note as "frame:text", in frame order.
  std::vector<std::string> notes() {
    std::vector<std::string> out;
    auto* data = static_cast<uint8_t*>(attribute_find_exact(column->attributes, 'A', 2));
    if (!data) return out;
    // The data is a big-endian count, then one big-endian frame number per note, then the
    // zero-terminated texts in the same order. A single note "hello" takes 4 + 4 + 6 = 14 bytes.
    uint32_t n = be32_read(data);
    const char* text = reinterpret_cast<const char*>(data + 4 + 4 * n);
    uint32_t size = 4 + 4 * n;
    for (uint32_t i = 0; i < n; ++i) {
      out.push_back(std::to_string(be32_read(data + 4 + 4 * i)) + ":" + text);
      size += uint32_t(std::strlen(text)) + 1;
      text += std::strlen(text) + 1;
    }
    EXPECT_EQ(attribute_header(data)->size, size) << "the record is exactly as large as its data";
    EXPECT_EQ(attribute_header(data)->owner, '3');
    return out;
  }

  void insert(uint32_t frame, uint32_t n) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, frame);
    ExposureRun run = {n, 0x80002000u};
    // A failed assertion in this helper ends the helper alone; the calling test runs on.
    ASSERT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
  }

  void remove(uint32_t frame, uint32_t n) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, frame);
    ASSERT_EQ(column_delete_frames(&cursor, n), STATUS_OK);
  }

  ExposureColumn* column = nullptr;
};

TEST_F(FrameNotes, SettingAndRemovingNotes) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  level_frame_note_set(column, "", 12);
  EXPECT_TRUE(log.empty()) << "an empty text without notes does nothing";
  level_frame_note_set(column, "hello", 12);
  EXPECT_EQ(notes(), (std::vector<std::string>{"12:hello"}));
  level_frame_note_set(column, "b", 20);
  level_frame_note_set(column, "a", 3);
  // A second text on frame 12 replaces the first, so the count stays at three.
  level_frame_note_set(column, "HELLO", 12);
  EXPECT_EQ(notes(), (std::vector<std::string>{"3:a", "12:HELLO", "20:b"}));
  EXPECT_STREQ(level_frame_note(column, 20), "b");
  EXPECT_EQ(level_frame_note(column, 21), nullptr);
  // Null and empty text both remove a note. Frame 7 has none, so the three notes stay.
  level_frame_note_set(column, nullptr, 7);
  EXPECT_EQ(notes().size(), 3u);
  level_frame_note_set(column, nullptr, 3);
  level_frame_note_set(column, "", 20);
  log.clear();
  // Removing the last note removes the whole attribute instead of leaving a count of zero.
  level_frame_note_set(column, "", 12);
  EXPECT_EQ(attribute_find_exact(column->attributes, 'A', 2), nullptr);
  EXPECT_EQ(log.back(), "W:message 36 A2");
}

TEST_F(FrameNotes, NotesWithinARangeOfFramesInFrameOrder) {
  // The notes are set out of order, so the result shows that frame order does not depend on the
  // order of setting.
  level_frame_note_set(column, "late", 20);
  level_frame_note_set(column, "first", 3);
  level_frame_note_set(column, "middle", 12);
  const auto within = frame_notes_within(column, 3, 10);  // frames 3 to 12
  ASSERT_EQ(within.size(), 2u);
  EXPECT_EQ(within[0].first, 3);
  EXPECT_STREQ(within[0].second, "first");
  EXPECT_EQ(within[1].first, 12);
  EXPECT_STREQ(within[1].second, "middle");
  EXPECT_TRUE(frame_notes_within(column, 4, 8).empty()) << "frames 4 to 11 hold none";
  EXPECT_EQ(frame_notes_within(column, 20, 1).size(), 1u);
}

TEST_F(FrameNotes, DamagedNotesAreReadAsNone) {
  // A count that does not fit the record's size.
  auto* data = static_cast<uint8_t*>(column_attribute_add(column, 8, 'A', 2));
  // A count of 1000 needs 4 + 4000 bytes before the first text, but the record holds 8.
  be32_write(data, 1000);
  be32_write(data + 4, 5);
  EXPECT_EQ(level_frame_note(column, 5), nullptr);
  EXPECT_TRUE(frame_notes_within(column, 0, 100).empty());
  // Setting a note on the damaged record starts a well-formed list, whose size notes() checks.
  level_frame_note_set(column, "x", 5);
  EXPECT_EQ(notes(), (std::vector<std::string>{"5:x"}));
}

TEST_F(FrameNotes, NotesFollowTheirFramesAtTheCommit) {
  struct Case {
    std::vector<std::pair<uint32_t, const char*>> before;
    uint32_t insert_at, inserted;  // inserted 0: none
    uint32_t remove_at, removed;   // removed 0: none
    std::vector<std::string> after;
  };
  // In the second case, removing frames 10 and 11 brings x from 12 to 10, where it joins a and b,
  // and c goes from 14 to 12. In the third, the insertion and the removal share one commit and
  // cancel out.
  const Case cases[] = {
      {{{10, "a"}, {20, "b"}}, 15, 5, 0, 0, {"10:a", "25:b"}},
      {{{10, "a"}, {11, "b"}, {12, "x"}, {14, "c"}}, 0, 0, 10, 2, {"10:a,b,x", "12:c"}},
      {{{10, "a"}, {20, "b"}}, 5, 3, 5, 3, {"10:a", "20:b"}},
      {{{2, "a"}}, 15, 5, 0, 0, {"2:a"}},
  };
  for (const Case& c : cases) {
    // Only the notes are cleared between cases; the column keeps the length that earlier cases
    // gave it.
    chain_free(&column->attributes, 0);
    for (auto& [frame, text] : c.before) level_frame_note_set(column, text, frame);
    if (c.inserted) insert(c.insert_at, c.inserted);
    if (c.removed) remove(c.remove_at, c.removed);
    scene_commit_undo_step(scene);
    EXPECT_EQ(notes(), c.after);
    EXPECT_FALSE(column->flags & kColumnNotesFollow);
  }
}

// Taking back a deletion gives the notes it joined their own frames again, also when the oldest
// block of the change history was reused after it; the changes of frames after the notes move
// none and keep none.
TEST_F(FrameNotes, UndoOfADeletionGivesJoinedNotesTheirFramesBack) {
  // Frame 20 lies behind the last note at 14, so these insertions leave the notes where they are.
  auto changes = [&](int n) {
    for (int change = 0; change < n; ++change) {
      for (int i = 0; i < 99; ++i) insert(20, 1);
      scene_commit_undo_step(scene);
    }
  };
  changes(3);  // the first block of steps, reused later
  for (auto [frame, text] : {std::pair{10u, "a"}, {11u, "b"}, {12u, "x"}, {14u, "c"}})
    level_frame_note_set(column, text, frame);
  const std::vector<std::string> before = notes();
  remove(10, 2);
  scene_commit_undo_step(scene);
  ASSERT_EQ(notes(), (std::vector<std::string>{"10:a,b,x", "12:c"}));
  changes(27);
  // The 27 changes make 27 * 99 = 2673 insertions after the deletion, which has to remain in the
  // bounded history to be undone below.
  ASSERT_LE(scene->history.steps_held, kHistoryMaxSteps);
  // These undos take back just the later insertions, so the notes must still be joined afterwards.
  for (int i = 0; i < 27; ++i) {
    ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
    scene_commit_pending(scene);
  }
  ASSERT_EQ(notes(), (std::vector<std::string>{"10:a,b,x", "12:c"}));
  // This undo reaches the deletion itself.
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  scene_commit_pending(scene);
  EXPECT_EQ(notes(), before);
  // Once the deletion is taken back, the history holds no kept notes.
  EXPECT_EQ(scene->history.kept_notes, nullptr);
}

}  // namespace

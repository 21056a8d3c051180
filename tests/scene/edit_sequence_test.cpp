// Long seeded sequences of recorded edits over two columns, checked against a frame model
// after every edit, then taken back commit by commit.
#include <random>

#include "tests/scene/scene_fixture.h"

namespace {
using EditSequence = SceneTest;

// Runs `commits` changes of random recorded edits for each seed, checking every edit against the
// frame model, then takes the changes back one by one. When the bounded history has dropped the
// oldest changes (`may_lose`), taking back stops where the history ends.
void run_sequences(SceneTest* test, SceneRecord* scene, std::initializer_list<uint32_t> seeds,
                   int commits, bool may_lose) {
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    while (scene->columns) column_record_free(scene->columns);
    std::mt19937 random(seed);
    auto pick = [&](uint32_t n) { return n ? uint32_t(random() % n) : 0u; };
    ExposureColumn* columns[2] = {test->new_column(distinct_runs(900)), test->new_column(distinct_runs(1300, 1))};
    std::vector<std::vector<uint32_t>> models = {column_frames(columns[0]), column_frames(columns[1])};
    std::vector<std::vector<std::vector<uint32_t>>> states = {models};
    for (int commit_number = 0; commit_number < commits; ++commit_number) {
      int edits = 1 + int(pick(4));
      for (int e = 0; e < edits; ++e) {
        int which = int(pick(2));
        ExposureColumn* column = columns[which];
        std::vector<uint32_t>& model = models[which];
        uint32_t frame = pick(uint32_t(model.size()) + 1);
        ColumnCursor cursor;
        column_cursor_init(&cursor, column, frame);
        switch (pick(5)) {
          case 0: {
            std::vector<ExposureRun> runs = distinct_runs(1 + pick(pick(2) ? 3 : 700), pick(9));
            ASSERT_EQ(column_insert_runs(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
            std::vector<uint32_t> cells = expand(runs);
            model.insert(model.begin() + frame, cells.begin(), cells.end());
            break;
          }
          case 1: {
            uint32_t n = 1 + pick(pick(2) ? 5 : 1500);
            ASSERT_EQ(column_delete_frames(&cursor, n), STATUS_OK);
            model.erase(model.begin() + frame, model.begin() + std::min<size_t>(model.size(), frame + n));
            break;
          }
          case 2: {
            uint32_t n = 1 + pick(6);
            ASSERT_EQ(column_run_extend(&cursor, n), STATUS_OK);
            if (frame < model.size()) model.insert(model.begin() + frame, n, model[frame]);
            break;
          }
          case 3: {
            std::vector<ClipEntry> entries;
            for (const ExposureRun& run : distinct_runs(1 + pick(40), pick(5))) {
              entries.push_back({run.length, run.code | 0x200000u, run.code | 0x200000u});
            }
            uint32_t factor = 1 + pick(3);
            ASSERT_EQ(column_paste_recorded(&cursor, entries.data(), uint32_t(entries.size()), factor, 0, 0), STATUS_OK);
            std::vector<uint32_t> cells;
            for (const ClipEntry& entry : entries) cells.insert(cells.end(), entry.length * factor, entry.stored);
            model.insert(model.begin() + frame, cells.begin(), cells.end());
            break;
          }
          default:
            column_cursor_merge_runs(&cursor);
            break;
        }
        ASSERT_EQ(column_check(column), "");
        ASSERT_EQ(column_frames(column), model);
      }
      // A change of merges only records no step: there is nothing to take back for it.
      bool recorded = scene->history.steps_since_commit != 0;
      test->commit();
      if (recorded) {
        states.push_back(models);
      } else {
        states.back() = models;
      }
    }
    for (int i = int(states.size()) - 2; i >= 0; --i) {
      if (may_lose && !scene->history.first) break;
      ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
      if (may_lose && (scene->flags & kSceneHistoryLost)) {
        EXPECT_EQ(scene->history.first, nullptr);
        scene->flags &= ~kSceneHistoryLost;
        break;
      }
      for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(column_check(columns[c]), "");
        ASSERT_EQ(column_frames(columns[c]), states[i][c]) << "after taking back commit " << i;
      }
    }
    if (!may_lose) {
      EXPECT_EQ(scene->history.first, nullptr);
    }
  }
}

TEST_F(EditSequence, EveryEditKeepsTheInvariantsAndEveryCommitComesBack) {
  run_sequences(this, scene, {1u, 2u, 3u}, 25, false);
}

TEST_F(EditSequence, TakingBackStopsWhereTheBoundedHistoryEnds) {
  run_sequences(this, scene, {52u, 53u, 54u, 55u}, 60, true);
}
}  // namespace

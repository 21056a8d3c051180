// New levels, deleted levels, redirects and unshares as undo steps: each command is one step that
// the x-sheet window's Undo takes back to the scene as it was (cells, level values, which levels
// share which exposure, the order of levels and exposures) with the cursor put back, and the
// exposure steps made before it can still be taken back after it. A deleted level comes back with
// its cells naming the same items and saves as it did; a step dropped frees what it kept.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <sstream>
#include <string>

#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "scene/scene_notify.h"
#include "tests/scene/tks_fixture.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/level_structure_undo.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelStructureStepsTest : public XsheetMessageFixture {
 protected:
  // Levels A (p p q q q), B (q q q q) and C, which shows A's exposure; a window on them with the
  // cursor on A at row 1.
  XsheetWindow* three_levels(XsheetRecord** out) {
    XsheetRecord* x = new_xsheet(2);
    if (!x) return nullptr;
    p_ = add_object("p", 'P');
    q_ = add_object("q", 'P');
    ColumnEntry* a = level_at(x, 0);
    ColumnEntry* b = level_at(x, 1);
    expose(a, {{2, item_cell(p_)}, {3, item_cell(q_)}});
    expose(b, {{4, item_cell(q_)}});
    if (!xsheet_add_levels(x, b, nullptr, nullptr, a->column, 0, 1, 0)) return nullptr;
    a->settings[0] = 90;
    b->settings[0] = 80;
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (!w || !w->active_table) return nullptr;
    xsheet_table_set_cursor(w->active_table, column_of(w, a), 1);
    *out = x;
    return w;
  }
  static TableColumn* column_of(XsheetWindow* w, const ColumnEntry* level) {
    for (TableColumn* c = w->active_table->columns; c; c = c->next)
      if (column_level(c) == level) return c;
    return nullptr;
  }
  // The scene as saved, with how many levels show each exposure.
  // The chunks of the scene saved (their masks undone), one line each.
  std::string saved_chunks() {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(tks_save(scene_, &bytes), STATUS_OK);
    std::ostringstream s;
    for (const FileChunk& c : file_chunks(bytes)) {
      s << int(c.chunk_class) << " " << c.tag << " " << int(c.b6) << " " << int(c.b7) << " " << c.value << " :";
      for (uint8_t b : c.payload) s << " " << int(b);
      s << "\n";
    }
    return s.str();
  }
  std::string state() {
    std::ostringstream s;
    s << scene_text(scene_) << "users";
    for (ExposureColumn* c = scene_->columns; c; c = c->next) s << " " << c->reference_count;
    return s.str();
  }
  // One frame of q inserted at the start of the level's exposure, committed as an exposure step.
  static void exposure_step(ColumnEntry* level, ObjectId item) {
    ColumnCursor cursor;
    ASSERT_EQ(column_cursor_init(&cursor, level->column, 0), STATUS_OK);
    const ExposureRun run{1, item_cell(item)};
    ASSERT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
    scene_commit_pending(cursor.column->owner);
  }
  int steps_of_scene() {
    int n = 0;
    for (const LevelPropertyStep* s = level_undo_newest(scene_); s; s = s->next) n += s->scene == scene_;
    return n;
  }

  ObjectId p_ = 0, q_ = 0;
};

// Every command on a fixture scene: it changes the scene, makes one step, and Undo brings the
// scene back as it was with the cursor where it stood; the exposure step made before it goes back
// with the next Undo.
TEST_F(LevelStructureStepsTest, EachCommandIsOneStepThatUndoTakesBack) {
  enum Level { kA, kB, kC };
  const struct {
    const char* what;
    Level on;
    void (*command)(LevelPropertiesDialog* d, XsheetWindow* w, XsheetRecord* x);
  } cases[] = {
      {"new under, empty", kB,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) {
         EXPECT_NE(level_properties_new_level(d, false, kNewLevelEmpty, false), nullptr);
       }},
      {"new over, showing this level's exposure", kB,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) {
         EXPECT_NE(level_properties_new_level(d, true, kNewLevelRedirect, false), nullptr);
       }},
      {"new over in this level's group", kA,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) {
         EXPECT_NE(level_properties_new_level(d, true, kNewLevelGroup, false), nullptr);
       }},
      {"new level in a group of its own from the table", kA,
       [](LevelPropertiesDialog* d, XsheetWindow* w, XsheetRecord*) {
         // The model level joins the new group too: a value change inside the same step.
         xsheet_table_add_level(w->active_table, d->level, d->level, nullptr, 5);
       }},
      {"new level before the first from the table", kA,
       [](LevelPropertiesDialog*, XsheetWindow* w, XsheetRecord*) {
         xsheet_table_add_level(w->active_table, nullptr, nullptr, nullptr, 2);
       }},
      {"delete, its exposure used by no other level", kB,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) { level_properties_delete(d); }},
      {"delete a level sharing an exposure", kC,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) { level_properties_delete(d); }},
      {"delete the first level", kA,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) { level_properties_delete(d); }},
      {"redirect away from an exposure no other level shows", kB,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord* x) {
         level_properties_redirect(d, x->levels->column);
       }},
      {"redirect a sharing level", kC,
       [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord* x) {
         level_properties_redirect(d, x->levels->next->column);
       }},
      {"unshare", kC, [](LevelPropertiesDialog* d, XsheetWindow*, XsheetRecord*) { level_properties_unshare(d); }},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = nullptr;
    XsheetWindow* w = three_levels(&x);
    ASSERT_NE(w, nullptr) << c.what;
    ColumnEntry* a = level_at(x, 0);
    const std::string before_edit = state();
    exposure_step(level_at(x, 1), p_);
    const std::string before = state();
    const uint64_t held = scene_->history.steps_held;
    LevelPropertiesDialog d{};
    d.level = level_at(x, int(c.on));
    d.owner = w;
    c.command(&d, w, x);
    EXPECT_NE(state(), before) << c.what;
    EXPECT_EQ(steps_of_scene(), 1) << c.what;
    EXPECT_GE(scene_->history.steps_held, held) << c.what << ": the exposure history kept";
    XsheetTable* t = w->active_table;
    ASSERT_NE(t->columns, nullptr) << c.what;
    TableColumn* last = t->columns;
    while (last->next) last = last->next;
    xsheet_table_set_cursor(t, last, 0);
    xsheet_table_undo(t, 0);
    EXPECT_EQ(state(), before) << c.what;
    EXPECT_EQ(steps_of_scene(), 0) << c.what;
    EXPECT_EQ(t->cursor_column, column_of(w, a)) << c.what;
    EXPECT_EQ(t->cursor_row, 1u) << c.what;
    int columns = 0;
    for (TableColumn* col = t->columns; col; col = col->next) ++columns;
    EXPECT_EQ(columns, 3) << c.what << ": the table shows the levels again";
    xsheet_table_undo(t, 0);
    EXPECT_EQ(state(), before_edit) << c.what << ": the exposure step before it";
    xsheet_window_close(w, 0);
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// Property, level and exposure steps go back newest first, each to the scene it followed.
TEST_F(LevelStructureStepsTest, StepsOfEveryKindGoBackInTheOrderMade) {
  XsheetRecord* x = nullptr;
  XsheetWindow* w = three_levels(&x);
  ASSERT_NE(w, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  LevelPropertiesDialog d{};
  d.owner = w;
  std::vector<std::string> states{state()};
  d.level = b;
  level_properties_change(&d, kLpFade, 10);
  states.push_back(state());
  level_properties_delete(&d);
  states.push_back(state());
  exposure_step(a, q_);
  states.push_back(state());
  d.level = a;
  ASSERT_NE(level_properties_new_level(&d, true, kNewLevelEmpty, false), nullptr);
  states.push_back(state());
  d.level = level_at(x, 2);  // C
  level_properties_unshare(&d);
  states.push_back(state());
  for (size_t i = states.size() - 1; i > 0; --i) {
    EXPECT_EQ(state(), states[i]) << i;
    xsheet_table_undo(w->active_table, 1);
    EXPECT_EQ(state(), states[i - 1]) << "after undo " << states.size() - i;
  }
  EXPECT_EQ(b->settings[0], 80) << "the deleted level's record came back with its values";
}

// A deleted level brought back shows the same items and the scene saves chunk for chunk as before;
// so does a level whose redirect is taken back.
TEST_F(LevelStructureStepsTest, ALevelBroughtBackSavesAsBefore) {
  XsheetRecord* x = nullptr;
  XsheetWindow* w = three_levels(&x);
  ASSERT_NE(w, nullptr);
  ColumnEntry* b = level_at(x, 1);
  level_attribute_add(b, 4, 'A', 1);
  name_buffer_set(&b->name, "bee");
  // Saved as an edited scene, as it is after any command.
  scene_set_modified(scene_, 1);
  saved_chunks();  // a first save marks the records it wrote
  const std::string saved = saved_chunks();
  ASSERT_FALSE(saved.empty());
  LevelPropertiesDialog d{};
  d.owner = w;
  d.level = b;
  level_properties_delete(&d);
  EXPECT_NE(level_at(x, 1), b);
  EXPECT_NE(saved_chunks(), saved) << "the level is not saved while deleted";
  xsheet_table_undo(w->active_table, 1);
  ASSERT_EQ(level_at(x, 1), b);
  EXPECT_EQ(cell_code_at(b, 0), item_cell(q_));
  EXPECT_NE(item_of(scene_, q_), nullptr);
  EXPECT_EQ(saved_chunks(), saved);
  d.level = b;
  level_properties_redirect(&d, x->levels->column);
  xsheet_table_undo(w->active_table, 1);
  EXPECT_EQ(saved_chunks(), saved) << "redirect taken back";
}

// Steps that are dropped free the levels and exposures they keep: when the history is emptied,
// when the scene goes, and a deleted level kept while its x-sheet is freed.
TEST_F(LevelStructureStepsTest, DroppedStepsFreeWhatTheyKeep) {
  for (int how = 0; how < 3; ++how) {
    XsheetRecord* x = nullptr;
    XsheetWindow* w = three_levels(&x);
    ASSERT_NE(w, nullptr) << how;
    LevelPropertiesDialog d{};
    d.owner = w;
    exposure_step(level_at(x, 1), p_);
    d.level = level_at(x, 1);
    level_properties_delete(&d);  // B and its exposure kept
    d.level = level_at(x, 1);
    level_properties_delete(&d);  // C kept, its exposure still A's
    d.level = level_at(x, 0);
    ColumnEntry* made = level_properties_new_level(&d, true, kNewLevelEmpty, false);
    ASSERT_NE(made, nullptr) << how;
    d.level = made;
    level_properties_redirect(&d, level_at(x, 0)->column);  // its new exposure kept
    ASSERT_EQ(steps_of_scene(), 4) << how;
    xsheet_window_close(w, 0);
    if (how == 0) {
      change_history_clear(scene_);
      EXPECT_EQ(steps_of_scene(), 0);
    } else if (how == 1) {
      xsheet_free(x);
    }
    // The sanitizer's leak check sees what was not freed.
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// A delete and a redirect no longer empty the exposure history: the exposure edits before them
// can be taken back after them (the freed exposure used to clear it).
TEST_F(LevelStructureStepsTest, ExposureStepsSurviveADeleteAndARedirect) {
  XsheetRecord* x = nullptr;
  XsheetWindow* w = three_levels(&x);
  ASSERT_NE(w, nullptr);
  ColumnEntry* a = level_at(x, 0);
  const std::string first = state();
  exposure_step(a, q_);
  LevelPropertiesDialog d{};
  d.owner = w;
  d.level = level_at(x, 1);
  level_properties_redirect(&d, a->column);
  d.level = level_at(x, 1);
  level_properties_delete(&d);
  EXPECT_GT(scene_->history.steps_held, 0u);
  for (int i = 0; i < 3; ++i) xsheet_table_undo(w->active_table, 1);
  EXPECT_EQ(state(), first);
}

}  // namespace

namespace {

// Property steps go with their scene's history: emptied, or the scene destroyed, nothing of it can
// be taken back any more, and a new scene made in the destroyed one's record starts without steps.
TEST_F(LevelStructureStepsTest, PropertyStepsGoWithTheirScenesHistory) {
  for (bool destroy : {false, true}) {
    XsheetRecord* x = new_xsheet(1);
    ASSERT_NE(x, nullptr);
    LevelPropertiesDialog d{};
    d.level = x->levels;
    level_properties_change(&d, kLpFade, 3);
    ASSERT_NE(level_undo_newest(scene_), nullptr);
    if (!destroy) {
      change_history_clear(scene_);
      EXPECT_EQ(level_undo_newest(scene_), nullptr) << "history emptied";
      scene_destroy(scene_);
      scene_ = nullptr;
      continue;
    }
    SceneRecord* gone = scene_;
    scene_destroy(scene_);
    scene_ = nullptr;
    XsheetRecord* fresh = new_xsheet(1);
    ASSERT_NE(fresh, nullptr);
    if (scene_ == gone) EXPECT_EQ(level_undo_newest(scene_), nullptr) << "a new scene in the same record";
    ColumnEntry* at = nullptr;
    int32_t row = 0;
    EXPECT_FALSE(level_undo_take(scene_, &at, &row));
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

}  // namespace

namespace {

// What each command leaves in the scene while its step is held: the levels, and the exposure
// columns listed in the scene with how many levels show each (a column left without levels is out
// of the list, kept by the step); the step is one of the level kind.
TEST_F(LevelStructureStepsTest, WhatEachStepLeavesAndKeeps) {
  enum Level { kA, kB, kC };
  const struct {
    const char* what;
    Level on;
    void (*command)(LevelPropertiesDialog* d, XsheetRecord* x);
    int levels;
    const char* users;  // per listed column, in the scene's order
  } cases[] = {
      {"new under, empty", kB,
       [](LevelPropertiesDialog* d, XsheetRecord*) { level_properties_new_level(d, false, kNewLevelEmpty, false); },
       4, "2 1 1"},
      {"new over, sharing", kB,
       [](LevelPropertiesDialog* d, XsheetRecord*) { level_properties_new_level(d, true, kNewLevelRedirect, false); },
       4, "2 2"},
      {"delete, its exposure left alone", kB,
       [](LevelPropertiesDialog* d, XsheetRecord*) { level_properties_delete(d); }, 2, "2"},
      {"delete, sharing", kC, [](LevelPropertiesDialog* d, XsheetRecord*) { level_properties_delete(d); }, 2, "1 1"},
      {"redirect, its exposure left alone", kB,
       [](LevelPropertiesDialog* d, XsheetRecord* x) { level_properties_redirect(d, x->levels->column); }, 3, "3"},
      {"redirect, sharing", kC,
       [](LevelPropertiesDialog* d, XsheetRecord* x) { level_properties_redirect(d, x->levels->next->column); }, 3,
       "1 2"},
      {"unshare", kC, [](LevelPropertiesDialog* d, XsheetRecord*) { level_properties_unshare(d); }, 3, "1 1 1"},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = nullptr;
    XsheetWindow* w = three_levels(&x);
    ASSERT_NE(w, nullptr) << c.what;
    LevelPropertiesDialog d{};
    d.level = level_at(x, int(c.on));
    d.owner = w;
    c.command(&d, x);
    int levels = 0;
    for (ColumnEntry* l = x->levels; l; l = l->next) ++levels;
    std::string users;
    for (ExposureColumn* e = scene_->columns; e; e = e->next)
      users += (users.empty() ? "" : " ") + std::to_string(e->reference_count);
    EXPECT_EQ(levels, c.levels) << c.what;
    EXPECT_EQ(users, c.users) << c.what;
    const LevelPropertyStep* step = level_undo_newest(scene_);
    ASSERT_NE(step, nullptr) << c.what;
    EXPECT_NE(step->kind, nullptr) << c.what;
    EXPECT_EQ(step->next == nullptr || step->next->scene != scene_, true) << c.what << ": one step";
    xsheet_window_close(w, 0);
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

}  // namespace

namespace {

// Beyond the limit of held steps the oldest property steps go, but a delete whose kept exposure
// the history still names stays: dropping it would empty the history and every newer step with it.
TEST_F(LevelStructureStepsTest, ALongRunOfChangesKeepsADeleteTheHistoryNeeds) {
  XsheetRecord* x = nullptr;
  XsheetWindow* w = three_levels(&x);
  ASSERT_NE(w, nullptr);
  const std::string first = state();
  ColumnEntry* b = level_at(x, 1);
  exposure_step(b, p_);
  LevelPropertiesDialog d{};
  d.owner = w;
  d.level = b;
  level_properties_delete(&d);
  d.level = level_at(x, 0);
  const int changes = 205;
  for (int i = 0; i < changes; ++i) level_properties_change(&d, kLpFade, uint32_t(i % 2 ? 1 : 2));
  ASSERT_EQ(steps_of_scene(), 201) << "200 property steps and the delete";
  for (int i = 0; i < 200; ++i) xsheet_table_undo(w->active_table, 1);
  EXPECT_NE(level_at(x, 1), b) << "still deleted";
  xsheet_table_undo(w->active_table, 1);
  EXPECT_EQ(level_at(x, 1), b);
  xsheet_table_undo(w->active_table, 1);
  level_at(x, 0)->settings[0] = 90;  // the fade the dropped steps would have put back
  EXPECT_EQ(state(), first) << "the exposure step before the delete went back too";
}

}  // namespace

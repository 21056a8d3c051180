// The x-sheet window's working words: cell operations (entering "Item:" and blanks, name steps,
// reversal, side-list selections), marks and searches, and the item commands with the questions
// that guard the changes no undo brings back (Cancel leaves the item's data byte for byte).
#include "tests/windows/xsheet/xsheet_message_fixture.h"


#include <X11/keysym.h>

#include <cstring>

#include <unistd.h>

#include <string>

#include "files/file_batch.h"
#include "files/file_handler.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/tks_handler.h"
#include "scene/movie_ops.h"
#include "scene/object_paths.h"
#include "scene/scene_files.h"
#include "gui/message_routing.h"
#include "gui/message_codes.h"
#include "foundation/key_map.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_window.h"

struct SceneListDialog;
// scene_entry_edit and its "register" operation; the header's operation names clash with the
// table's edit modes, so the test declares the one it calls and the operation's number.
Status scene_entry_edit(SceneEntry* entry, MovieRecord* movie, const char* name, int64_t index,
                        int32_t operation, SceneListDialog* dialog);

namespace {

constexpr int32_t kSceneEditRegister = 8;

class CellItemCommandsTest : public XsheetMessageFixture {
 protected:
  ObjectId make(const char* path, uint8_t kind) {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }
  // Gives an item one data record of the bytes.
  void data_of(ObjectId id, const std::vector<uint8_t>& bytes) {
    AttributeRecord* head = item_of(scene_, id);
    ASSERT_NE(head, nullptr);
    AttributeRecord* r = attribute_add(&head->next, uint32_t(bytes.size()));
    ASSERT_NE(r, nullptr);
    r->tag = 'H';
    std::memcpy(attribute_data(r), bytes.data(), bytes.size());
  }
  // The item's kind and data records as bytes (with their flag bytes unless the records' data
  // alone is asked for).
  std::vector<uint8_t> bytes_of(ObjectId id, bool with_flags = true) {
    std::vector<uint8_t> out;
    AttributeRecord* head = item_of(scene_, id);
    if (!head) return out;
    out.push_back(head->tag);
    for (MemHandle h = head->next; h;) {
      AttributeRecord* r = attribute_record(h);
      out.insert(out.end(), {r->tag, r->subtag});
      if (with_flags) out.push_back(r->flags);
      out.insert(out.end(), attribute_data(r), attribute_data(r) + r->size);
      h = r->next;
    }
    return out;
  }
  static uint32_t code_at(ColumnEntry* level, uint32_t frame) { return cell_code_at(level, frame); }
  // A new movie of the private database holding the fixture's scene; null when it cannot be
  // made.
  MovieRecord* movie_of_scene(const char* name) {
    if (movie_create(name, nullptr, nullptr, 0) != STATUS_OK) return nullptr;
    MovieRecord* movie = movie_find_by_name(name);
    if (!movie) return nullptr;
    scene_->movie = movie;
    scene_->movie_number = movie->id;
    return movie;
  }
  XsheetWindow* open(XsheetRecord* x) {
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (w) side_list_reload(w);
    return w;
  }
  static uint32_t row_named(XsheetWindow* w, const char* name) {
    uint32_t row = 0;
    for (NameNode* n = w->side_entries; n; n = n->next, ++row)
      if (std::strcmp(n->name, name) == 0) return row;
    return ~0u;
  }
  static uint64_t item_errors(XsheetWindow* w) {
    return xsheet_gadget_entry(w, kXsItem)->input.input_flags & kItemInputErrors;
  }
};

// "New item" over an existing picture and "Empty" both ask, naming the item, before they empty
// it: Cancel (the real button) leaves its data byte for byte; confirming empties it.
TEST_F(CellItemCommandsTest, EmptyingAnItemAsksFirstAndCancelLeavesItsData) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId walk = make("walk", 'P');
  data_of(walk, {1, 2, 3, 4, 5});
  const std::vector<uint8_t> before = bytes_of(walk);
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t text;
    int button;  // 0 Cancel, 1 go on, -1 the OK key (Cancel is the default)
  } cases[] = {
      {"new item, Cancel", 0x4010, kTextNewOverExisting, 0},
      {"empty, Cancel", 0x400C, kTextEmptyItems, 0},
      {"empty, the OK key", 0x400C, kTextEmptyItems, -1},
      {"new item, the OK key", 0x4010, kTextNewOverExisting, -1},
      {"new item, confirmed", 0x4010, kTextNewOverExisting, 1},
  };
  const ObjectId run = make("run", 'P');
  data_of(run, {9, 9});
  side_list_reload(w);
  std::vector<std::vector<uint8_t>> seen_before, seen_after;
  std::vector<bool> answered;
  std::vector<Step> steps;
  for (const Case& c : cases) {
    steps.push_back({[&, c] {
      std::strcpy(w->item_text, "walk");
      w->side_row = row_named(w, "walk");
      item_command_run(w, c.word);
      seen_before.push_back(bytes_of(walk));
      return true;
    }});
    steps.push_back({[&, c] {
      if (c.button >= 0) return answer(c.text, c.button);
      MessageWindow* q = open_message(c.text);
      if (!q || !q->built) return false;
      xtest_focus(observer_, q->window.platform.x_window);
      return true;
    }, 10});
    if (c.button < 0) {
      steps.push_back({[&, c, tries = 0]() mutable {
        MessageWindow* q = open_message(c.text);
        if (q && !(q->window.flags & WINDOW_ACTIVE) && ++tries < 300) return false;
        key(XK_Return);
        return true;
      }, 10});
    }
    steps.push_back({[&, c, tries = 0]() mutable { return !open_message(c.text) || ++tries > 300; }, 10});
    steps.push_back({[&, c] {
      seen_after.push_back(bytes_of(walk));
      answered.push_back(!open_message(c.text));
      return true;
    }});
  }
  // Empty confirmed on a second item.
  steps.push_back({[&] {
    w->side_row = row_named(w, "run");
    item_command_run(w, 0x400C);
    return true;
  }});
  steps.push_back({[&] { return answer(kTextEmptyItems, 1); }, 10});
  steps.push_back({[&, tries = 0]() mutable { return !open_message(kTextEmptyItems) || ++tries > 300; }, 10});
  std::vector<uint8_t> run_after;
  steps.push_back({[&] {
    run_after = bytes_of(run);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(seen_after.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(seen_before[i], before) << cases[i].what << ": nothing changes before the answer";
    EXPECT_TRUE(answered[i]) << cases[i].what << ": the question closed";
    if (cases[i].button != 1) EXPECT_EQ(seen_after[i], before) << cases[i].what;
  }
  EXPECT_EQ(seen_after[4], std::vector<uint8_t>{0}) << "confirmed: the item is empty";
  EXPECT_EQ(run_after, std::vector<uint8_t>{0});
}

// New items: a new name makes one, "Next 10" steps the name's number by Advance ten times, a
// folder refuses "Empty" and an existing name refuses "New folder".
TEST_F(CellItemCommandsTest, NewItemsFoldersAndTheirRefusals) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  make("chars", 'D');
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  XsheetGadget* advance = xsheet_gadget_entry(w, kXsAdvanceValue);
  advance->number.magnitude = 1;
  advance->number.negative = 0;
  std::strcpy(w->item_text, "take3");
  item_command_run(w, 0x4490);
  PathContext root = path_context_root(scene_);
  for (int n = 4; n <= 13; ++n) {
    const std::string name = "take" + std::to_string(n);
    EXPECT_NE(object_path_parse(&root, name.c_str(), nullptr, nullptr, nullptr), nullptr) << name;
  }
  EXPECT_EQ(object_path_parse(&root, "take3", nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(w->item_text, "take13");
  // An empty name is refused with its error bit.
  w->item_text[0] = 0;
  item_command_run(w, 0x4010);
  EXPECT_EQ(item_errors(w), uint64_t(kItemInputEmpty));
  // "New folder" over an existing name is refused with the message naming it.
  std::strcpy(w->item_text, "take4");
  item_command_run(w, 0x4014);
  EXPECT_NE(open_message(1048660), nullptr);
  ObjectSlot* kept = object_path_parse(&root, "take4", nullptr, nullptr, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(object_is_container(kept));
  open_messages_close();
  // "Empty" on a folder changes nothing and names it.
  side_list_reload(w);
  w->side_row = row_named(w, "chars");
  item_command_run(w, 0x400C);
  EXPECT_NE(open_message(1048656), nullptr);
  EXPECT_EQ(open_message(kTextEmptyItems), nullptr);
}

// "Delete unused" keeps every item a cell shows, also through a column's code table; "Unify
// identicals" keeps the first of two equal pictures and points the second's cells at it.
TEST_F(CellItemCommandsTest, DeleteUnusedAndUnifyIdenticals) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId a = make("a1", 'P'), b = make("a2", 'P'), c = make("a3", 'P'), d = make("a4", 'P');
  data_of(a, {7, 7, 7});
  data_of(b, {7, 7, 7});
  data_of(c, {1});
  ColumnEntry* one = level_at(x, 0);
  ColumnEntry* two = level_at(x, 1);
  expose(one, {{2, item_cell(a)}, {3, item_cell(b)}});
  const uint32_t remap = column_remap_entry(two->column, c);
  ASSERT_NE(remap, 0u);
  expose(two, {{1, remap}, {2, item_cell(b)}});
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  w->range_first = 0;
  w->range_end = 4;
  item_command_run(w, 0x4088);
  EXPECT_NE(item_of(scene_, a), nullptr);
  EXPECT_NE(item_of(scene_, b), nullptr);
  EXPECT_NE(item_of(scene_, c), nullptr) << "shown only through the code table";
  EXPECT_EQ(item_of(scene_, d), nullptr) << "shown nowhere";
  side_list_reload(w);
  w->range_first = 0;
  w->range_end = 3;
  item_command_run(w, 0x4108);
  EXPECT_NE(item_of(scene_, a), nullptr) << "the first in list order stays";
  EXPECT_EQ(item_of(scene_, b), nullptr);
  EXPECT_NE(item_of(scene_, c), nullptr) << "other data";
  EXPECT_EQ(code_at(one, 2) & ~0xFFFu, a);
  EXPECT_EQ(code_at(two, 1) & ~0xFFFu, a);
}

// The key mark commands leave the status alone and the status command the key mark.
TEST_F(CellItemCommandsTest, KeyMarksAndStatusAreIndependent) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId a = make("a", 'P');
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  w->side_row = 0;
  auto mark = [&] { return item_of(scene_, a)->owner; };
  item_command_run(w, item_command_word(kXsMark, 4 + 5, false, false));
  EXPECT_EQ((mark() >> 2) & 7, 5);
  item_command_run(w, 0x6090);
  EXPECT_EQ(mark() & 1, 1);
  EXPECT_EQ((mark() >> 2) & 7, 5);
  item_command_run(w, item_command_word(kXsMark, 4 + 2, false, false));
  EXPECT_EQ(mark() & 1, 1);
  EXPECT_EQ((mark() >> 2) & 7, 2);
  item_command_run(w, 0x6010);
  EXPECT_EQ(mark() & 1, 0);
}

// The cell words on a table of cases: name steps by the Advance magnitude, reversal of a column
// without a block, blanks and entries of "Item:", and the searches.
TEST_F(CellItemCommandsTest, CellOperationsAndSearches) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId w1 = make("w1", 'P'), w4 = make("w4", 'P'), w5 = make("w5", 'P');
  const ObjectId bg = make("bg", 'P');
  ColumnEntry* one = level_at(x, 0);
  ColumnEntry* two = level_at(x, 1);
  expose(one, {{2, item_cell(w1)}, {2, item_cell(bg)}});
  expose(two, {{3, item_cell(bg)}, {1, item_cell(w1)}});
  XsheetWindow* win = open(x);
  ASSERT_NE(win, nullptr);
  XsheetTable* t = win->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  TableColumn* c1 = t->columns;
  TableColumn* c2 = c1->next;
  ASSERT_NE(c2, nullptr);
  ASSERT_EQ(column_level(c1), one);
  ASSERT_EQ(column_level(c2), two);
  // Increment names with Advance -3 steps by 3 (w1 -> w4); Decrement by -3 back.
  XsheetGadget* advance = xsheet_gadget_entry(win, kXsAdvanceValue);
  advance->number.magnitude = 3;
  advance->number.negative = 1;
  xsheet_table_set_cursor(t, c1, 0);
  cell_operation_run(win, 0x90);
  EXPECT_EQ(code_at(one, 0) & ~0xFFFu, w4);
  cell_operation_run(win, 0x110);
  EXPECT_EQ(code_at(one, 0) & ~0xFFFu, w1);
  // Reverse without a block reverses the whole column from frame 0.
  ASSERT_EQ(t->selection_column, nullptr);
  ASSERT_EQ(code_at(one, 2) & ~0xFFFu, bg);
  cell_operation_run(win, kCellOpReverse);
  EXPECT_EQ(code_at(one, 0) & ~0xFFFu, bg);
  EXPECT_EQ(code_at(one, 3) & ~0xFFFu, w1);
  // Search the x-sheet for w1 from row 0 of level one: the first hit after the cursor run.
  std::strcpy(win->item_text, "w1");
  xsheet_table_set_cursor(t, c1, 0);
  cell_mark_search_run(win, kSearchXsheet);
  EXPECT_EQ(t->cursor_column, c1);
  EXPECT_EQ(t->cursor_row, 2u);
  // From row 3 of level one the own level's w1 run holds the cursor: the hit in level two at
  // row 3 (the cursor row) wins at once.
  xsheet_table_set_cursor(t, c1, 3);
  cell_mark_search_run(win, kSearchXsheet);
  EXPECT_EQ(t->cursor_column, c2);
  EXPECT_EQ(t->cursor_row, 3u);
  // Searching the cursor's level for an item shown only in the cursor's own run fails.
  cell_mark_search_run(win, kSearchLevel);
  EXPECT_EQ(item_errors(win), uint64_t(kItemInputRefused));
  EXPECT_EQ(t->cursor_row, 3u);
  // An empty or "/" text is refused.
  std::strcpy(win->item_text, "/");
  item_input_errors_clear(win);
  cell_mark_search_run(win, kSearchXsheet);
  EXPECT_EQ(item_errors(win), uint64_t(kItemInputRefused));
  // Paste (0x442) enters "Item:" into the cursor cell; Blank (0x446) empties it.
  std::strcpy(win->item_text, "w5");
  xsheet_table_set_cursor(t, c2, 1);
  cell_operation_run(win, 0x442);
  EXPECT_EQ(code_at(two, 1) & ~0xFFFu, w5);
  EXPECT_EQ(code_at(two, 0) & ~0xFFFu, bg);
  xsheet_table_set_cursor(t, c2, 0);
  cell_operation_run(win, 0x446);
  EXPECT_EQ(code_at(two, 0), 0u);
}

// The list selection words: select all, deselect, same prefixes; each a no-op when it would
// change nothing.
TEST_F(CellItemCommandsTest, ListSelectionWords) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  for (const char* n : {"walk", "walk-2", "walk12", "walk7", "walker", "run"}) make(n, 'P');
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  w->side_row = row_named(w, "walk12");
  ASSERT_NE(w->side_row, ~0u);
  cell_operation_run(w, 0x405);
  std::vector<std::string> picked;
  uint32_t row = 0;
  for (NameNode* n = w->side_entries; n; n = n->next, ++row)
    if (row >= w->range_first && row < w->range_end) picked.push_back(n->name);
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<std::string>{"walk", "walk-2", "walk12", "walk7"}));
  EXPECT_STREQ(w->item_text, "/");
  cell_operation_run(w, 0x401);
  EXPECT_EQ(w->range_first, 0u);
  EXPECT_EQ(w->range_end, 6u);
  cell_operation_run(w, 0x409);
  EXPECT_EQ(w->range_end, w->range_first);
  cell_operation_run(w, 0x409);
  EXPECT_EQ(w->range_end, w->range_first) << "deselect without a range changes nothing";
}

// The name of the effect a cell code shows: a special effect by its letter and number, any
// other by its letter whatever its parameters; items and codes without bit 30 name none.
TEST_F(CellItemCommandsTest, EffectNamesOfCellCodes) {
  const struct {
    uint32_t code, id;
  } cases[] = {
      {0x4000ff00, 0x1200},            // the first effect
      {0x4000137a, 0x1200},            // the same effect with other parameters
      {0x41008080, 0x1202},            // the second
      {0x5f000001, 0x1200 | 52},       // a special effect by its number
      {0x5f00ab01, 0x1200 | 52},       // its options do not count
      {0x5f000009, 0x1200 | 68},       // the last
      {0x5f0000ff, 0},                 // an unknown special effect
      {0x80003000, 0},                 // an item
      {0x0000007f, 0},                 // no bit 30
      {0x3f000000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(effect_name_id(c.code), c.id) << std::hex << c.code;
}

// Key actions of the window's context end in cell words: "find" searches the x-sheet for
// "Item:", "xs_block_flip" reverses the cursor column, "xs_peg_mirror" toggles the mirror mark.
TEST_F(CellItemCommandsTest, KeyActionsEndInCellWords) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId a = make("a", 'P'), b = make("b", 'P');
  ColumnEntry* one = level_at(x, 0);
  ColumnEntry* two = level_at(x, 1);
  expose(one, {{2, item_cell(a)}, {2, item_cell(b)}});
  expose(two, {{3, item_cell(a)}, {1, item_cell(b)}});
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  auto press = [&](const char* name) {
    const uint32_t action = action_by_name(name);
    int code = -1;
    uint32_t flags = 0;
    for (uint32_t f : {0u, 0x4u, 0x1u}) {
      for (int k = 1; k < 255 && code < 0; ++k) {
        const KeyInput input{uint8_t(k), 0, 1, f};
        if (keymap_lookup(input, 0x11500) == action) {
          code = k;
          flags = f;
        }
      }
      if (code >= 0) break;
    }
    ASSERT_GT(code, 0) << name;
    MessageRecord m{};
    m.target = &w->window;
    m.code = MSG_KEY;
    m.flags = flags;
    key_payload(&m)->key_code = uint8_t(code);
    key_payload(&m)->count = 1;
    xsheet_window_command(&m);
  };
  std::strcpy(w->item_text, "b");
  xsheet_table_set_cursor(t, t->columns, 0);
  press("find");
  EXPECT_EQ(t->cursor_column, t->columns);
  EXPECT_EQ(t->cursor_row, 2u) << "the first b after the cursor's run";
  press("xs_block_flip");
  EXPECT_EQ(code_at(one, 0) & ~0xFFFu, b);
  EXPECT_EQ(code_at(one, 3) & ~0xFFFu, a);
  press("xs_peg_mirror");
  EXPECT_EQ(code_at(one, 0) & 0x800u, 0x800u);
  EXPECT_EQ(code_at(two, 0) & 0x800u, 0u) << "only the cursor column";
}

// "Next" moves the side list's cursor and enters the new row's item into the cursor cell; on the
// last row it enters the present "Item:" text without moving the list cursor.
TEST_F(CellItemCommandsTest, NextStepsTheListAndEntersTheItem) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const ObjectId a = make("a", 'P'), b = make("b", 'P');
  ColumnEntry* level = level_at(x, 0);
  expose(level, {{4, item_cell(a)}});
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  w->side_row = row_named(w, "a");
  xsheet_table_set_cursor(t, t->columns, 1);
  cell_operation_run(w, 0x50);
  EXPECT_EQ(w->side_row, row_named(w, "b"));
  EXPECT_STREQ(w->item_text, "b");
  EXPECT_EQ(code_at(level, 1) & ~0xFFFu, b);
  std::strcpy(w->item_text, "a");
  xsheet_table_set_cursor(t, t->columns, 3);
  cell_operation_run(w, 0x50);
  EXPECT_EQ(w->side_row, row_named(w, "b")) << "the last row stays";
  EXPECT_EQ(code_at(level, 3) & ~0xFFFu, a);
}

// Save: a scene with no place in a movie goes to the owner's hook (code 1); without a hook the
// user is told the save failed and 1008 answers.
TEST_F(CellItemCommandsTest, SaveOfASceneOutsideTheMovies) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  static int32_t asked = -1;
  asked = -1;
  w->owner_link.request = [](XsheetWindow*, WindowRecord*, int32_t code) { asked = code; };
  EXPECT_EQ(scene_save_or_render(w, 0), 10);
  EXPECT_EQ(asked, 1);
  w->owner_link.request = nullptr;
  EXPECT_EQ(scene_save_or_render(w, 0), STATUS_IO);
  EXPECT_NE(open_message(0x100076), nullptr);
}

// Save of a registered scene writes it in steps on the file engine and then rebuilds its
// entry's thumbnails, one record an x-sheet, so that the movie's scene list shows what was saved.
TEST_F(CellItemCommandsTest, SaveOfARegisteredSceneRebuildsItsThumbnails) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  MovieRecord* movie = movie_of_scene("xsheetsave");
  ASSERT_NE(movie, nullptr);
  name_buffer_set(&scene_->name, "saved");
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene = scene_;
  // Registering takes the reference it is given.
  scene_retain(scene_);
  ASSERT_EQ(scene_entry_edit(&entry, movie, nullptr, 1, kSceneEditRegister, nullptr), STATUS_OK);
  SceneEntry* registered = scene_entry_find_by_name(movie, "saved");
  ASSERT_NE(registered, nullptr);
  ASSERT_NE(scene_->scene_number, 0u);
  ASSERT_EQ(scene_->entry, registered);
  auto records = [&] {
    int n = 0;
    for (MemHandle h = registered->settings; h; ++n)
      h = static_cast<const EntrySettingsBlock*>(mem4_translate(h))->next;
    return n;
  };
  ASSERT_EQ(records(), 1);
  ASSERT_NE(xsheet_new(scene_, "two", x, 1), nullptr);
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(scene_save_or_render(w, 0), STATUS_OK);
  ASSERT_NE(file_batches_running(), nullptr) << "the save runs in steps";
  EXPECT_EQ(records(), 1) << "the thumbnails follow the end of the write";
  MessageRecord idle{};
  idle.code = MSG_IDLE;
  while (file_batches_running()) file_engine_task(&idle);
  EXPECT_EQ(records(), 2) << "the saved scene's two x-sheets";
  EXPECT_EQ(open_message(0x100076), nullptr);
  xsheet_window_close(w, 0);
  registered->scene = nullptr;
  scene_->entry = nullptr;
  scene_->movie = nullptr;
  movie_delete(movie->id);
}

// Revert takes an item's data from the scene's last save, "Revert to penultimate" from the save
// before it; an item the saves do not hold stays as it is.
TEST_F(CellItemCommandsTest, RevertToTheLastAndPenultimateSave) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  MovieRecord* movie = movie_of_scene("xsheetrevert");
  ASSERT_NE(movie, nullptr);
  const ObjectId walk = make("walk", 'S');
  data_of(walk, {1, 1, 1});
  ASSERT_EQ(scene_write(scene_, x, nullptr, 0), STATUS_OK);
  const std::vector<uint8_t> first = bytes_of(walk, false);
  item_of(scene_, walk)->next = 0;
  data_of(walk, {2, 2});
  ASSERT_EQ(scene_write(scene_, x, nullptr, 0), STATUS_OK);
  const std::vector<uint8_t> second = bytes_of(walk, false);
  const ObjectId fresh = make("zoom", 'S');
  data_of(fresh, {9});
  data_of(walk, {3});
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  w->range_first = 0;
  w->range_end = 2;
  item_command_run(w, 0x4200);
  EXPECT_EQ(bytes_of(walk, false), second) << "the last save";
  EXPECT_EQ(bytes_of(fresh), (std::vector<uint8_t>{'S', 'H', 0, 0, 9})) << "not in the save";
  side_list_reload(w);
  w->side_row = row_named(w, "walk");
  item_command_run(w, 0x5200);
  EXPECT_EQ(bytes_of(walk, false), first) << "the save before it";
  xsheet_window_close(w, 0);
  scene_->movie = nullptr;
  movie_delete(movie->id);
}

// A scene kept in a file of its own outside the movies reverts its items from that file, for
// the last save and for "Revert to penultimate" alike (the file keeps no earlier save), both
// picked from the Revert button's menu. Without the file nothing changes and the user is told
// the scene could not be read.
TEST_F(CellItemCommandsTest, RevertOfASceneKeptInAFileOfItsOwn) {
  // The program reads scene files through its own scene handler.
  ASSERT_NE(class_handler_find(tks_file_handler()->tag, kHandlerBase, nullptr), nullptr);
  char folder[] = "/tmp/tamlo_itemrevert_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/own.tks";
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  scene_->flags |= kSceneExternalFile;
  scene_->external.handler = const_cast<FileHandler*>(tks_file_handler());
  ASSERT_TRUE(name_buffer_set(&scene_->external.path, path.c_str()));
  const ObjectId walk = make("walk", 'S');
  data_of(walk, {1, 2, 3});
  ASSERT_EQ(scene_write(scene_, nullptr, nullptr, 0), STATUS_OK);
  const std::vector<uint8_t> saved = bytes_of(walk, false);
  XsheetWindow* w = open(x);
  ASSERT_NE(w, nullptr);
  // Each case changes the item, then picks a Revert entry (0 the last save, 1 the one before).
  struct Case {
    int entry;
    bool file_kept;
    std::vector<uint8_t> after;
    bool told;
  } cases[] = {{0, true, {}, false}, {1, true, {}, false}, {0, false, {}, false}};
  std::vector<uint8_t> unsaved;
  // The item buttons are on the Actions page.
  std::vector<Step> steps = {focus_step(w), {[&] {
                                               click_gadget(w->window.platform.x_window,
                                                            *xsheet_window_gadget(w, kXsTabActions));
                                               return true;
                                             }, 10}};
  for (Case& c : cases) {
    steps.push_back({[&, &c = c] {
      if (!c.file_kept) {
        unlink(path.c_str());
        rmdir(folder);
      }
      item_of(scene_, walk)->next = 0;
      data_of(walk, {7, uint8_t(c.entry)});
      unsaved = bytes_of(walk, false);
      side_list_reload(w);
      w->side_row = row_named(w, "walk");
      return true;
    }});
    for (const Step& s : choice_pick(w, kXsRevert, c.entry)) steps.push_back(s);
    steps.push_back({[&, &c = c, tries = 0]() mutable {
      c.told = open_message(0x100018) != nullptr;
      if (bytes_of(walk, false) == unsaved && !c.told && ++tries < 100) return false;
      c.after = bytes_of(walk, false);
      if (c.entry == 1) screenshot(w->window.platform.x_window, "xsheet_revert_own_file");
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(cases[0].after, saved) << "the last save";
  EXPECT_FALSE(cases[0].told);
  EXPECT_EQ(cases[1].after, saved) << "the penultimate save reads the same file";
  EXPECT_FALSE(cases[1].told);
  EXPECT_EQ(cases[2].after, (std::vector<uint8_t>{'S', 'H', 0, 7, 0})) << "nothing to read: the item stays";
  EXPECT_TRUE(cases[2].told) << "the scene could not be read";
}

}  // namespace

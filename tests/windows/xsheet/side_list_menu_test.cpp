// The side list's context menu, range key and "Item:" input, the items loaded into the cell
// clipboard, the item buttons by selection, and the effect cell dialog writing an effect cell.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/keysym.h>

#include <cstring>

#include "foundation/byte_order.h"
#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/effect_preview.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/item_input.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class SideListMenuTest : public XsheetFixture {
 protected:
  void TearDown() override {
    while (XsheetWindow* w = xsheet_windows_first()) xsheet_window_close(w, 0);
    XsheetFixture::TearDown();
  }
  ObjectId make_at(const char* path, uint8_t kind) {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }
  // A sound header of `samples` samples at 22,050 a second behind the item's head.
  void sound_header(ObjectId id, uint32_t samples) {
    AttributeRecord* head = item_of(scene_, id);
    ASSERT_NE(head, nullptr);
    AttributeRecord* h = attribute_add(&head->next, 12);
    ASSERT_NE(h, nullptr);
    h->tag = 'H';
    uint8_t* d = attribute_data(h);
    std::memset(d, 0, 12);
    be32_write(d, 22050);
    be32_write(d + 8, samples);
  }
  // The root holds bg, chars (a folder with walk), sky and voice (a sound of two seconds).
  XsheetWindow* open_browser() {
    XsheetRecord* x = new_xsheet(1);
    if (!x) return nullptr;
    bg_ = make_at("bg", 'P');
    chars_ = make_at("chars", 'D');
    make_at("chars/walk", 'P');
    sky_ = make_at("sky", 'P');
    voice_ = make_at("voice", 'S');
    sound_header(voice_, 2 * 22050);
    return xsheet_window_open(nullptr, x, nullptr, 0);
  }
  static ListGadget* list_of(XsheetWindow* w) {
    return reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
  }
  static int32_t row_y(const ListGadget& l, uint32_t row) {
    return l.view.y1 + int32_t(row - l.top_row) * l.row_height - l.top_offset + l.row_height / 2;
  }
  void to_row(XsheetWindow* w, uint32_t row) {
    const ListGadget& l = *list_of(w);
    xtest_move_to(observer_, w->window.platform.x_window, l.view.x1 + 20, row_y(l, row));
  }
  void shift(bool down) {
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), down, CurrentTime);
    XFlush(observer_);
  }
  static bool greyed(XsheetWindow* w, uint32_t code) {
    return (xsheet_window_gadget(w, code)->flags & GADGET_INACTIVE_LOOK) != 0;
  }
  // The code of the first level's cell at the frame (0 for an empty cell).
  static uint32_t cell_code(XsheetRecord* x, uint32_t frame) {
    ExposureColumn* e = level_at(x, 0)->column;
    ColumnCursor cursor;
    if (!e || frame >= e->total_length || column_cursor_init(&cursor, e, frame) != STATUS_OK) return 0;
    const ExposureRun* run = column_cursor_run(&cursor);
    return run ? run->code : 0;
  }
  ObjectId bg_ = 0, chars_ = 0, sky_ = 0, voice_ = 0;
};

// A right click on a folder row offers the folder menu, "Step into folder" first, with "Delete
// empty folder" greyed for a folder that holds items; releasing on the greyed entry does nothing.
TEST_F(SideListMenuTest, ARightClickOnAFolderOffersTheFolderMenu) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  const Window xw = w->window.platform.x_window;
  SideMenuState seen{};
  std::string first, fifth;
  uint32_t row_after = 9;
  std::vector<Step> steps = {focus_step(w)};
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) {
             const ListGadget& l = *list_of(w);
             *px = l.view.x1 + 20;
             *py = row_y(l, 1);
           }, w->popup, 4))
    steps.push_back(s);
  steps.insert(steps.end() - 1, {[&] {
                 seen = w->side_menu;
                 first = seen.texts[0] ? seen.texts[0] : "";
                 fifth = seen.texts[4] ? seen.texts[4] : "";
                 screenshot(xw, "xsheet_side_list_menu");
                 return true;
               }});
  steps.push_back({[&] {
                     row_after = w->side_row;
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.kind, kSideMenuFolder);
  EXPECT_EQ(first, "Step into folder");
  EXPECT_EQ(fifth, "Delete empty folder");
  EXPECT_TRUE(seen.enable & (1u << 4)) << "the folder holds an item";
  EXPECT_FALSE(seen.enable & 1u);
  EXPECT_EQ(row_after, 1u) << "the press moved the list cursor";
  EXPECT_NE(item_of(scene_, chars_), nullptr) << "the greyed entry deleted nothing";
  EXPECT_EQ(w->side_folder, 0u) << "the list did not step into the folder";
}

// A click and a shifted click select a range; a right click inside it offers "Delete items", and
// "Paste to the X-sheet" loads the range into the cell clipboard as runs with "/" in "Item:".
TEST_F(SideListMenuTest, AShiftedRangeGoesIntoTheClipboardFromTheMenu) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  const Window xw = w->window.platform.x_window;
  uint32_t first = 9, end = 9;
  std::string eighth, item_after;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         to_row(w, 0);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] {
         shift(true);
         to_row(w, 3);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] {
         shift(false);
         first = w->range_first;
         end = w->range_end;
         return true;
       }, 5}};
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) {
             const ListGadget& l = *list_of(w);
             *px = l.view.x1 + 20;
             *py = row_y(l, 1);
           }, w->popup, 0))
    steps.push_back(s);
  steps.insert(steps.end() - 1, {[&] {
                 eighth = w->side_menu.texts[7] ? w->side_menu.texts[7] : "";
                 return true;
               }});
  steps.push_back({[&] {
                     item_after = w->item_text;
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(end, 4u);
  EXPECT_EQ(eighth, "Delete items");
  EXPECT_EQ(item_after, "/");
  const CellClipboard& clip = scene_->clipboard;
  ASSERT_EQ(clip.entry_count, 4u);
  const ClipEntry want[] = {{1, bg_, bg_}, {1, 0, 0}, {1, sky_, sky_}, {50, voice_, voice_}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clip.table[i].length, want[i].length) << i;
    EXPECT_EQ(clip.table[i].stored, want[i].stored) << i;
  }
  EXPECT_EQ(clip.frame_count, 53u);
  EXPECT_TRUE(scene_->flags & kSceneClipboardFromObjects);
}

// Without a range nothing is loaded; a sound without a header still takes one frame.
TEST_F(SideListMenuTest, TheClipboardLoadNeedsARangeAndNeverMakesAnEmptyRun) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  const ObjectId mute = make_at("zmute", 'S');
  side_list_refresh(w);
  clipboard_items_load(w);
  EXPECT_EQ(scene_->clipboard.entry_count, 0u);
  w->range_first = 3;
  w->range_end = 5;
  clipboard_items_load(w);
  ASSERT_EQ(scene_->clipboard.entry_count, 2u);
  EXPECT_EQ(scene_->clipboard.table[1].stored, mute);
  EXPECT_EQ(scene_->clipboard.table[1].length, 1u);
}

// The item buttons follow the selection: the Delete choice's text and mask, the Mark mask,
// Revert and the buttons that need content.
TEST_F(SideListMenuTest, TheItemButtonsFollowTheSelection) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  make_at("empty", 'D');
  side_list_refresh(w);  // bg, chars, empty, sky, voice
  object_mark_set(item_of(scene_, sky_), 0x81);
  struct Case {
    uint32_t row, first, end;
    const char* delete_text;
    uint32_t delete_mask, mark_mask;
    bool revert_grey, empty_grey;
  } cases[] = {
      {0, 0, 0, "Delete item", kDeleteMaskItem, 4, false, false},          // bg, not marked
      {1, 0, 0, "Delete empty folder", kDeleteMaskFolder, 6, true, true},  // a folder with items
      {2, 0, 0, "Delete empty folder", kDeleteMaskEmptyFolder, 6, true, true},
      {3, 0, 0, "Delete item", kDeleteMaskItem, 2, false, false},          // sky, marked
      {0, 0, 2, "Delete items", kDeleteMaskSeveral, 4, false, false},
      {0, 1, 3, "Delete items", kDeleteMaskSeveral, 6, true, true},         // two folders
      {0, 0, 5, "Delete items", kDeleteMaskSeveral, 0, false, false},
  };
  for (const Case& c : cases) {
    w->side_row = c.row;
    w->range_first = c.first;
    w->range_end = c.end;
    item_buttons_update(w);
    XsheetGadget* del = xsheet_gadget_entry(w, kXsDeleteItem);
    EXPECT_STREQ(del->texts[1], c.delete_text) << c.row << " " << c.first << "-" << c.end;
    EXPECT_EQ(del->button.disabled_entries, c.delete_mask) << c.row << " " << c.first << "-" << c.end;
    EXPECT_EQ(xsheet_gadget_entry(w, kXsMark)->button.disabled_entries, c.mark_mask)
        << c.row << " " << c.first << "-" << c.end;
    EXPECT_EQ(greyed(w, kXsRevert), c.revert_grey) << c.row << " " << c.first << "-" << c.end;
    EXPECT_EQ(greyed(w, kXsEmpty), c.empty_grey) << c.row << " " << c.first << "-" << c.end;
  }
  // Two folders, one of them holding items, cannot be deleted together.
  w->range_first = 1;
  w->range_end = 3;
  item_buttons_update(w);
  EXPECT_TRUE(greyed(w, kXsDeleteItem));
}

// "Item:" confirmed with Return: on the Items page the named item goes into the cursor cell, a
// text that still had trailing blanks is only trimmed; on the Actions page a new name creates the
// item.
TEST_F(SideListMenuTest, ANameConfirmedInItemEntersOrCreatesIt) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  xsheet_table_set_cursor(t, t->columns, 0);
  w->active_table = t;
  XsheetRecord* x = w->xsheet;
  const Window xw = w->window.platform.x_window;
  uint32_t after_blank = 1, after_enter = 0;
  std::string trimmed;
  InputGadget* item = &xsheet_gadget_entry(w, kXsItem)->input;
  const auto item_field_clicked = [&] {
    return std::vector<Step>{{[&] {
                                click_gadget(xw, *xsheet_window_gadget(w, kXsItem));
                                return true;
                              }},
                             settled([&] { return w->window.focus_gadget == &item->gadget; })};
  };
  std::vector<Step> steps = {focus_step(w)};
  for (const Step& s : item_field_clicked()) steps.push_back(s);
  const std::vector<Step> rest = {
      {[&] {
         for (KeySym k : {XK_s, XK_k, XK_y, XK_space}) key(k);
         return true;
       }},
      settled([&] { return std::strcmp(w->item_text, "sky ") == 0; }),
      {[&] {
         key(XK_Return);
         return true;
       }},
      settled([&] { return std::strcmp(w->item_text, "sky") == 0; }),
      {[&] {
         after_blank = cell_code(x, 0);
         trimmed = w->item_text;
         key(XK_Return);
         return true;
       }},
      settled([&] { return cell_code(x, 0) != 0; }),
      {[&] {
         after_enter = cell_code(x, 0);
         click_gadget(xw, *xsheet_window_gadget(w, kXsTabActions));
         return true;
       }},
      settled([&] { return (w->state & kXsheetWindowActionsTab) != 0; })};
  steps.insert(steps.end(), rest.begin(), rest.end());
  for (const Step& s : item_field_clicked()) steps.push_back(s);
  const std::vector<Step> creating = {
      {[&] {
         key(XK_2);
         return true;
       }},
      settled([&] { return std::strcmp(w->item_text, "sky2") == 0; }),
      {[&] {
         key(XK_Return);
         return true;
       }},
      settled([&] {
        PathContext context = path_context_root(scene_);
        return object_path_parse(&context, "sky2", nullptr, nullptr, nullptr) != nullptr;
      })};
  steps.insert(steps.end(), creating.begin(), creating.end());
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(trimmed, "sky");
  EXPECT_EQ(after_blank, 0u) << "a trimmed blank enters nothing";
  EXPECT_EQ(item_cell(after_enter), item_cell(sky_)) << "the typed item lands in the cursor cell";
  PathContext context = path_context_root(scene_);
  ObjectSlot* created = object_path_parse(&context, "sky2", nullptr, nullptr, nullptr);
  ASSERT_NE(created, nullptr) << "the Actions page creates the typed item";
  EXPECT_EQ(item_cell(cell_code(x, 0)), item_cell(sky_)) << "creating leaves the cell alone";
}

// Composing a cell code from the dialog's fields as the dialog reads them from the code gives
// the code back, for every effect, their options and a group.
TEST(EffectCellCompose, TheDialogsOwnFieldsGiveTheCodeBack) {
  std::vector<uint32_t> codes(kEffectCellCodes, kEffectCellCodes + kEffectCount);
  codes.insert(codes.end(), {0x4005ff10, 0x48838040, 0x5f000f02, 0x5f000a03, 0x5f000204,
                             0x5f000304, 0x5f000105, 0x5f000205, 0x5f000809, 0x5f2a0001});
  for (uint32_t code : codes) {
    for (uint32_t group : {0u, 5u, 127u}) {
      const uint32_t c = (code & ~0x7F0000u) | (group << 16);
      LevelGroupsDialog d{};
      d.cell_code = c;
      level_groups_parameters_take(&d);
      d.selected_group = group;
      EXPECT_EQ(effect_cell_compose(c, effect_cell_fields(&d)), c) << std::hex << c;
    }
  }
  // A changed group and Begin value show in the code; the letter and the end value stay.
  LevelGroupsDialog d{};
  d.cell_code = 0x4000ff00;
  level_groups_parameters_take(&d);
  d.selected_group = 3;
  d.range_values[0].position = 0x20;
  EXPECT_EQ(effect_cell_compose(0x4000ff00, effect_cell_fields(&d)), 0x4003ff20u);
}

// An x-sheet of one level: two frames of a picture, a four-frame Fade run, two more of the
// picture; the window open on it and the effect cell dialog reached through the cell menu.
class EffectDialogTest : public SideListMenuTest {
 protected:
  using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
  XsheetWindow* open_on_fade() {
    x_ = new_xsheet(1);
    if (!x_) return nullptr;
    pic_ = add_object("pic", 'P');
    expose(level_at(x_, 0), {{2, item_cell(pic_)}, {4, 0x4000ff00}, {2, item_cell(pic_)}});
    return xsheet_window_open(nullptr, x_, nullptr, 0);
  }
  // The steps that open the dialog with the cell menu's "Adjust effect" on the Fade run.
  std::vector<Step> dialog_steps(XsheetWindow* w) {
    XsheetTable* t = &w->panes->tables[0];
    TableColumn* c = t->columns;
    std::vector<Step> steps = {focus_step(w)};
    for (Step& s : context_menu_choose(
             w->window.platform.x_window, [t, c](int* px, int* py) {
               *px = xsheet_table_window_x(t, (c->x_start + c->x_end) / 2);
               *py = xsheet_table_row_y(t, 3) + t->row_height / 2;
             }, w->popup, 9))
      steps.push_back(s);
    LevelGroupsDialog* d = &w->effect_edit.dialog;
    steps.push_back({[this, d] {
                       return level_groups_is_open(d) && d->built && viewable(d->window.platform.x_window);
                     }, 20});
    return steps;
  }
  // Clicks a group row of the open dialog with the real pointer.
  void group_click(XsheetWindow* w, uint32_t group) {
    LevelGroupsDialog& d = w->effect_edit.dialog;
    const ListGadget& l = d.groups_list;
    xtest_move_to(observer_, d.window.platform.x_window, l.view.x1 + 30,
                  l.view.y1 + int32_t(group - l.top_row) * l.row_height - l.top_offset + l.row_height / 2);
    button(true);
    button(false);
  }
  // A step that clicks a group row of the open dialog, done once the program has handled the
  // click (the program idle).
  Step group_step(XsheetWindow* w, uint32_t group) {
    return acted([this, w, group] { group_click(w, group); }, 20);
  }
  // What the dialog left when it closed: the runs then, and whether the edit was let go.
  struct Ending {
    bool closed = false, forgotten = false;
    Runs runs;
  };
  // The steps that note the runs written, press OK (or Cancel) and, once the dialog closed,
  // note its ending.
  void ending_steps(std::vector<Step>& steps, XsheetWindow* w, bool ok, Runs* written, Ending* out) {
    LevelGroupsDialog* d = &w->effect_edit.dialog;
    steps.push_back(handled());
    steps.push_back({[this, d, ok, written] {
                       *written = run_codes();
                       click_gadget(d->window.platform.x_window, ok ? d->ok.gadget : d->cancel.gadget);
                       return true;
                     }, 5});
    steps.push_back({[this, w, d, out, tries = 0]() mutable {
                       if (level_groups_is_open(d) && ++tries < 300) return false;
                       out->closed = !level_groups_is_open(d);
                       out->forgotten = !w->effect_edit.applied && !w->effect_edit.level;
                       out->runs = run_codes();
                       return true;
                     }, 10});
  }
  // The level's runs from frame 0: {length, code}.
  Runs run_codes() const {
    Runs out;
    ColumnCursor cursor;
    ExposureColumn* e = level_at(x_, 0)->column;
    if (column_cursor_init(&cursor, e, 0) != STATUS_OK) return out;
    for (uint32_t f = 0; f < e->total_length;) {
      column_cursor_seek(&cursor, f);
      const ExposureRun* r = column_cursor_run(&cursor);
      if (!r) break;
      out.push_back({r->length - cursor.offset, r->code});
      f += r->length - cursor.offset;
    }
    return out;
  }
  XsheetRecord* x_ = nullptr;
  ObjectId pic_ = 0;
};

// The table's cell menu "Adjust effect" opens the dialog on a Fade cell; choosing a group
// rewrites the whole run once (choosing it again changes nothing), OK keeps it, and one undo
// restores it.
TEST_F(EffectDialogTest, TheEffectCellDialogWritesTheCellsRunOnce) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  LevelGroupsDialog& d = w->effect_edit.dialog;
  Runs once, twice;
  Ending kept;
  bool opened = false;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back({[&] {
                     opened = true;
                     group_click(w, 2);
                     return true;
                   }, 20});
  steps.push_back(handled());
  steps.push_back({[&] {
                     once = run_codes();
                     screenshot(d.window.platform.x_window, "xsheet_effect_cell_dialog");
                     group_click(w, 2);
                     return true;
                   }, 20});
  ending_steps(steps, w, true, &twice, &kept);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_TRUE(opened);
  const Runs want = {{2, item_cell(pic_)}, {4, 0x4002ff00}, {2, item_cell(pic_)}};
  EXPECT_EQ(once, want);
  EXPECT_EQ(twice, want) << "the same code is written once";
  EXPECT_TRUE(kept.closed);
  EXPECT_EQ(kept.runs, want) << "OK keeps the written cell";
  ExposureColumn* column = nullptr;
  int32_t frame = -1;
  ASSERT_EQ(xsheet_undo(scene_, &column, &frame), STATUS_OK);
  const Runs before = {{2, item_cell(pic_)}, {4, 0x4000ff00}, {2, item_cell(pic_)}};
  EXPECT_EQ(run_codes(), before);
}

// Cancel takes back what the dialog wrote: the run is as it was before the dialog opened, and
// nothing of the dialog is left to take back after it.
TEST_F(EffectDialogTest, CancelTakesTheWrittenCellBack) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  const Runs before = run_codes();
  Runs written;
  Ending after;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back(group_step(w, 3));
  ending_steps(steps, w, false, &written, &after);
  EXPECT_TRUE(run_steps(steps));
  const Runs want = {{2, item_cell(pic_)}, {4, 0x4003ff00}, {2, item_cell(pic_)}};
  EXPECT_EQ(written, want);
  EXPECT_TRUE(after.closed);
  EXPECT_EQ(after.runs, before) << "Cancel puts the run back";
  EXPECT_TRUE(after.forgotten);
}

// Ending without a commit writes the group's code once and forgets the cell: later calls, a
// commit among them, change nothing until a cell is opened again. A call on a dialog that holds
// no cell does nothing.
TEST_F(EffectDialogTest, ThePreviewEndsTheCellsEdit) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  LevelGroupsDialog& d = w->effect_edit.dialog;
  const Runs before = run_codes();
  Runs first, later;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back({[&] {
                     effect_preview_apply(&d, 7, 0);
                     first = run_codes();
                     effect_preview_apply(&d, 9, 0);
                     effect_preview_apply(&d, 9, 1);
                     later = run_codes();
                     level_groups_close_if_open(&d);
                     return true;
                   }, 5});
  EXPECT_TRUE(run_steps(steps));
  const Runs want = {{2, item_cell(pic_)}, {4, 0x4007ff00}, {2, item_cell(pic_)}};
  EXPECT_EQ(first, want);
  EXPECT_EQ(later, want) << "the cell was let go after the first ending";
  EXPECT_NE(before, want);
  LevelGroupsDialog unowned{};
  effect_preview_apply(&unowned, 3, 0);
  effect_preview_apply(nullptr, 3, 1);
  EXPECT_EQ(run_codes(), want);
}

// Appends one committed frame of the Unfocus effect to the level, as an edit of its own.
void append_unfocus_frame(SceneRecord* scene, ExposureColumn* column) {
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, column->total_length);
  const ExposureRun extra = {1, 0x4100ff00};
  EXPECT_EQ(column_insert_runs(&cursor, &extra, 1), STATUS_OK);
  scene_commit_pending(scene);
}

// A saved scene whose last change was an edit before the dialog: a previewed group then Cancel
// leave the run as it was, the scene not modified and the change history as it was, so that Undo
// takes back that earlier edit.
TEST_F(EffectDialogTest, CancelLeavesASavedSceneAsItWas) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  const Runs original = run_codes();
  append_unfocus_frame(scene_, level_at(x_, 0)->column);
  scene_set_modified(scene_, 0);
  const Runs saved = run_codes();
  const uint64_t steps_saved = scene_->history.steps_held;
  bool modified_in_preview = false, modified_after = true;
  uint64_t steps_after = 0;
  Runs written;
  Ending after;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back(group_step(w, 3));
  steps.push_back(handled());
  steps.push_back({[&] {
                     modified_in_preview = (scene_->flags & kSceneModified) != 0;
                     return true;
                   }, 5});
  ending_steps(steps, w, false, &written, &after);
  steps.push_back({[&] {
                     modified_after = (scene_->flags & kSceneModified) != 0;
                     steps_after = scene_->history.steps_held;
                     return true;
                   }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(written, saved) << "the group was previewed in the cell";
  EXPECT_TRUE(modified_in_preview);
  EXPECT_TRUE(after.closed);
  EXPECT_EQ(after.runs, saved) << "Cancel puts the run back";
  EXPECT_FALSE(modified_after) << "the saved scene is not left modified";
  EXPECT_EQ(steps_after, steps_saved) << "no step is left behind";
  ASSERT_EQ(xsheet_undo(scene_, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(run_codes(), original) << "Undo takes back the edit made before the dialog";
}

// Other changes of the scene while the dialog is open, one dialog after the other on a saved
// scene: a cleared change history, an item change without a step, and a committed edit. The next
// group and Cancel never take the other change back; Cancel puts the Fade run back all the same,
// and the scene stays modified.
TEST_F(EffectDialogTest, CancelAfterOtherChangesKeepsThem) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  const ObjectId unused = add_object("unused", 'P');
  ASSERT_NE(unused, 0u);
  ExposureColumn* column = level_at(x_, 0)->column;
  const struct {
    const char* what;
    void (*change)(SceneRecord* scene, ExposureColumn* column, ObjectId unused, ObjectId picture);
    bool adds_frame;
  } cases[] = {
      {"a cleared history",
       [](SceneRecord* s, ExposureColumn*, ObjectId id, ObjectId) {
         EXPECT_EQ(scene_item_delete(s, id), STATUS_OK);
         EXPECT_EQ(s->history.first, nullptr);
       },
       false},
      {"an item change", [](SceneRecord* s, ExposureColumn*, ObjectId, ObjectId id) { scene_notify_object(s, id); },
       false},
      {"a committed edit",
       [](SceneRecord* s, ExposureColumn* c, ObjectId, ObjectId) { append_unfocus_frame(s, c); }, true},
  };
  struct Seen {
    Runs start, previewed, written;
    Ending after;
    bool modified = false;
  };
  std::vector<Seen> seen(std::size(cases));
  std::vector<Step> steps;
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back({[&, i] {
                       scene_set_modified(scene_, 0);
                       seen[i].start = run_codes();
                       return true;
                     }, 5});
    for (Step& s : dialog_steps(w)) steps.push_back(s);
    steps.push_back(group_step(w, 2));
    steps.push_back(handled());
    steps.push_back({[&, i] {
                       cases[i].change(scene_, column, unused, pic_);
                       group_click(w, 3);
                       return true;
                     }, 20});
    steps.push_back(handled());
    steps.push_back({[&, i] {
                       seen[i].previewed = run_codes();
                       return true;
                     }, 5});
    ending_steps(steps, w, false, &seen[i].written, &seen[i].after);
    steps.push_back({[&, i] {
                       seen[i].modified = (scene_->flags & kSceneModified) != 0;
                       return true;
                     }, 5});
  }
  EXPECT_TRUE(run_steps(steps));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Seen& c = seen[i];
    ASSERT_EQ(c.start.size(), 3u) << cases[i].what;
    EXPECT_EQ(c.start[1].second, 0x4000ff00u) << cases[i].what << ": the dialog opens on the Fade cell";
    Runs restored = c.start;
    if (cases[i].adds_frame) restored.push_back({1, 0x4100ff00});
    Runs previewed = restored;
    previewed[1].second = 0x4003ff00;
    EXPECT_EQ(c.previewed, previewed) << cases[i].what << ": the next group keeps the other change";
    EXPECT_TRUE(c.after.closed) << cases[i].what;
    EXPECT_EQ(c.after.runs, restored) << cases[i].what << ": Cancel puts the run back";
    EXPECT_TRUE(c.modified) << cases[i].what << ": the other change still wants saving";
  }
}

// Deleting the level whose cell the dialog edits closes the dialog at once, and its ending
// neither writes nor takes back anything in the scene that remains.
TEST_F(EffectDialogTest, DeletingTheEditedLevelClosesTheDialog) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  LevelGroupsDialog& d = w->effect_edit.dialog;
  bool written = false, closed = false, forgotten = false;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back(group_step(w, 2));
  steps.push_back({[&] {
                     written = w->effect_edit.applied;
                     level_free(level_at(x_, 0));
                     closed = !level_groups_is_open(&d) && !(w->state & kXsheetWindowEffectDialog);
                     forgotten = !w->effect_edit.level && !w->effect_edit.column;
                     return true;
                   }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(written);
  EXPECT_TRUE(closed) << "the dialog went with the level's column";
  EXPECT_TRUE(forgotten);
  EXPECT_EQ(x_->levels, nullptr);
}

// Once the scene's change history is cleared (here by deleting an unused item) the dialog's
// last change can no longer be taken back: the next group chosen writes over the run without
// undoing the change another edit committed in the meantime.
TEST_F(EffectDialogTest, AfterTheHistoryIsClearedTheNextChangeKeepsOtherEdits) {
  XsheetWindow* w = open_on_fade();
  ASSERT_NE(w, nullptr);
  const ObjectId unused = add_object("unused", 'P');
  ASSERT_NE(unused, 0u);
  LevelGroupsDialog& d = w->effect_edit.dialog;
  ExposureColumn* column = level_at(x_, 0)->column;
  Runs after;
  std::vector<Step> steps = dialog_steps(w);
  steps.push_back(group_step(w, 2));
  steps.push_back(handled());
  steps.push_back({[&] {
                     EXPECT_EQ(scene_item_delete(scene_, unused), STATUS_OK);
                     EXPECT_EQ(scene_->history.first, nullptr);
                     // Another edit, committed on its own: one frame of the picture at the end.
                     ColumnCursor cursor;
                     column_cursor_init(&cursor, column, column->total_length);
                     const ExposureRun extra = {1, 0x4100ff00};
                     EXPECT_EQ(column_insert_runs(&cursor, &extra, 1), STATUS_OK);
                     scene_commit_pending(scene_);
                     group_click(w, 3);
                     return true;
                   }, 20});
  steps.push_back(handled());
  steps.push_back({[&] {
                     after = run_codes();
                     level_groups_close_if_open(&d);
                     return true;
                   }, 5});
  EXPECT_TRUE(run_steps(steps));
  const Runs want = {{2, item_cell(pic_)}, {4, 0x4003ff00}, {2, item_cell(pic_)}, {1, 0x4100ff00}};
  EXPECT_EQ(after, want) << "the edit made after the clear stays";
}

}  // namespace

namespace {

// Each level remembers the folder the list showed for it: moving the cursor to another level
// shows that level's folder, moving back shows the first one's again; a remembered folder that
// went is forgotten for the root.
TEST_F(SideListMenuTest, TheListFollowsTheFolderOfTheCursorLevel) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId chars = make_at("chars", 'D');
  const ObjectId walk = make_at("chars/walk", 'P');
  const ObjectId props = make_at("props", 'D');
  make_at("props/cup", 'P');
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  ASSERT_NE(t->columns->next, nullptr);
  TableColumn* first = t->columns;
  TableColumn* second = first->next;
  auto move_to = [&](TableColumn* c) {
    xsheet_table_set_cursor(t, c, 0);
    w->active_table = t;
    side_list_follow_level(w, nullptr);
  };
  move_to(first);
  w->side_row = 0;  // chars
  ASSERT_TRUE(side_list_enter_folder(w));
  EXPECT_EQ(w->side_folder, chars);
  move_to(second);
  EXPECT_STREQ(w->path_text, "/") << "the second level has browsed nothing yet";
  w->side_row = 1;  // props
  ASSERT_TRUE(side_list_enter_folder(w));
  move_to(first);
  EXPECT_STREQ(w->path_text, "/chars/");
  EXPECT_EQ(w->side_folder, chars);
  move_to(second);
  EXPECT_STREQ(w->path_text, "/props/");
  EXPECT_EQ(w->side_folder, props);
  // The first level's folder goes while another level is followed.
  ASSERT_EQ(scene_item_delete(scene_, walk), STATUS_OK);
  ObjectSlot* slot = object_slot_find(scene_, chars);
  ASSERT_NE(slot, nullptr);
  MemHandle head = slot->head;
  object_remove_id(chars, scene_);
  chain_free_at(head);
  move_to(first);
  EXPECT_STREQ(w->path_text, "/");
  EXPECT_EQ(level_at(x, 0)->browsed_folder, 0u);
}

}  // namespace

// A level's four-letter identifier changed in its level properties dialog, in the program as it
// is assembled: every table of the x-sheet window that shows the level draws its head anew at
// once, with the pointer nowhere near it.
#include "tests/program/xsheet_table_driving.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gui/rect_ops.h"

namespace {

class LevelLabelHeads : public XsheetTableDriving {
 protected:
  // The window rectangle of the head of a table's first column.
  static Rect head_of(XsheetTable* t) {
    const TableColumn* c = t->columns;
    const Rect in = xsheet_table_inner(t);
    int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
    if (a > b) std::swap(a, b);
    return {std::max(a, in.x1), in.y1, std::min(b, in.x2), std::min(in.y2, in.y1 + t->header_height)};
  }

  // The tables of the window that are shown and hold columns.
  static std::vector<XsheetTable*> shown_tables(XsheetWindow* w) {
    std::vector<XsheetTable*> out;
    for (XsheetPane* p = w->panes; p; p = p->next)
      for (XsheetTable& t : p->tables)
        if ((t.gadget.flags & GADGET_ACTIVE) && t.columns && !rect_empty(head_of(&t))) out.push_back(&t);
    return out;
  }

  // The pointer rests outside every window of the program, so that no head shows a hover.
  void pointer_away() { xtest_move_to(observer_, DefaultRootWindow(observer_), 1270, 1014); }

  // Steps that open the level properties of the active table's first level with a click on
  // the level's head, until the dialog is open.
  std::vector<Step> properties_opening(XsheetWindow* w, LevelPropertiesDialog** d) {
    return {{[this, w] {
               XsheetTable* t = w->active_table;
               TableColumn* column = t->columns;
               const int32_t x = column->x_start + (t->column_width + column->id_end) / 2;
               xtest_move_to(observer_, xid(&w->window), xsheet_table_window_x(t, x),
                             xsheet_table_inner(t).y1 + t->header_height / 2);
               button(true);
               button(false);
               return true;
             }, 5},
            {[w, d] {
               *d = w->level_properties;
               return *d && (*d)->built && ((*d)->window.flags & WINDOW_OPEN);
             }, 10}};
  }
};

// Fault: the dialog set the exposure's head-update mark but its commit found nothing pending,
// so no table heard of the change: one table kept the old letter, the other showed the new one
// only where the closing dialog had covered it, drawn over the old one, until the pointer passed.
// The level's own name, shown in the head as well, goes the same way.
TEST_F(LevelLabelHeads, ANewIdentifierIsDrawnInEveryTableAtOnce) {
  struct Case {
    const char* what;
    InputGadget LevelPropertiesDialog::*field;
    const char* text;
  };
  const Case cases[] = {{"identifier", &LevelPropertiesDialog::label_input, "HERO"},
                        {"own name", &LevelPropertiesDialog::name_input, "Hero"}};
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run_steps(activate(&w->window)));
    pointer_away();
    ASSERT_TRUE(wait_idle());
    const std::vector<XsheetTable*> tables = shown_tables(w);
    ASSERT_FALSE(tables.empty());
    std::vector<std::vector<uint32_t>> before;
    for (XsheetTable* t : tables) before.push_back(region_pixels(xid(&w->window), head_of(t)));
    ColumnEntry* level = column_level(w->active_table->columns);

    LevelPropertiesDialog* d = nullptr;
    ASSERT_TRUE(run_steps(properties_opening(w, &d)));
    std::vector<Step> steps = activate(&d->window);
    for (const Step& s : field_typing([&] { return &d->window; }, [&] { return &(d->*c.field); }, c.text))
      steps.push_back(s);
    steps.push_back({[&] {
                       const char* now = c.field == &LevelPropertiesDialog::label_input ? level->column->content_name
                                                                                       : level->name;
                       return now && std::strncmp(now, c.text, 4) == 0;
                     }, 10});
    for (const Step& s : properties_closing(d)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    pointer_away();
    ASSERT_TRUE(wait_idle());

    for (size_t i = 0; i < tables.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "first table" : "second table");
      XsheetTable* t = tables[i];
      const Rect head = head_of(t);
      const std::vector<uint32_t> shown = region_pixels(xid(&w->window), head);
      EXPECT_FALSE(shown == before[i]) << "the head still shows the old text";
      // The head as the table draws it whole, for comparison: what was shown must be just that.
      xsheet_table_repaint(t, &head);
      EXPECT_TRUE(shown == region_pixels(xid(&w->window), head)) << "the head was not drawn anew";
    }
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The identifier keeps plain ASCII letters: typed with accents, it is kept without them, and the
// field shows what is kept. Fault: the field went on showing the accented letters typed, which
// the level's head and every other place do not show; typed over the letters it already had
// (an a typed with an umlaut over the a kept), nothing changed and the field showed the umlaut.
// A backslash is kept as the program keeps texts, as its escape of two of the identifier's four
// bytes, and only whole characters are kept. Fault: it was kept as a bare backslash, which
// starts an escape, so the identifier was broken: "a\b" was kept as an escape of another
// character.
TEST_F(LevelLabelHeads, AnIdentifierTypedWithAccentsIsShownAsKept) {
  struct Case {
    const char* typed;
    const char* kept;  // in the form the program keeps texts in
  };
  // The second case types the letters the level already has: nothing new is kept.
  const Case cases[] = {{"\xc3\xa4" "b\xc3\xa9", "abe"}, {"\xc3\xa4" "b\xc3\xa9", "abe"}, {"\xc3\xb6" "h\xc3\xbc", "ohu"},
                        {"\\", "\\\\"}, {"a\\b", "a\\\\b"}, {"ab\\c", "ab\\\\"}};
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  ColumnEntry* level = column_level(w->active_table->columns);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    LevelPropertiesDialog* d = nullptr;
    std::vector<Step> steps = activate(&w->window);
    for (const Step& s : properties_opening(w, &d)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    steps = activate(&d->window);
    for (const Step& s : field_typing([&] { return &d->window; }, [&] { return &d->label_input; }, c.typed))
      steps.push_back(s);
    steps.push_back(settled([&] { return std::strcmp(level->column->content_name, c.kept) == 0; }));
    ASSERT_TRUE(run_steps(steps)) << "the identifier kept is " << level->column->content_name;
    EXPECT_STREQ(d->label, c.kept) << "the field does not show the identifier kept";
    ASSERT_TRUE(run_steps(properties_closing(d)));
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

}  // namespace

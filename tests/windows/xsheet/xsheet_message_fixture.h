// Test support for x-sheet window tests whose commands ask questions: a question answered by
// clicking its button, the code of a level's cell, and every question closed as a case ends.
#pragma once
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "tests/windows/open_messages.h"
#include "windows/message/message_window.h"

class XsheetMessageFixture : public XsheetFixture {
 protected:
  void TearDown() override {
    open_messages_close();
    XsheetFixture::TearDown();
  }
  // Clicks a button of an open message window: false until it is built.
  bool answer(uint32_t text_id, int index) {
    MessageWindow* q = open_message(text_id);
    if (!q || !q->built || q->button_count <= index || !viewable(q->window.platform.x_window)) return false;
    const Rect& r = q->buttons[index].gadget.box.rect;
    xtest_move_to(observer_, q->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }
  // The code of the level's cell at the frame with table indices resolved, or ~0 past its end.
  static uint32_t cell_code_at(ColumnEntry* level, uint32_t frame) {
    ColumnCursor c;
    if (frame >= level->column->total_length || column_cursor_init(&c, level->column, frame) != STATUS_OK) return ~0u;
    const ExposureRun* run = column_cursor_run(&c);
    return run ? column_resolve_code(level->column, run->code) : ~0u;
  }
};

// The table's messages as far as showing it goes: drawing and activation. Pointer, key and
// menu handling join here when the table's editing handler is built; until then a table shows
// its x-sheet and scrolls through its owner's scroll bars.
#include <cstring>

#include "gui/message_codes.h"
#include "windows/xsheet/table/xsheet_table.h"

int xsheet_table_handler(MessageRecord* m, GadgetRecord* g) {
  auto* t = reinterpret_cast<XsheetTable*>(g);
  switch (m->code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      xsheet_table_repaint(t, &clip);
      return 0;
    }
    case MSG_ACTIVATE:
      xsheet_table_relayout(t);
      return 0;
    default:
      return 0;
  }
}

// The dialog memory and its codes.
#include "windows/level/dialog_memory.h"

#include "windows/level/scene_list_dialog.h"

namespace {

// Keeps one process-wide set of dialog sizes and values, reached by numeric codes through
// dialog_memory, while the groups record is also handed out by reference so that callers can
// assign it directly.
struct DialogMemory {
  int32_t groups_width = 0, groups_height = 0;
  int32_t templates_width = 0, templates_height = 0;
  int32_t d = -1, e = -1;
  void* groups_record = nullptr;
};

DialogMemory g_memory;

}  // namespace

void*& dialog_memory_groups_record() { return g_memory.groups_record; }

int32_t dialog_memory(int32_t value, int32_t code) {
  DialogMemory& m = g_memory;
  switch (code) {
    case 0: return m.groups_width;
    case 1: return m.groups_height;
    case 2: m.groups_width = value; return value;
    case 3: m.groups_height = value; break;
    case 4:
      // Only the widths are marked -1; the heights keep their old numbers.
      m.groups_width = -1;
      m.templates_width = -1;
      m.groups_record = nullptr;
      for (int i = 0; i < kRecentMovies; ++i) recent_movie_positions()[i].movie_key = 0;
      return -1;
    case 5: m.groups_record = nullptr; break;
    case 8: return m.d;
    case 9: m.d = value; break;
    case 10: return m.e;
    case 11: m.e = value; break;
    case 12: return m.templates_width;
    case 13: return m.templates_height;
    case 14: m.templates_width = value; break;
    case 15: m.templates_height = value; break;
    default: break;
  }
  // Setters other than code 2 end here too: code 3 with 200 stores the height but answers the
  // width.
  return m.groups_width;
}

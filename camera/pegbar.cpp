// Bar lines, peg lines, level position and pegbar changes of a column.
#include "camera/pegbar.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "gui/graf_settings.h"
#include "scene/fixed17.h"
#include "scene/scene_notify.h"
#include "scene/undo_journal.h"

namespace {
// Finds and changes the line, two points given as x, y, x, y, on which a column's drawings are
// registered. The kind in the column's flags decides where it lives: 0 has none, 1 keeps it in the
// column, 2 in the xsheet's attributes under the column's group number, and higher kinds in the
// scene's attributes. pegbar_get reads through that choice, and pegbar_assign changes it while
// carrying the current line along. pegbar_line handles the picture's own peg line instead.
constexpr double kDefaultPegLine[4] = {-0.75, -1.3125, 0.75, -1.3125};

// The 16-byte line of a '_' attribute of a chain, or null.
const uint8_t* shared_pegbar(MemHandle chain, uint8_t number) {
  auto* data = static_cast<const uint8_t*>(attribute_find_simple(chain, '_', number, nullptr));
  if (!data || attribute_header(const_cast<uint8_t*>(data))->size < 16) return nullptr;
  return data;
}

uint32_t pegbar_kind(const ColumnEntry* column) {
  return (column->flags & kPegbarKindMask) >> kPegbarKindShift;
}

uint8_t group_number(const ColumnEntry* column) { return column->settings[kLevelOwnGroupByte]; }

XsheetRecord* column_xsheet(const ColumnEntry* column) { return column->xsheet; }
SceneRecord* column_scene(const ColumnEntry* column) {
  return column->xsheet ? column->xsheet->scene : nullptr;
}

// Where the pegbar of a kind 2 or above lives: the chain, the subtag and the owner to tell.
struct SharedPegbarPlace {
  MemHandle* chain;
  uint8_t number;
};
// Kinds from 3 up number the scene's lines from 1, so kind 5 is subtag 3. Fails when the column
// has no xsheet, or for those kinds no scene.
bool shared_place(const ColumnEntry* column, uint32_t kind, SharedPegbarPlace* place) {
  if (kind == 2) {
    XsheetRecord* xsheet = column_xsheet(column);
    if (!xsheet) return false;
    *place = {&xsheet->attributes, group_number(column)};
    return true;
  }
  SceneRecord* scene = column_scene(column);
  if (!scene || kind < 3) return false;
  *place = {&scene->attributes, uint8_t(kind - 2)};
  return true;
}

void line_from_fixed(const uint8_t* data, double* line) {
  for (int i = 0; i < 4; ++i) line[i] = fixed17_read(data + 4 * i);
}

// Four Fixed17 of the level's 'A' attribute, or 0, 0, 0, 1 (answering 8) when it is missing.
Status level_values_get(const ColumnEntry* column, uint8_t subtag, double* out) {
  auto* data = static_cast<uint8_t*>(attribute_find_simple(column->attributes, 'A', subtag, nullptr));
  if (!data || attribute_header(data)->size < 16) {
    // The outputs are filled even when STATUS_FAILED is returned, so a caller may use them without
    // testing the status.
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    return STATUS_FAILED;
  }
  line_from_fixed(data, out);
  return STATUS_OK;
}

// Setting 2 gives a line from (kPegX, kPegY) to (-kPegX, kPegY); other settings negate all four
// values. The result is in fixed-point units, not doubles.
void default_line(int64_t* line) {
  int64_t sign = pegbar_setting() == 2 ? 1 : -1;
  line[0] = sign * kPegX;
  line[1] = sign * kPegY;
  line[2] = -sign * kPegX;
  line[3] = sign * kPegY;
}

// Records the column's own line as an undo step before it is given up: the column's undo key
// (taken on first use; no step when the scene has none to give), step 1025 with the line as its
// values, kept in memory.
void own_line_undo_step(ColumnEntry* column, const int64_t* line) {
  SceneRecord* scene = column_scene(column);
  if (!scene) return;
  if (column->undo_key == 0) column->undo_key = undo_key_next(scene);
  if (column->undo_key == 0) return;
  uint32_t swap = 0;
  // The step holds 32-bit values, so the casts keep the low half of each coordinate; negative ones
  // survive as two's complement.
  void* data = undo_record(scene, column->undo_key, 0, uint32_t(line[0]), uint32_t(line[1]),
                           uint32_t(line[2]), uint32_t(line[3]), 1025, 0, 100000000, -1, &swap);
  if (data) {
    undo_swap_write(data, swap);
  } else {
    undo_select_key(scene, column->undo_key);
  }
}
}  // namespace

void pegbar_init_bottom(Pegbar* pegbar) {
  *pegbar = {-0.75, -1.3125, 0.75, -1.3125, kSimilarityIdentity};
}

void pegbar_init_top(Pegbar* pegbar) { *pegbar = {0.75, 1.3125, -0.75, 1.3125, kSimilarityIdentity}; }

// Whenever the answer is STATUS_NONE, line is left untouched.
Status pegbar_get(const ColumnEntry* column, double* line) {
  uint32_t kind = pegbar_kind(column);
  if (kind == 0) return STATUS_NONE;
  if (kind == 1) {
    // The column's own line is held as fixed-point integers, while shared lines are read from
    // bytes.
    for (int i = 0; i < 4; ++i) line[i] = double(column->pegbar[i]) / kFixed17One;
    return STATUS_OK;
  }
  SharedPegbarPlace place;
  if (!shared_place(column, kind, &place)) return STATUS_NONE;
  const uint8_t* data = shared_pegbar(*place.chain, place.number);
  if (!data) return STATUS_NONE;
  line_from_fixed(data, line);
  return STATUS_OK;
}

AttributeRecord* picture_header_record(const AttributeRecord* head) {
  if (!head) return nullptr;
  // The search starts after the head, so the head record itself is not considered.
  void* data = attribute_find(head->next, 'H', 0, nullptr);
  return data ? attribute_header(data) : nullptr;
}

double* pegbar_line(ColumnLayer* layer, const AttributeRecord* header) {
  uint32_t p = layer->peg_position & 7;
  if (p == kPegIgnore) return nullptr;
  // The peg line fills the second four of the layer's eight doubles. The first four are not
  // written here, yet the returned pointer starts at them.
  double* line = layer->pegbar + 4;
  const uint8_t* data =
      header ? attribute_data(const_cast<AttributeRecord*>(header)) : nullptr;
  // The line takes 16 bytes from offset 8, hence the least size of 24; the top bit of byte 6 tells
  // that it is present.
  if (data && header->size >= 24 && (data[6] & 0x80)) {
    line_from_fixed(data + 8, line);
  } else {
    std::memcpy(line, kDefaultPegLine, sizeof kDefaultPegLine);
  }
  // Positions shift the line along itself by whole lengths: 1 to 3 forward, 5 to 7 back by 1 to 3.
  // The default line, 1.5 wide, moves at position 1 from -0.75..0.75 to 0.75..2.25.
  int n = p <= 3 ? int(p) : -int(p - 4);
  double dx = line[2] - line[0], dy = line[3] - line[1];
  line[0] += n * dx;
  line[1] += n * dy;
  line[2] += n * dx;
  line[3] += n * dy;
  return layer->pegbar;
}

Status level_3d_position_get(const ColumnEntry* column, double* out) {
  return level_values_get(column, 3, out);
}

Status level_transpose_get(const ColumnEntry* column, double* out) {
  return level_values_get(column, 4, out);
}

// With set_kind 1, value is the new kind; otherwise it is the new group number. The line in force
// is read before flags or settings change, because shared_place depends on both, and is then
// stored in the new place if that has none.
void pegbar_assign(ColumnEntry* column, int set_kind, uint32_t value) {
  uint32_t kind = pegbar_kind(column);
  // The group number selects a line only for kind 2, so for other kinds storing it is enough.
  if (set_kind == 0 && kind != 2) {
    column->settings[kLevelOwnGroupByte] = uint8_t(value);
    return;
  }
  int64_t line[4];
  default_line(line);
  if (kind == 1) {
    std::memcpy(line, column->pegbar, sizeof line);
    // An undo step is needed just when the column gives up its own line for another kind.
    if (set_kind == 1 && value != 1) own_line_undo_step(column, line);
  } else if (kind >= 2) {
    SharedPegbarPlace place;
    const uint8_t* data =
        shared_place(column, kind, &place) ? shared_pegbar(*place.chain, place.number) : nullptr;
    if (data) {
      // The conversion to int32_t extends the sign, so negative coordinates stay negative in the
      // 64-bit line.
      for (int i = 0; i < 4; ++i) line[i] = int32_t(be32_read(data + 4 * i));
    }
  }
  if (set_kind == 1) {
    kind = value & 0xF;
    column->flags = (column->flags & ~kPegbarKindMask) | (kind << kPegbarKindShift);
  } else {
    column->settings[kLevelOwnGroupByte] = uint8_t(value);
  }
  if (kind == 0) return;
  if (kind == 1) {
    std::memcpy(column->pegbar, line, sizeof line);
    return;
  }
  SharedPegbarPlace place;
  // A line already present in the new place is kept and takes effect as it stands; the carried
  // line only fills a gap.
  if (!shared_place(column, kind, &place) || shared_pegbar(*place.chain, place.number)) return;
  AttributeRecord* record = attribute_add(place.chain, 16);
  // The column already has its new kind or group when the record cannot be added, and pegbar_get
  // then answers STATUS_NONE.
  if (!record) return;
  record->owner = kind == 2 ? '2' : '1';
  record->tag = '_';
  record->subtag = place.number;
  for (int i = 0; i < 4; ++i) be32_write(attribute_data(record) + 4 * i, uint32_t(int32_t(line[i])));
  SceneRecord* scene = column_scene(column);
  if (!scene) return;
  // The notice names the record that owns the chain: the xsheet for kind 2, the scene for the
  // others.
  if (kind == 2) {
    scene_notify(scene, 2, column->xsheet, '_', place.number);
  } else {
    scene_notify(scene, 1, scene, '_', place.number);
  }
}

void transform_record_copy(const uint8_t* source, uint8_t* destination) {
  // memmove allows source and destination to overlap.
  std::memmove(destination, source, kTransposeBlockSize);
}

// Clears eight bytes whatever the pointer's type, so that much room must be there.
void word_clear(void* pointer) { std::memset(pointer, 0, 8); }

// Fuzzes the cell texts users type into the x-sheet against a small scene (a container with a
// picture, a mover and an item with a sub-item, a sky, a sound with a sub-item, two named level
// groups): a text is read within its bytes and answers a refusal or a cell code; a cell code
// read (but for the effect family's members) is written back as text in the path forms and read
// again as the same cell. The first bytes also make a cell code of any value, which every text
// form writes within its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/fuzz/handler_fuzz.h"

namespace {

struct CellScene {
  SceneRecord* scene = nullptr;
  ExposureColumn* column = nullptr;
  PathContext context{};

  CellScene() {
    static HandlerFuzzFiles memory;
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    if (!xsheet || !xsheet->levels) std::abort();
    scene = xsheet->scene;
    column = xsheet->levels->column;
    make("chars", 'D');
    make("chars/walk", 'P');
    make("sky", 'X');
    make("chars/pan", 'M');
    sub_item(make("tone", 'S'), 4, "hit");
    sub_item(make("chars/prop", 'V'), 9, "half");
    group(3, "Sky");
    group(5, "Back Drop");
    context = path_context_root(scene);
    PathContext root = context;
    path_context_enter(path_context_find(&root, "chars"), &context);
  }

  AttributeRecord* make(const char* path, uint8_t kind) {
    PathContext root = path_context_root(scene);
    AttributeRecord* head = object_create_at_path(path, &root, kind, 0);
    if (!head) std::abort();
    return head;
  }

  static void sub_item(AttributeRecord* head, uint8_t number, const char* name) {
    AttributeRecord* record = attribute_add(&head->next, uint32_t(std::strlen(name)) + 1);
    if (!record) std::abort();
    record->tag = '*';
    record->subtag = number;
    std::memcpy(attribute_data(record), name, std::strlen(name) + 1);
  }

  void group(uint8_t number, const char* name) {
    const uint32_t size = 8 + uint32_t(std::strlen(name)) + 1;
    auto* data = static_cast<uint8_t*>(scene_attribute_add(scene, size, '*', number));
    if (!data) std::abort();
    std::memset(data, 0, 8);
    std::memcpy(data + 8, name, std::strlen(name) + 1);
  }

  // The object or effect a cell shows, a remap-form cell through the column's table.
  uint32_t shown(uint32_t code) const {
    return cell_is_remap(code) ? column_resolve_code(column, code) : code;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CellScene cells;
  if (size >= 4) {
    const uint32_t any = be32_read(data);
    for (int type = kCellTextDisplay; type <= kCellTextTwoLetters; ++type) {
      uint8_t pair[2];
      if (const char* text = cell_text_format(&cells.context, any, type, cells.column->remap, pair)) {
        if (std::strlen(text) > 4096) std::abort();
      }
    }
  }
  // The text in a block of exactly its size, so that a read past its end is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = 0;
  column_remap_compact(cells.column, 0);
  const uint32_t code = cell_text_parse(&cells.context, text.get(), cells.column);
  if (code == 0 || code == kCellNotEffect || code == kCellNotFound) return 0;
  if (code < 256) std::abort();
  // The members of the effect family 0x5F may carry bits their text does not show (a raw member
  // number "!" with "/2", "From" without channels): they are read, not written back.
  if ((code >> 24) == kEffectFamily) return 0;
  // So may a remap-form cell given raw low bits in hexadecimal after "//": they can set bits the
  // text of the cell's kind does not show.
  if (cell_is_remap(code) && std::strstr(text.get(), "//")) return 0;
  for (int type : {kCellTextRooted, kCellTextRelative}) {
    const char* written = cell_text_format(&cells.context, code, type, cells.column->remap, nullptr);
    if (!written) std::abort();
    const std::string again_text = written;
    const uint32_t again = cell_text_parse(&cells.context, again_text.c_str(), cells.column);
    if (cells.shown(again) != cells.shown(code)) std::abort();
    if (cell_is_remap(code) && (again & 0xFFFFFFu) != (code & 0xFFFFFFu)) std::abort();
  }
  return 0;
}

// The level export warning: one heap block holds the two format items and the level's name
// text; the message window owns it and frees it through its completion callback.
#include "paint/level_export_warning.h"

#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "files/message_request.h"

namespace {

constexpr uint32_t kLoseComponentsText = 0x100080;
constexpr uint32_t kLoseLevelText = 0x100082;
constexpr uint32_t kWarningFlags = 0x300000;

struct WarningBlock {
  FormatItem items[2];
  char name[1];  // the name text follows the items
};

}  // namespace

void object_warning_open(const ExportLevelObject* object, int32_t frame_index) {
  if (!object) return message_show(kLoseComponentsText);
  const char* name = object->name ? object->name : "";
  const char* part = object->part_name && *object->part_name ? object->part_name : nullptr;
  const size_t name_length = std::strlen(name), part_length = part ? std::strlen(part) : 0;
  const size_t size = sizeof(FormatItem) * 2 + name_length + 1 + (part ? part_length + 3 : 0);
  auto* block = static_cast<WarningBlock*>(std::malloc(size));
  if (!block) return message_show(kLoseComponentsText);
  MessageRequest* request = message_request_new();
  if (!request) {
    std::free(block);
    return message_show(kLoseComponentsText);
  }
  request->text_id = kLoseLevelText;
  request->flags = kWarningFlags;
  request->data = block;
  request->arguments = block->items;
  request->completion = message_data_free;
  char* text = block->name;
  block->items[0] = format_text(text);
  block->items[1] = format_int(frame_index + 1, true);
  std::memcpy(text, name, name_length);
  char* end = text + name_length;
  if (part) {
    *end++ = '(';
    std::memcpy(end, part, part_length);
    end += part_length;
    *end++ = ')';
  }
  *end = 0;
  if (message_open(request, 0) == STATUS_OK) display_bell();
  else message_window_close(request, 0);
}

// The item properties window: one item with its kind's figures (picture sizes and cache file,
// sound rate, channels and length), or a summary of several items or of a folder's contents,
// with the memory the items take and the size of their picture swap files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/field_aspect_name.h"
#include "files/config_load.h"
#include "files/graphics_options.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/path_buffer.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "sound/sound_markers.h"
#include "windows/level/level_texts.h"
#include "windows/level/scene_properties.h"

namespace {

// Each id fixes which arguments its text receives, so the choice in item_properties_show and the
// lists built in item_properties_arguments have to change together. Only the picture and summary
// texts have a form with cache figures.
constexpr uint32_t kInfoItem = 0x1000a8, kInfoItemPicture = 0x1000aa,
                   kInfoItemPictureCache = 0x1000ac, kInfoItemSound = 0x1000ae,
                   kInfoItems = 0x1000b0, kInfoItemsCache = 0x1000b2;
constexpr uint32_t kItemHeadline = 16525, kItemsHeadline = 16527, kFolderHeadline = 16529;
// Texts are numbered in steps of 2: the four sound categories take 16547, 16549, 16551 and 16553,
// just below kMonoText.
constexpr uint32_t kTypePicture = 16533, kTypeSound = 16535, kTypeMover = 16537,
                   kTypeMorph = 16539, kTypeEmpty = 16541, kTypeFolder = 16543,
                   kTypeUnknown = 16545, kCategoryTexts = 16547, kMonoText = 16555,
                   kStereoText = 16557;
constexpr uint32_t kInfoWindowFlags = 0x180000;
constexpr uint8_t kItemCache = 0x2, kItemFolder = 0x4, kItemStereo = 0x8;
constexpr uint32_t kNameBytes = 500;

// Zeroed on allocation and then owned by the message request through its data pointer. The
// argument list points at the name, path and aspect buffers in here, so the record has to live as
// long as the request uses its arguments.
struct ItemPropertiesRecord {
  // The longest list, a single picture with cache figures, takes 12 entries.
  FormatItem items[16];
  uint8_t kind;
  char name[kNameBytes];
  uint8_t flags;  // cache figures, folder, stereo; the sound category in bits 4-5
  uint8_t memory_unit, cache_unit;
  uint32_t rate, samples, frames;
  uint32_t aspect;
  char cache_path[kPathSize];
  char aspect_text[kAspectNameSize];
  uint32_t width, height, second_width, second_height;
  bool single;
  uint32_t counted, pictures, sounds, movers, morphs, empties, folders;
  uint64_t memory, cache;
};

const char* kind_name(uint8_t kind, bool folder) {
  if (folder) return level_text(kTypeFolder);
  switch (kind) {
    case 'P': return level_text(kTypePicture);
    case 'S': return level_text(kTypeSound);
    case 'M': return level_text(kTypeMover);
    case 'X': return level_text(kTypeMorph);
    case 0: return level_text(kTypeEmpty);
    default: return level_text(kTypeUnknown);
  }
}

// Counts one item (or folder) into the record; a single item's own figures are read too.
void item_count(ItemPropertiesRecord* r, const ObjectSlot* slot, XsheetRecord* xsheet) {
  // Added before the folder test, so a folder's own memory is in the total; its contents are added
  // when the walk reaches them.
  r->memory += item_memory(slot);
  if (object_is_container(slot)) {
    ++r->folders;
    return;
  }
  ++r->counted;
  const AttributeRecord* head = attribute_record(slot->head);
  const uint8_t kind = head ? head->tag : 0;
  // Kind, name and the figures below are overwritten by each item, so they mean something only
  // when exactly one was walked; the counters, memory and cache add up.
  r->kind = kind;
  std::snprintf(r->name, sizeof r->name, "%s", slot->node.name ? slot->node.name : "");
  switch (kind) {
    case 'P': ++r->pictures; break;
    case 'S': ++r->sounds; break;
    case 'M': ++r->movers; break;
    case 'X': ++r->morphs; break;
    case 0: ++r->empties; break;
    default: break;
  }
  const MemHandle chain = slot->head;
  auto* header = static_cast<uint8_t*>(attribute_find(chain, 'H', 0, nullptr));
  const uint32_t length = header ? attribute_header(header)->size : 0;
  if (kind == 'P' || kind == 'X') {
    PictureSizes sizes;
    if (picture_header_sizes(header, length, &sizes)) {
      r->width = sizes.width;
      r->height = sizes.height;
      r->aspect = sizes.aspect;
      // Without a second size the first is repeated, so the cache form of the text has figures to
      // show.
      r->second_width = sizes.second ? sizes.second_width : sizes.width;
      r->second_height = sizes.second ? sizes.second_height : sizes.height;
    }
    r->cache += swap_file_bytes(slot, r->cache_path);
  } else if (kind == 'S') {
    const SoundSizes sound = sound_header_sizes(header, length);
    r->rate = sound.rate;
    r->samples = sound.samples;
    // Old stereo and category bits are cleared first and the other flags kept: category 2 in
    // stereo gives 0x20 | 0x8 = 0x28.
    r->flags = uint8_t((r->flags & ~(kItemStereo | 0x30)) | (sound.stereo ? kItemStereo : 0) |
                       ((sound.category & 3) << 4));
    r->frames = 0;
    sound_sample_to_frame(sound.samples, sound.rate, xsheet, &r->frames, 0);
  }
}

ObjectSlot* next_in_list(ObjectSlot* slot) {
  return slot->node.next ? object_slot_of(slot->node.next) : nullptr;
}

}  // namespace

// Serves two calls: kMessageBuilt fills the argument list from the record, any other code releases
// the record. The data pointer is cleared on release, so a further call returns at once.
void item_properties_arguments(MessageRequest* q, int32_t code) {
  auto* r = static_cast<ItemPropertiesRecord*>(q->data);
  if (!r) return;
  if (code != kMessageBuilt) {
    q->data = nullptr;
    q->arguments = nullptr;
    std::free(r);
    return;
  }
  const bool cache = r->flags & kItemCache;
  // Unit texts also go in steps of 2: unit 2 is text kLwTextBytes + 4.
  const char* memory_unit = level_text(kLwTextBytes + 2 * r->memory_unit);
  const char* cache_unit = level_text(kLwTextBytes + 2 * r->cache_unit);
  FormatItem* it = r->items;
  if (!r->single) {
    *it++ = format_int(int32_t(r->counted));
    *it++ = format_int(int32_t(r->pictures));
    *it++ = format_int(int32_t(r->sounds));
    *it++ = format_int(int32_t(r->movers));
    *it++ = format_int(int32_t(r->morphs));
    *it++ = format_int(int32_t(r->empties));
    *it++ = format_int(int32_t(r->folders));
    *it++ = format_int(int32_t(uint32_t(r->memory)));
    *it++ = format_text(memory_unit, !cache);
    // The last entry of each list is the one made with true, so the memory unit ends the list only
    // when no cache figures follow.
    if (cache) {
      *it++ = format_int(int32_t(uint32_t(r->cache)));
      *it++ = format_text(cache_unit, true);
    }
  } else {
    *it++ = format_text(r->name);
    *it++ = format_text(kind_name(r->kind, false));
    if (r->kind == 'P' || r->kind == 'X') {
      *it++ = format_int(int32_t(r->width));
      *it++ = format_int(int32_t(r->height));
      if (cache) {
        *it++ = format_int(int32_t(r->second_width));
        *it++ = format_int(int32_t(r->second_height));
      }
      *it++ = format_text(field_aspect_name(r->aspect, r->aspect_text, nullptr));
    } else if (r->kind == 'S') {
      *it++ = format_text(level_text(kCategoryTexts + 2 * ((r->flags >> 4) & 3)));
      *it++ = format_int(int32_t(r->rate));
      *it++ = format_text(level_text(r->flags & kItemStereo ? kStereoText : kMonoText));
      *it++ = format_int(int32_t(r->frames));
      *it++ = format_int(int32_t(r->samples));
    }
    *it++ = format_int(int32_t(uint32_t(r->memory)));
    // The cache flag can be set for sounds and other kinds too, but their texts have no cache
    // form, so their lists end at the memory unit.
    const bool picture_cache = cache && (r->kind == 'P' || r->kind == 'X');
    *it++ = format_text(memory_unit, !picture_cache);
    if (picture_cache) {
      *it++ = format_int(int32_t(uint32_t(r->cache)));
      *it++ = format_text(cache_unit);
      *it++ = format_text(r->cache_path, true);
    }
  }
  q->arguments = r->items;
  q->message_text = nullptr;
}

// Covers count items from first along its list, with everything inside their folders; a count of 0
// runs to the end of the list. Without an item or a scene nothing opens.
void item_properties_show(ObjectSlot* first, XsheetRecord* xsheet, WindowRecord* owner,
                          uint32_t count) {
  SceneRecord* scene = xsheet ? xsheet->scene : nullptr;
  if (!first || !scene) return;
  auto* r = static_cast<ItemPropertiesRecord*>(std::calloc(1, sizeof(ItemPropertiesRecord)));
  if (!r) return;
  // One folder alone shows its contents: the walk's top list is then the folder's.
  const bool folder_alone = count == 1 && object_is_container(first);
  ObjectSlot* slot = first;
  if (folder_alone) {
    // The walk starts at the children and never visits the folder itself, so its memory is added
    // here and it stays out of the folder count. An empty folder still gets a summary, with zero
    // counts.
    r->memory += item_memory(first);
    slot = first->children ? object_slot_of(first->children) : nullptr;
    count = 0;
  }
  uint32_t top_done = 0, depth = 0, walked = 0;
  // Depth first, each folder before its contents. With count 2 and a folder A holding a and b,
  // followed by B: A, a, b are counted, the climb back to A makes top_done 1, B follows, and
  // top_done 2 ends the walk.
  while (slot) {
    item_count(r, slot, xsheet);
    ++walked;
    if (object_is_container(slot) && slot->children) {
      ++depth;
      slot = object_slot_of(slot->children);
      continue;
    }
    // On to the next item: up out of finished folders, ending after count top-level items.
    ObjectSlot* next = nullptr;
    for (;;) {
      if (depth == 0) {
        ++top_done;
        // Only items at depth 0 use up the count; those inside folders do not.
        if (count == 0 || top_done < count) next = next_in_list(slot);
        break;
      }
      if ((next = next_in_list(slot))) break;
      // At the end of a folder's list the folder becomes the current slot, and the next pass looks
      // for its sibling one level up. If no container is found, next is still null and the walk
      // ends.
      slot = object_container(slot, scene);
      --depth;
      if (!slot) break;
    }
    slot = next;
  }
  // A folder shown alone keeps the summary form even when it holds just one item.
  r->single = !folder_alone && walked == 1 && r->folders == 0;
  uint32_t cache_sizes[2];
  const bool cache_on = cache_settings(nullptr, cache_sizes, 1, 0) & kCacheOn;
  // Swap files that already take space are shown even with the cache switched off.
  if (cache_on || r->cache) r->flags |= kItemCache;
  if (folder_alone) r->flags |= kItemFolder;
  uint32_t unit = 0;
  // The totals are replaced by figures in a chosen unit, so all adding up must be done before
  // this.
  r->memory = memory_figure(r->memory, &unit);
  r->memory_unit = uint8_t(unit);
  r->cache = memory_figure(r->cache, &unit);
  r->cache_unit = uint8_t(unit);

  MessageRequest* q = message_request_new();
  if (!q) {
    // No request owns the record yet, so it is freed here; once q->data is set, that is the
    // completion's task.
    std::free(r);
    return;
  }
  const bool cache = r->flags & kItemCache;
  if (!r->single) {
    q->text_id = cache ? kInfoItemsCache : kInfoItems;
    q->title_id = folder_alone ? kFolderHeadline : kItemsHeadline;
  } else {
    q->title_id = kItemHeadline;
    q->text_id = (r->kind == 'P' || r->kind == 'X') ? (cache ? kInfoItemPictureCache : kInfoItemPicture)
                 : r->kind == 'S'                  ? kInfoItemSound
                                                   : kInfoItem;
  }
  q->flags = kInfoWindowFlags;
  q->data = r;
  q->completion = item_properties_arguments;
  q->parent = owner;
  // Called directly so that the arguments are in place before the window opens; it needs q->data
  // and the cache flag set.
  item_properties_arguments(q, kMessageBuilt);
  if (message_open(q, 0) != STATUS_OK) message_window_close(q, 0);
}

// The figures of the scene and item properties: memory figures in bytes up to PB and the sizes
// read from the header ('H') attribute of pictures and sounds, read only when the attribute
// holds the bytes asked for. The thumbnail records' sizes and header words are the scene
// store's (scene/thumbnail_record.h).
#pragma once
#include <cstdint>

#include "scene/thumbnail_record.h"

// Units of memory figures.
enum MemoryUnit : uint32_t { kUnitBytes, kUnitKB, kUnitMB, kUnitGB, kUnitTB, kUnitPB };

// The whole number shown for a byte count, rounded half up, and its unit (at most max_unit: the
// cache figure of the scene summary stops at GB).
uint64_t memory_figure(uint64_t bytes, uint32_t* unit, uint32_t max_unit = kUnitPB);

// A picture's 'H' attribute: width, height and field aspect (6 bytes); from a header of more
// than 163 bytes whose byte 6 has bit 6, the second size at 160. False when it is too short.
struct PictureSizes {
  uint32_t width, height, aspect;
  bool second;
  uint32_t second_width, second_height;
};
bool picture_header_sizes(const uint8_t* data, uint32_t length, PictureSizes* out);

// A sound's 'H' attribute: rate and sample count (12 bytes); with 16 bytes the category (byte
// 15) and stereo (byte 14 equal to 1). Without a usable attribute: 22,050 and 0.
struct SoundSizes {
  uint32_t rate, samples;
  uint8_t category;
  bool stereo;
};
SoundSizes sound_header_sizes(const uint8_t* data, uint32_t length);

struct ObjectSlot;
struct SceneRecord;
struct SceneListDialog;
struct XsheetRecord;
struct WindowRecord;
struct MessageRequest;

// Memory estimates of the properties: every record of a chain counts its size plus 15, rounded
// down to 4 bytes.
uint64_t chain_memory(uint32_t chain);
// An item: its name rounded down to 4 bytes, 16, and the records of its chain after the head.
uint64_t item_memory(const ObjectSlot* slot);
// The scene's own records: 3,488 bytes and its chain, 128 per x-sheet, 160 per level, 152 per
// exposure column and 4,040 per block of runs (each with its chain), and the pages of its object
// table (16,424 bytes each).
uint64_t scene_records_memory(const SceneRecord* scene);
// The bytes of the item's picture swap file, 0 when it has none or the file cannot be read; the
// file's path goes into path (kPathSize bytes) when given ("" without a file).
uint64_t swap_file_bytes(const ObjectSlot* slot, char* path);
// The play length in frames of an x-sheet (its format's play interval, else its longest level),
// or without one the scene's longest level.
uint32_t xsheet_play_length(const SceneRecord* scene, XsheetRecord* xsheet);

// The scene list's Properties and "Remake thumbnails": remake 0 shows the properties of the
// dialog's selected scenes (without a selection the current scene and x-sheet), 1 rebuilds their
// thumbnails under the movie database lock.
void scene_properties(SceneListDialog* dialog, int32_t remake);
// Completion callbacks of the two information windows: code 9982 fills the texts that depend on
// the language, any other frees the record.
void scene_properties_arguments(MessageRequest* request, int32_t code);
void item_properties_arguments(MessageRequest* request, int32_t code);
// The properties of count consecutive items from the given one (0: it and every item after it
// in its list); a folder counts with its contents, and one folder alone shows its contents.
void item_properties_show(ObjectSlot* first, XsheetRecord* xsheet, WindowRecord* owner,
                          uint32_t count);

// Level templates as the level templates dialog keeps them: a template record ('+' 1 of the
// movie: name, entry count, 32-byte entries, then the column and level names the entries
// announce) made from a level or from the structure of related levels, applied to a level
// (making the levels a structure needs) after its check, a level disconnected from its template,
// and the template file: "ZEMB", "LVPR", the record's length and the record's data. A loaded record
// is linked at the head of the movie's chain.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct ColumnEntry;
struct MovieRecord;

constexpr uint32_t kTemplateEntrySize = 32;
constexpr uint32_t kTemplateEntryMax = 180;
// The longest record a template file may announce: a name, the count, 180 entries and the
// names they carry fit well within it.
constexpr uint32_t kTemplateRecordMax = 16384;

// Makes a template of the level (by structure: of every level sharing its exposure column and
// of the levels of their groups) under the name, links it at the head of the movie's chain and
// makes each of its levels follow it. 0, or 1000.
Status level_template_create(ColumnEntry* level, const char* name, int32_t by_structure);
// Applies entry k of the record (size bytes of attribute data) to the level, or with -1 every
// entry, the first of kind 0 to the level and each other to a new level after it. 0, 8 when k
// is not below the entry count, 1004 for a malformed record, 1000 without memory.
Status level_template_apply(ColumnEntry* level, const uint8_t* record, size_t size, int32_t entry);
// 0 when the record can be applied with the entry index (-1: every entry); 8 when the index is
// not below the entry count; 1004 when the name, the entries or any announced text runs past the
// record.
Status level_template_check(const uint8_t* data, size_t size, int32_t entry);
// Removes the level's follow record: 0, or 8 when it follows no template.
Status level_template_disconnect(ColumnEntry* level);

// The record is a template's attribute data; 14 without one.
Status level_template_save_request(FileRequest* request, uint8_t* record);
Status level_template_load_request(FileRequest* request, MovieRecord* movie);
void level_template_save(FileRequest* request, int32_t cancelled);
// Calls the caller with 0, 8 (no file), 1008 (not a template file, too long or short), 1000
// (no memory), 14 (reading withheld) or the selector's status.
void level_template_load(FileRequest* request, int32_t status);

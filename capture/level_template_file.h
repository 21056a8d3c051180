// Level templates as the picture window's dialogs keep them: the check a template record
// ('+' 1 of the movie: name, entry count, 32-byte entries, then the column and level names the
// entries announce) passes before it is applied, disconnecting a level from its template, and
// the template file: "ZEMB", "LVPR", the record's length and the record's data. A loaded record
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

// The file requests that the picture window and its dialogs share for data files: a raw block
// of bytes saved or loaded whole, objects saved, model sheets loaded in steps, the locations the
// file selector opens in (the general one and the capture-settings one in the camera state, the
// settings-file one in the file module), the path check of every completion and the user's file
// rights.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct WindowRecord;

constexpr uint32_t kNotFoundText = 0x100008;
constexpr uint32_t kCannotWriteText = 0x10000A;
constexpr uint32_t kCannotLoadText = 0x10000C;
constexpr uint32_t kWriteErrorText = 0x10000E;
constexpr uint32_t kNoMemoryText = 0x100010;

// The raw data block of a save: a host-order word whose low 31 bits count the data bytes after
// it and whose bit 31 picks the settings-file location over the general one.
constexpr uint32_t kRawSettingsLocation = 0x80000000u;
constexpr uint32_t kRawLoadMax = 8187;  // bytes a raw load hands over, after their count

// Where a request opens and what its completion remembers.
enum DataLocation : int32_t {
  kLocationGeneral = 0,
  kLocationSettingsFile = 1,
  kLocationCaptureSettings = 2,
};
void data_location_exchange(FileRequest* request, DataLocation location, int32_t store);
// Copies the capture-settings location between a request and the camera state; storing also
// puts the path on the recent paths of the request's kind.
void vdigi_file_location(FileRequest* request, int32_t store);

// The feature bits the rights file withholds from the user (0 while they are not read).
uint32_t user_feature_bits();
// The request's full path as the platform path (folder and name, or an absolute name alone; at
// most 255 bytes) into path; false when it cannot be built or names no file.
bool data_file_path(const FileRequest* request, char* path);

// Raw data: the block is the caller's heap block (freed by the completion).
Status generic_save_request(FileRequest* request, uint32_t* block, WindowRecord* owner);
void generic_save(FileRequest* request, int32_t cancelled);
// Location kind 0 general, 1 and 4 settings-file, others capture-settings; with 4 nothing is
// read and the caller gets only the chosen path. Otherwise the caller is called with the
// request's result pointing at the shared scratch buffer: a host-order 32-bit count, then that
// many bytes (at most 8,187). The caller's callback and data are the request's when this is
// called.
Status generic_load_request(FileRequest* request, int32_t location_kind);
void generic_load(FileRequest* request, int32_t status);

struct AttributeRecord;

// Objects: the head record (a heap block whose next handle is the object's attribute chain)
// becomes the request's data; the completion saves it through the file-format handlers and
// frees head and chain. 14 without an object.
Status object_save_request(AttributeRecord* object, FileRequest* request);
void object_save(FileRequest* request, int32_t cancelled);
// Model sheets: loads an item of the kind letter through the file-format handlers, in steps
// with its progress shown; when the load ends the caller is called with its status (0, 100 and
// 101 are success; 10 when the user stopped it) and the request's result pointing at the loaded
// item's head record while it runs.
Status object_load_request(FileRequest* request, uint8_t kind_letter);
void modelsheet_load(FileRequest* request, int32_t status);
// Stops the loads running for the request without calling their caller (it is going away).
void object_load_cancel(FileRequest* request);
// The request flags of a model sheet load by kind letter.
uint32_t modelsheet_load_flags(uint8_t kind_letter);

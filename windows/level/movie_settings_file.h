// Movie settings files ("ZEMB" 'MOVS'): one movie's frame rate, field shape, size, picture-finish
// values, option byte, extra gamma correction, user lists and attribute records, carried to
// another movie or station. The Movies dialog saves its current movie with
// movie_settings_save_request and loads a file into it with movie_settings_load_request; the
// load applies the file to the dialog's current movie after the dialog's change guard, with the
// user lists the dialog shows. All numbers in the file are big-endian.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct MovieRecord;
struct MoviesDialog;
struct WindowRecord;

// Flag bits of the file's header word.
constexpr uint32_t kMovieSettingsGamma = 0x01;
constexpr uint32_t kMovieSettingsOwners = 0x02;
constexpr uint32_t kMovieSettingsReaders = 0x04;
constexpr uint32_t kMovieSettingsDisabled = 0x08;
constexpr uint32_t kMovieSettingsRecords = 0x10;

constexpr uint32_t kMovieSettingsHeader = 32;
constexpr uint32_t kMovieSettingsListMax = 160;  // a list text with its terminator stays below
constexpr uint32_t kMovieSettingsReadMax = 8187;  // bytes read at once; records read on after

constexpr uint32_t kTextLoadMovieSettings = 36913, kTextSaveMovieSettings = 36915;

// The values a file carries, as read. The lists are copied in their stored form with leading
// blanks and tabs dropped; list_bits tells which the file holds (kMovieSettingsOwners >> 1 ...).
struct MovieSettingsValues {
  uint32_t flags;
  uint32_t frame_rate;
  uint32_t width, height;
  uint16_t aspect;
  uint8_t sharpness, options, unfocus, noise, interlace;
  uint8_t gamma_count;  // 0 when the file has no gamma block
  uint8_t gamma_flags;
  uint8_t curves[4][10];
  uint8_t list_bits;                        // bit 0 owner, 1 read-only, 2 disabled
  char lists[3][kMovieSettingsListMax];
  MemHandle records;     // the attribute records read, in file order (a chain of their own)
  uint32_t record_count;
};

// Builds the record of the movie into one heap block: a host-order word holding the record's
// length with bit 31 set, then the record. 0, or 1000 without memory.
Status movie_settings_build(const MovieRecord* movie, uint32_t** block);

// Reads a record: bytes/count are its first bytes (at most kMovieSettingsReadMax), the
// descriptor is positioned after them (or -1), and file_size is the file's length. Answers 0;
// 1004 when it is too short, its magic or kind is wrong, or its gamma count is above 5 or 0 with
// the gamma flag. Damaged lists and records end the reading there, as the format wants; the
// values before stay. The caller frees values->records with chain_free.
Status movie_settings_parse(const uint8_t* bytes, uint32_t count, int descriptor,
                            uint64_t file_size, MovieSettingsValues* values);

// Which user lists the loading dialog shows (and so may replace).
constexpr uint32_t kListFieldOwners = 0x1, kListFieldReaders = 0x2, kListFieldDisabled = 0x4;

// Applies parsed values to the movie: gamma, the format, finish values, option byte and the
// lists the dialog shows; the records replace the movie's records of the same tag letter and
// subtag (values->records is taken over once they are; a run that met the database lock held
// by another station keeps them for its run again). With records, the movie's editors are told
// and its contents are written under the database lock. The caller has checked the rights.
void movie_settings_apply(MovieRecord* movie, MovieSettingsValues* values, uint32_t list_fields);

// "Save values": reloads the movie's contents, builds the record and starts the save request
// (title "Save movie parameters to file") over the parent. 0; 1000 without memory (the user is
// told); else the request's answer.
Status movie_settings_save_request(MovieRecord* movie, FileRequest* request, WindowRecord* parent);
// "Load values": starts the load request (title "Load movie parameters from file") whose
// completion is movie_settings_load with the dialog as its data.
Status movie_settings_load_request(FileRequest* request, MoviesDialog* dialog);
// The completion of the load request: opens, reads and checks the chosen file, then applies it
// to the dialog's current movie when the dialog's change guard lets it.
void movie_settings_load(FileRequest* request, int32_t cancelled);

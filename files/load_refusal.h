// Why a reader refused a load: a reader that meets a kind of file it does not read sets the
// transfer's status text to a text naming that kind ("16-bit BMP files are not read."); the
// load operations keep the status text of a load that fails, and the load-failure message
// shows it after the file's name.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/status.h"

// The message of a load that failed with a reason; %s the file, then the reason.
constexpr uint32_t kTextLoadRefused = 0x100140;
// The message of a load that stored what it could read of a damaged file; %s the file.
constexpr uint32_t kTextLoadDamaged = 0x10018E;

// Sets the transfer's status text to the numbered text in the active language (the built-in
// English one without text sets) and answers status.
Status transfer_refuse(FileTransfer* transfer, uint32_t text_id, Status status);

// The load operations: a load starts with no reason kept; a load that ended with status keeps
// the status text its transfer holds (a copy), or none. A success keeps nothing; a success on a
// file the reader found damaged (the transfer's damaged mark) tells the user so, once.
void load_refusal_clear();
void load_refusal_keep(FileTransfer* transfer, Status status);
// The reason kept for the last load that failed, or null.
const char* load_refusal_text();

// The messages of a file that is not there and of one that cannot be read; %s the file.
constexpr uint32_t kTextFileNotFound = 1048584, kTextFileNotReadable = 0x101400;

// Why a file named by its whole path cannot be loaded before any reader has seen it: the text of
// a file that is not there or cannot be read, else 0 (also for a name that is not a whole path,
// which says nothing of where the file should be). path may carry backslash escapes.
uint32_t load_unreadable_text(const char* path);

// The message that the file could not be loaded: that it is not there or cannot be read, else
// with the kept reason when there is one, else the general "Failed to load file ..." text. path
// may carry backslash escapes.
void message_show_load_failed(const char* path);

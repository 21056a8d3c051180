// Items of the x-sheet window's shown scene written to files and read back. Save item writes one
// item through "Item to file", or, for a range of the side list, every item of it under a file
// name made from its name (long or DOS-style names, unique ignoring case) with a text list file
// pairing each file name with the item's name, one file at a time in a background batch. Load
// item reads, in a background batch too, one file into a new item (or into the empty item the
// command was given on), or several files into items of the shown folder: over the selected
// items, over items of the same name or as new items, optionally leaving out a file equal to the
// one before it. Every file is written beside its target and renamed over it only when
// complete, so a failed save leaves the old file whole; the user is told of every failure. One
// item saved over a file that is not its own (the one it was last saved to from the window)
// asks first.
#pragma once
#include <cstdint>

#include "files/file_batch.h"
#include "files/message_request.h"
#include "foundation/file_request.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"

struct AttributeRecord;
struct FileRequest;
struct XsheetWindow;

// Text numbers of the questions, titles and buttons.
constexpr uint32_t kTextAskSaveItems = 2097222, kTextAskLoadItems = 2097220, kTextAskWriteOverFile = 0x2000C6;
constexpr uint32_t kTextItemFromFile = 4199, kTextItemToFile = 4201, kTextSaveItemsToFiles = 4203;
constexpr uint32_t kTextWriteOver = 4271, kTextCreateNew = 4273, kTextLeaveOut = 4269;
constexpr uint32_t kTextLongNames = 16449, kTextDosNames = 16451, kTextDontAskAgain = 16447;
// The remembered-answer slot of the naming question (long or DOS names), shared with the scene
// list's own naming question.
constexpr uint32_t kNamingSlot = 0;
constexpr uint32_t kTextSaveFolders = 1048582, kTextNoWrite = 1048586, kTextWriteFailed = 1048590,
                   kTextNoExtensionMatch = 1048670;
// Answers of the two questions (their buttons' places).
constexpr int32_t kAnswerLongNames = 1, kAnswerDosNames = 2;
constexpr int32_t kAnswerWriteOver = 1, kAnswerCreateNew = 2;

// Modes of item_name_for_load.
constexpr int32_t kLoadNameFree = 0;      // a name no object has
constexpr int32_t kLoadNameNew = 1;       // a name no folder and no item with data has
constexpr int32_t kLoadNameOver = 2;      // the file's name, over an item of that name
constexpr int32_t kLoadNameTarget = 3;    // the name of the given object

// What a window's transfers hold while their questions, selectors and batches run.
struct ItemTransfers;

// The Load item command: `target` is the selected entry's id (0 without one).
void item_load_command(XsheetWindow* window, ObjectId target);
// Fills an item file request for the item's kind: the kind's save formats with the remembered
// format and options; a picture offers its own size (the size word the last save of the same
// picture used), a sound its rate. Answers the kind index (0 pictures, 1 sounds, 2 movers,
// 3 x-sheets, 4 other), -1 when the kind has no formats.
int32_t item_file_request_setup(FileRequest* request, const AttributeRecord* head);
// The Save item command on the items (more than one: the multiple save). One item's selector
// offers the file the item was last saved to from this window, else, and always with
// `by_item_name` (the alternative press), the item's name made a file name with the chosen
// format's extension.
void item_save_command(XsheetWindow* window, const ObjectId* ids, uint32_t count, bool by_item_name);
// Ends what runs (batches cancelled, questions and selectors closed) and forgets it all.
void item_transfers_end(XsheetWindow* window);
// Whether a save or load of the window is under way (its question, selector or batch).
bool item_transfers_busy(XsheetWindow* window);

// The file request of the window's item selectors; none before the first.
FileRequest* item_transfers_request(XsheetWindow* window);

// Completion callbacks.
void items_save_question_answered(MessageRequest* question, int32_t answer);
void items_multi_save_done(FileRequest* request, int32_t result);
int items_save_step(FileBatch* batch, Status status);
void item_save_answered(FileRequest* request, int32_t result);
void objects_multi_load_done(FileRequest* request, int32_t result);
void items_load_question_answered(MessageRequest* question, int32_t answer);
int items_multi_load_done(FileBatch* batch, Status status);

// Makes the item a loaded file goes into, named after the file (after its last '/', ':' or
// '\', without the extension of the format that read it (none: the name as it is), leading
// '_' made '.', escapes decoded) or, in kLoadNameTarget, after the object `id`.
// A taken name gets "_1", "_2", ... as long as the name fits 500 bytes; none fitting refuses.
// Null when no item could be made.
AttributeRecord* item_name_for_load(const FileHandler* format, const char* file_name, ObjectId id,
                                    PathContext* context, uint8_t kind, int32_t mode);

// The side panel's model sheet row: the "Model sheet:" check box, the path input with the items
// the window adds to its menu (the item's name, the path encoded as a rule, the level under the
// exposure-sheet cursor, a file, the recent paths), and the model sheet loaded from a file.
#pragma once
#include <cstdint>

struct FileRequest;
struct MessageRecord;
struct PictureWindow;

// "Model sheet:" (318): the model sheet page shown with the path taken from the name field or
// the item, or the page of the current slot again.
void model_sheet_check(PictureWindow* window);
// The path input (319): a click it passed on or an item of the window's part of its menu.
void model_sheet_path_event(PictureWindow* window, const MessageRecord* message);
// "From file" (320): the file selector for a picture file; the loaded picture becomes the model
// sheet, named "/".
void model_sheet_file_request(PictureWindow* window);
// The load's completion: status 0, 100 and 101 carry the loaded item's head record in the
// request's result.
void model_sheet_load_done(FileRequest* request, int32_t status);
// The path made relative to the name field (or, with the field empty, the current item's full
// path); "/" (a file model sheet) stays.
void model_sheet_name_from_item(PictureWindow* window);

// Whole-picture operations on the picture window's current item: the item's chain rebuilt with
// every picture chunk emptied, resampled, turned, flipped, premultiplied or given a reference
// picture, and stored under the name the window's name field gives, replacing the item of that
// name (recorded for undo first) or creating it; and the copy of the current picture into a new
// item of another size that the Create new picture dialog asks for.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct ObjectSlot;
struct Pegbar;
struct PictureWindowState;

// Sub-operations (the low five bits of the request); flag kOperationOneStep asks for one
// resampling step (the resampler reduces and resamples in one pass either way).
constexpr int32_t kOperationStore = 0, kOperationStoreNext = 1, kOperationEmpty = 2, kOperationDelete = 3,
                  kOperationResolution200 = 4, kOperationResolution20 = 9, kOperationTurnRight = 10,
                  kOperationTurnHalf = 11, kOperationTurnLeft = 12, kOperationFlipAcross = 13,
                  kOperationFlipUpDown = 14, kOperationCopyOver = 15, kOperationCopyUnder = 16,
                  kOperationPremultiply = 17, kOperationUnpremultiply = 18, kOperationInbetween = 19,
                  kOperationNewPicture = 20;
constexpr int32_t kOperationOneStep = 0x20;

// What the Create new picture dialog gives for copying the current picture into a new item.
struct PictureCopyRequest {
  int32_t width, height;
  int32_t fraction;
  bool stretch;           // the whole picture resampled to the new size
  int32_t dx, dy;         // signed offsets of the kept window (without stretch)
  const Pegbar* pegbar;   // with the pegbar option: the dialog's pegbar; none without the option
  const uint8_t* camera;  // the 136-byte camera transform, or none
};

// One request: the sub-operation with its flag, the target layer (-1 none), the name field (500
// bytes, stepped by kOperationStoreNext), the picture the level window holds (not swapped in
// again), for the dialog mode the copy, and in batch mode the saved name (500 bytes, copied
// into the name field before storing and stepped for the next picture afterwards).
struct PictureOperation {
  int32_t sub;
  int32_t target_layer;
  char* name;
  uint32_t held_id;
  const PictureCopyRequest* copy;
  char* saved_name;
};

// What the operation calls outside the capture layer; null fields do nothing.
struct PictureOperationHooks {
  // kOperationNewPicture: the Create new picture dialog makes the picture (take name 1).
  Status (*new_picture_create)(PictureWindowState* state, int32_t take_name);
  // The item selected in the window's item list (0 none): what Delete removes without a
  // current item.
  uint32_t (*list_selected)(PictureWindowState* state);
  // The object in the window's next cell (0 none): what a batch step names the next picture by.
  uint32_t (*next_cell_object)(PictureWindowState* state);
  // The view's store flash: the feedback timer restarted with period 2048 and the view redrawn.
  void (*flash)(PictureWindowState* state);
};
PictureOperationHooks* picture_operation_hooks();
// The window options of the store feedback.
constexpr uint32_t kOptionStoreFlash = 0x200, kOptionStoreBell = 0x400;
// The feedback of a store as the window options ask: the bell and the view's flash.
void picture_store_feedback(PictureWindowState* state);

// Runs the request on the window's current item (without any item the canvas stands in, under
// an empty name); dialog mode 1 copies it as the request's copy says. kOperationDelete removes
// the current item (or the list's selected one) from the scene. After storing, outside batch
// mode, the window rings (window option 0x400) and flashes its view (0x200); the stored item
// becomes the window's last stored id. 0; 8 without a source picture; 14 when the target cannot be made or is a folder (the
// folder is named in a message) or the name is empty; 1000 without memory (nothing changed).
Status picture_item_operation(PictureWindowState* state, int32_t dialog_mode, PictureOperation* operation);

// The object a name names in the window's folder (or the scene's root list), or null for none,
// an empty name or "//".
ObjectSlot* picture_target_find(PictureWindowState* state, const char* name);
// The object a name in the window's folder (or the scene's root list) gives, ready to take a new
// picture chain: an existing picture swapped in (unless it is held_id, which the level window
// holds) and recorded for undo, any other object recorded for undo, then emptied as a picture;
// or a new picture object. Null for an empty name, "//", a folder (*folder set) or a failed
// creation; *was_picture tells whether a picture was replaced.
AttributeRecord* picture_target_prepare(PictureWindowState* state, const char* name, uint32_t held_id, bool* folder,
                                        bool* was_picture);

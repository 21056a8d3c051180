// The camera window's undo steps in the scene's undo journal: a full snapshot of a mover taken
// before an edit and settled into a step that holds only the changed run of words, steps that
// restore a mover's flags, a level's 3D position, transpose and peg line, a pegbar, a picture's
// registration or a whole object chain, and the window's undo that takes back the newest step of
// what the window shows.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/camera_window_state.h"

struct UndoRecord;

// Step codes.
constexpr uint32_t kUndoWholeObject = 1;
constexpr uint32_t kUndoPegbar = 1024, kUndoPegLine = 1025;
constexpr uint32_t kUndo3dSet = 1027, kUndo3dAbsent = 1028;
constexpr uint32_t kUndoTransposeSet = 1029, kUndoTransposeAbsent = 1030;
constexpr uint32_t kUndoRegistration = 1031;
constexpr uint32_t kUndoKeysSnapshot = 1040, kUndoKeysChange = 1041;
constexpr uint32_t kUndoPathSnapshot = 1042, kUndoPathChange = 1043;

// The marker of a snapshot of the camera row's temporary path.
constexpr uint32_t kUndoTempPathMarker = 1026;

// Option bits of mover_undo_snapshot.
constexpr uint32_t kSnapshotRamp = 0x1;      // also the first word of 'M' 64
constexpr uint32_t kSnapshotTempPath = 0x2;  // the camera row's temporary path

// Result bits of mover_undo_replay.
constexpr uint32_t kReplayMover = 0x1, kReplayPegbar = 0x2, kReplay3d = 0x4,
                   kReplayTranspose = 0x8, kReplayRegistration = 0x10, kReplayFailed = 0x80,
                   kReplayObject = 0x100, kReplayKindChanged = 0x200, kReplayMode = 0x400;

void mover_undo_snapshot(CameraWindowState* state, uint32_t options);
void mover_undo_record(CameraWindowState* state);
// previous: {flag word, further-path-data word} read before the change, or none.
void mover_undo_flags(CameraWindowState* state, AttributeRecord* head, const uint32_t* previous,
                      uint32_t marker);
void undo_record_3d_position(CameraWindowState* state, ColumnEntry* level,
                             const uint8_t* previous, uint32_t marker);
void undo_record_transpose(CameraWindowState* state, ColumnEntry* level, const uint8_t* previous,
                           uint32_t marker);
void undo_record_peg_line(CameraWindowState* state, ColumnEntry* level, uint32_t marker);
void undo_record_pegbar(CameraWindowState* state, const uint8_t* previous, ColumnEntry* level,
                        uint32_t kind, uint32_t number, uint32_t marker);
void undo_record_registration(CameraWindowState* state, AttributeRecord* header, ObjectId picture,
                              uint32_t index, uint32_t marker);
// 0, or 1000 when the journal cannot take the step.
Status undo_record_object(CameraWindowState* state, AttributeRecord* head);
uint32_t mover_undo_replay(CameraWindowState* state);
uint32_t undo_apply_3d_position(ColumnEntry* level, const UndoRecord* record);

// The undo key of the camera row's temporary path: the x-sheet's key + 130, allocating the
// x-sheet's key when asked, or 3.
uint32_t temp_path_undo_key(CameraWindowState* state, bool allocate);

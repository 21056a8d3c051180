// The numbered texts of the level window and of the scene and item properties.
#pragma once
#include <cstdint>

constexpr uint32_t kLwTextClose = 1, kLwTextHelp = 3, kLwTextThumbnails = 16433, kLwTextPath = 20487;
constexpr uint32_t kLwTextRecord = 16897, kLwTextPictures = 16899, kLwTextSounds = 16901,
                   kLwTextMovers = 16903, kLwTextSaveScene = 16905, kLwTextSave = 16907,
                   kLwTextSaveAs = 16909, kLwTextItem = 16911, kLwTextShutter = 16913,
                   kLwTextShutterNone = 16915;  // then Flash, Beep, Flash & beep (step 2)
// The units of memory figures: bytes, kB, MB, GB, TB, PB (step 2).
constexpr uint32_t kLwTextBytes = 80;
constexpr uint32_t kLwTextWriteScene = 0x100076, kLwTextMovieModify = 0x10004A;

// The text of a number, empty when there is none.
const char* level_text(uint32_t id);

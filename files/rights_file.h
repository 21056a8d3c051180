// The rights file 'TILT' of the data tree: which features are withheld from which users, who owns
// the installation, a fixed login name for the station, and which per-user and per-host variants
// of the configuration files are looked for. Also the login names, the owner list, the name-list
// matcher of owner and user lists, and the opening of configuration files in search order.
#pragma once
#include <cstdint>

#include "foundation/path_buffer.h"
#include "foundation/status.h"
#include "foundation/tag.h"

// Bits of the rights word: a set bit withholds the feature.
constexpr uint32_t kRightWriteMovie = 0x1;
constexpr uint32_t kRightWriteScene = 0x2;
constexpr uint32_t kRightWriteXsheet = 0x4;
constexpr uint32_t kRightWriteObjects = 0x8;
constexpr uint32_t kRightWriteToFile = 0x10;
constexpr uint32_t kRightReadFromFile = 0x20;
constexpr uint32_t kRightPrint = 0x40;
constexpr uint32_t kRightDigitizePicture = 0x100;
constexpr uint32_t kRightDrawPicture = 0x200;
constexpr uint32_t kRightPaintPicture = 0x400;
constexpr uint32_t kRightEditPalette = 0x800;
constexpr uint32_t kRightDigitizeSound = 0x1000;
constexpr uint32_t kRightEditSound = 0x2000;
constexpr uint32_t kRightEditMovements = 0x10000;
constexpr uint32_t kRightLogging = 0x40000;
constexpr uint32_t kRightEditEffects = 0x100000;
constexpr uint32_t kRightRender = 0x400000;
constexpr uint32_t kRightPlayScene = 0x1000000;
constexpr uint32_t kRightPlaySequence = 0x2000000;
constexpr uint32_t kRightAdministration = 0x4000000;
constexpr uint32_t kRightCompress = 0x8000000;

// The rights word: the first call after init_file reads the file, later calls answer the word
// read. No file withholds nothing (0).
uint32_t read_rights_file();

// Never null: "" while the file module is not started.
const char* login_name();
const char* login_host_name();
const char* owner_names();

// 0 when the name matches the list (null: the owner list), 14 when it does not. On a match the
// group number (words joined by '|' form one group) goes to group_out; an empty list matches and
// leaves it alone.
Status name_list_match(const char* name, const char* list, int32_t* group_out);

// Opens a configuration file read-only in the search order: variant 1, variant 2, plain path.
// The buffer (256 bytes) keeps the path last tried. -1 when none opens.
int config_file_open(char* path, Tag dir_tag, Tag file_tag);
// The paths a configuration file is saved to, chosen so that config_file_open reads back what
// was saved: variant 2 and variant 1 when variant 2 applies, else variant 1 when it applies,
// else the plain path. Answers how many paths were written (0 when the path cannot be built).
int config_save_paths(char paths[2][kPathSize], Tag dir_tag, Tag file_tag);

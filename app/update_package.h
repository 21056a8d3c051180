// Update packages: one file ("mupdate" in the program folder) that carries language files,
// themes, charmaps, data-root files and operator files into the data tree, each record
// protected by a CRC-16 check value. Building a package from the present data tree (-u),
// checking its header and installing it; and the cache folder check of the configuration code.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// The header's version: "Update TAMLO " then two year digits and a month letter.
constexpr char kUpdateMagic[] = "Update TAMLO ";
constexpr char kUpdateVersion[] = "26C";

// 0 this version, 4 another version, 1004 a bad header, 1008 fewer than 16 bytes.
Status check_update_header(int package);
// 0 installed; 1004 a bad header or a record that may not be installed; 1008 a read, write or
// check-value failure or a missing end record. The whole package is checked before any file
// is written, so a refused package leaves the data tree as it was.
Status install_update(int package);
// Writes a package of the language files, themes and charmaps of the data tree to the created
// descriptor: 0, 1000 no memory, 1008 a write failure, 41487 when the language folder does not
// open.
Status build_update(int package, int platform_letter);
// The folder the package takes the language files from, with a final '/' (kPathSize bytes).
Status update_language_folder(char* folder);
// 0 when the folder opens (with the retry flag, also after a leading '~' is expanded), else
// the directory service's status.
Status cache_folder_check(const char* folder, int retry);

// Puts the package operations into the foundation's service hooks.
void update_package_hooks_install();

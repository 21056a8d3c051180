// The language-file check: translators check their language files from the command line. The
// files are parsed apart from the live text sets into one check chain, and a report on standard
// output lists, for every text of a reference set, its key name, the reference text and the text
// of each language file, marking each file that lacks it. Identifiers no key table holds are
// collected with new numbers from 0x80000001 so that the report can still name them.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

constexpr uint32_t kNewKeyCounterStart = 0x80000000u;
constexpr int kLangCheckMaxBlocks = 60;

void lang_check_begin();
// Key chain 0: mode 1 resolves keys with the base set's key chain, mode 0 with the collected
// keys; each file gets the next file number as its set id. Otherwise the given chain is used and
// the mode is the set id. The path names the file in the log when it cannot be read.
void lang_check_file(int descriptor, int mode, MemHandle key_chain, const char* path);
const char* lang_check_text(uint32_t number);
// Mode 1: the reference is the built-in English base set; mode 0: the file under check with
// set id 1 (the first file parsed).
void texts_dump(int mode);
// Releases whatever a check left behind (the names module's end).
void lang_check_release();

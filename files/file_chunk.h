// The file module's settings chunk 'FILE' of the window-layout file: the remembered placements
// of the file selector and dialogs, view sizes and options, the sequence-name template, the
// remembered path, and the remembered answers of the question windows.
#pragma once
#include <cstdint>

// A settings callback: with no chunk it builds the module's chunk in the scratch buffer and
// answers it; with a chunk it takes what the chunk's length holds, rescaled by sx, sy (eighths).
uint8_t* file_chunk(uint8_t* chunk, int32_t sx, int32_t sy);

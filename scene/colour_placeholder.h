// What the movie operations need of the colour module before it exists: rebuilding the view
// colour tables from a gamma record. Until the colour module installs itself this does nothing
// (logged once) and answers 0.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct GammaRecord;
struct MovieRecord;

Status view_colour_tables(GammaRecord* gamma, int32_t mode, MovieRecord* movie);

// The operations that change the movie database: create, delete, clean up, change a movie's
// settings or its gamma curves. Each takes the database lock, reloads the movie list so that it
// works on the newest state, changes it, rewrites the list, releases the lock and tells the
// movie watchers. Also the standard frame sizes, the movie presets and the in-use test.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;
struct GammaRecord;

struct MoviePreset {
  int32_t height, width;
  uint32_t aspect, frame_rate;
};
constexpr uint32_t kMoviePresetCount = 19;
extern const MoviePreset kMoviePresets[kMoviePresetCount];

// The numeric settings of movie_rename.
struct MovieSettings {
  uint32_t frame_rate;
  uint32_t aspect;
  int32_t width;
  int32_t height;
  uint8_t render[4];
  uint8_t version3;
  uint32_t preset;  // 1..18 replaces rate, aspect, width and height; 0 none
};

// choice 2..19: preset (choice - 1); otherwise the template's settings, else the defaults.
Status movie_create(const char* name, const char* password, const MovieRecord* templ, int32_t choice);
Status movie_delete(uint32_t id);
Status movie_cleanup(uint32_t id);
// Null texts keep what the movie has; an empty list removes it. A password is stored only when
// the movie has none; an empty password given together with a name removes the movie's.
Status movie_rename(MovieRecord* movie, const char* name, const char* password, const char* owners,
                    const char* readers, const char* disabled, const MovieSettings& settings);
Status movie_set_gamma(MovieRecord* movie, const GammaRecord* gamma);
// The table of heights when the flag is not 0, else of widths; the count goes to count_out.
const int32_t* standard_frame_sizes(int flag, uint32_t* count_out);
// 14 when a live scene of the movie is held, else 0.
Status movie_in_use(const MovieRecord* movie);

// Changes of a movie's settings and gamma curves that the user starts. Each waits for the
// database lock another station holds in steps from the main loop (scene/locked_change.h) with
// its values kept for the run again, instead of sleeping on the main thread; the movie is found
// again by its id when the change runs.
#pragma once
#include <cstdint>

#include "scene/movie_ops.h"

struct GammaRecord;
struct MovieRecord;
struct WindowRecord;

// Called when a change that waited for the lock is over: made, cancelled or given up.
using MovieChangeOver = void (*)(void* data);

// movie_rename without a name or password: null lists keep the movie's, an empty one removes it.
void movie_settings_change(const MovieRecord* movie, const char* owners, const char* readers,
                           const char* disabled, const MovieSettings& settings, WindowRecord* parent,
                           MovieChangeOver over = nullptr, void* data = nullptr);
// movie_set_gamma of a movie (the flags and curves of the record are taken).
void movie_gamma_change(const MovieRecord* movie, const GammaRecord* gamma, WindowRecord* parent,
                        MovieChangeOver over = nullptr, void* data = nullptr);

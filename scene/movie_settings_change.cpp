// The stepped changes of a movie's settings and gamma curves.
#include "scene/movie_settings_change.h"

#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "image/gamma_record.h"
#include "scene/locked_change.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"

namespace {

struct SettingsChange {
  LockedChange change;
  uint32_t movie_id;
  bool gamma_given;
  GammaRecord gamma;
  MovieSettings settings;
  char* lists[3];  // copies of the lists given, none to keep the movie's
  MovieChangeOver over;
  void* data;
  bool waited;  // the change met the lock and waited for it
};

void change_run(LockedChange* change) {
  auto* c = static_cast<SettingsChange*>(change->data);
  // The movie list may have been read again meanwhile: the record is the one listed now.
  MovieRecord* movie = movie_find(c->movie_id);
  if (!movie) return;
  if (c->gamma_given) {
    movie_set_gamma(movie, &c->gamma);
    return;
  }
  movie_rename(movie, nullptr, nullptr, c->lists[0], c->lists[1], c->lists[2], c->settings);
}

void change_end(LockedChange* change) {
  auto* c = static_cast<SettingsChange*>(change->data);
  if (c->waited && c->over) c->over(c->data);
  for (char* list : c->lists) std::free(list);
  std::free(c);
}

SettingsChange* change_new(const MovieRecord* movie, WindowRecord* parent, MovieChangeOver over, void* data) {
  auto* c = static_cast<SettingsChange*>(std::calloc(1, sizeof(SettingsChange)));
  if (!c) {
    log_error("no memory for the movie's settings");
    return nullptr;
  }
  c->change = {change_run, change_end, c, parent};
  c->movie_id = movie->id;
  c->over = over;
  c->data = data;
  return c;
}

// A change that ran at once has told the movie watchers what it did; one that waited is told
// to its caller, whose fields may show values the movie did not take.
void start(SettingsChange* c) {
  if (locked_change_start(&c->change)) c->waited = true;
}

}  // namespace

void movie_settings_change(const MovieRecord* movie, const char* owners, const char* readers,
                           const char* disabled, const MovieSettings& settings, WindowRecord* parent,
                           MovieChangeOver over, void* data) {
  if (!movie) return;
  SettingsChange* c = change_new(movie, parent, over, data);
  if (!c) return;
  c->settings = settings;
  const char* given[3] = {owners, readers, disabled};
  for (int which = 0; which < 3; ++which) {
    if (given[which] && !(c->lists[which] = strdup(given[which]))) {
      log_error("no memory for the movie's settings");
      change_end(&c->change);
      return;
    }
  }
  start(c);
}

void movie_gamma_change(const MovieRecord* movie, const GammaRecord* gamma, WindowRecord* parent,
                        MovieChangeOver over, void* data) {
  if (!movie || !gamma) return;
  SettingsChange* c = change_new(movie, parent, over, data);
  if (!c) return;
  c->gamma_given = true;
  c->gamma.flags = gamma->flags;
  std::memcpy(c->gamma.curves, gamma->curves, sizeof c->gamma.curves);
  start(c);
}

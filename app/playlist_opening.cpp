// Opening the playlist window from the main window, and its services from the application.
#include "app/playlist_opening.h"

#include <cstring>

#include "app/app_tables.h"
#include "app/main_window.h"
#include "gui/window_list.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"
#include "windows/level/playlist_links.h"
#include "windows/xsheet/xsheet_show_frame.h"

namespace {

// Holds the program's single playlist window and its remembered render settings, and hands the
// player its services as pointers. Installing stores the address of this object, so the preset
// must refill it in place for the player to see the new values.
PlaylistRenderMemory g_render_memory{};

const PlaylistRenderFormats* render_formats() {
  static PlaylistRenderFormats formats{};
  RenderFormats& r = app_tables().render;
  // Without a first name there are no formats to offer, and the caller gets null.
  if (!r.names[0]) return nullptr;
  // Refilled on each call, so a pointer from an earlier call sees the new contents too.
  formats = PlaylistRenderFormats{r.names, r.extensions, r.handlers, r.capabilities, r.options};
  return &formats;
}

}  // namespace

PlaylistWindow& app_playlist_window() {
  static PlaylistWindow window{};
  return window;
}

Status playlist_window_open(MainWindow* main, MovieRecord* movie) {
  PlaylistWindow& w = app_playlist_window();
  if (playlist_window_is_open(&w)) {
    // With jobs present the window keeps its contents, and the movie passed in is ignored.
    if (w.jobs) {
      window_to_front(&w.window);
      return STATUS_OK;
    }
    playlist_window_close(&w, 0);
  }
  return playlist_window_draw(&w, movie, &main->scene_list, 0);
}

void app_playlist_services_install() {
  playlist_links_install();
  PlaylistServices* s = playlist_services();
  s->render_formats = render_formats;
  s->render_memory = &g_render_memory;
  s->movies_dialog_open = main_movies_dialog_open;
  s->xsheets_follow = xsheet_windows_show_frame;
}

void app_playlist_render_memory_preset() {
  const RememberedRequest& kept = app_tables().playlist_render;
  // Resets the fields that are not copied below as well.
  g_render_memory = PlaylistRenderMemory{};
  g_render_memory.flags = kept.flags;
  g_render_memory.option_word = kept.option_word;
  g_render_memory.mode_word = kept.mode_word;
}

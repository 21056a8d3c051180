// The table of services the playlist window reaches above the player.
#include "player/playlist_services.h"

PlaylistServices* playlist_services() {
  static PlaylistServices services{};
  return &services;
}

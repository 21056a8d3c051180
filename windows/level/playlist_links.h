// Puts the scene list dialog, the scene opening and the file selector into the playlist's
// services (player/playlist_services.h).
#pragma once

void playlist_links_install();

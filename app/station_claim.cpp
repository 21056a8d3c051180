// Claiming the station's user number (see station_claim.h).
#include "app/station_claim.h"

#include <cstdio>

#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "scene/station.h"

int station_user_claim() {
  // An existing data tree is completed first, as the modules' start does, so that the lock
  // folder is there.
  char buffer[kPathSize];
  if (!data_tree_missing()) data_tree_create(buffer, 1);
  const int fd = station_user_lock_claim(1);
  if (fd < 0) {
    station_user_set(0, nullptr);
    return -1;
  }
  char line[40];
  std::snprintf(line, sizeof line, "station user number %u", station_user_number());
  log_remark(line);
  return fd;
}

void station_user_release(int descriptor, bool started) {
  if (descriptor < 0) return;
  if (started)
    station_user_lock_release();
  else
    station_user_lock_withdraw();
}

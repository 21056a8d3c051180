// The saved effective user id (-1 when the program did not run with another one).
#include "foundation/privileges.h"

#include <unistd.h>

namespace {
long g_saved_user = -1;
}

Status drop_privileges() {
  uid_t effective = geteuid();
  if (effective == getuid()) {
    g_saved_user = -1;
    return STATUS_OK;
  }
  g_saved_user = long(effective);
  // The saved set-user-id keeps the elevated user, so that it can be taken back.
  if (seteuid(getuid()) != 0) g_saved_user = -1;
  return STATUS_OK;
}

void restore_privileges() {
  if (g_saved_user < 0) return;
  if (seteuid(uid_t(g_saved_user)) == 0) g_saved_user = -1;
}

// The reason kept for the last refused load, the refusal texts readers set, and the message of
// a load that read a damaged file.
#include "files/load_refusal.h"

#include <unistd.h>

#include <cstdio>

#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/path_buffer.h"
#include "foundation/platform_name.h"

namespace {

constexpr uint32_t kReasonBytes = 256;

char g_reason[kReasonBytes];

}  // namespace

Status transfer_refuse(FileTransfer* t, uint32_t text_id, Status status) {
  const char* text = message_text_by_id(text_id);
  // Only the pointer is stored, so the text must stay valid until load_refusal_keep copies it.
  t->status_text = text ? text : message_builtin_text(text_id);
  return status;
}

void load_refusal_clear() { g_reason[0] = 0; }

uint32_t load_unreadable_text(const char* path) {
  char plain[kMoviePathSize];
  // The name is converted first because access needs the plain path without escapes.
  if (!path || path[0] != '/' || text_platform_name(path, plain, sizeof plain) != STATUS_OK) return 0;
  if (access(plain, R_OK) == 0) return 0;
  // F_OK also fails when a folder on the way cannot be searched, so such a file is reported as not
  // found.
  return access(plain, F_OK) != 0 ? kTextFileNotFound : kTextFileNotReadable;
}

void load_refusal_keep(FileTransfer* t, Status status) {
  // The handler's done statuses and STATUS_CONTINUE are no failures, so they clear the reason.
  const bool failed = status != STATUS_OK && status != STATUS_CONTINUE &&
                      status != kHandlerDoneKeep && status != kHandlerDoneOther;
  if (failed && t->status_text && t->status_text[0]) {
    // A text longer than 255 bytes is cut.
    std::snprintf(g_reason, sizeof g_reason, "%s", t->status_text);
  } else {
    g_reason[0] = 0;
  }
  // After STATUS_CONTINUE the damaged mark stays on the transfer for a later call.
  if (!failed && status != STATUS_CONTINUE && t->damaged) {
    t->damaged = false;
    message_show_name(kTextLoadDamaged, t->path);
  }
}

const char* load_refusal_text() { return g_reason[0] ? g_reason : nullptr; }

// Preparing, ending and confirming file requests; the remembered settings-file request.
#include "files/file_requests.h"

#include <cstdlib>
#include <cstring>

#include "files/extension_list.h"
#include "files/file_module.h"
#include "files/file_selector.h"
#include "files/file_selector_option_rules.h"

namespace {
// Takes a file request from its cleared defaults to its answer. While a selector is open, the
// request ends through selector_close, which copies the selection into one heap block, closes the
// window and calls the request's done; without a selector, the path walk is ended and its status
// becomes the answer. file_selector_confirm only sets a flag, which selector_close later turns
// into success or cancellation. The name list is freed as soon as done returns, so a callback must
// copy what it keeps and must not free the request.
void result_free(FileRequest* request) {
  std::free(request->result);
  request->result = nullptr;
}

// One heap block: the null-terminated pointer array, then the names it points to.
char** result_build(const FileSelectorWindow* selector, int32_t* count_out) {
  int32_t count = selector->folder_count + selector->file_count;
  // One extra pointer holds the terminating null. With 8-byte pointers, the names "a" and "bc"
  // take 24 + 2 + 3 = 29 bytes, and a single free releases them all.
  size_t bytes = sizeof(char*) * size_t(count + 1);
  auto name_at = [selector](int32_t i) {
    return i < selector->folder_count ? selector->selected_folders[i]
                                      : selector->selected_files[i - selector->folder_count];
  };
  for (int32_t i = 0; i < count; ++i) bytes += std::strlen(name_at(i)) + 1;
  char** block = static_cast<char**>(std::malloc(bytes));
  if (!block) return nullptr;
  char* text = reinterpret_cast<char*>(block + count + 1);
  for (int32_t i = 0; i < count; ++i) {
    block[i] = text;
    text = std::strcpy(text, name_at(i)) + std::strlen(name_at(i)) + 1;
  }
  block[count] = nullptr;
  *count_out = count;
  return block;
}

void selector_close(FileRequest* request, int32_t keep) {
  FileSelectorWindow* selector = request->selector;
  // A nested request is ended in full, even with keep set, so its callback runs before the outer
  // window is touched.
  if (selector->nested && selector->nested->selector) file_request_close(selector->nested, 0);
  request->suggested_name = nullptr;
  selector->release(selector, 1);
  // With keep set the selector stays attached and done is not called, so the gadgets can be
  // rebuilt.
  if (keep) return;
  request->count = 0;
  FileModuleState* state = file_state();
  if (state && request->extension_lists) {
    // The kind in flag bits 16-17 picks the filter bit: kind 2 gives bit value 4.
    uint8_t bit = uint8_t(1u << ((selector->flags >> kSelectorKindShift) & 3));
    if (selector->flags & kSelectorFilterOn) {
      state->name_filters |= bit;
    } else {
      state->name_filters &= uint8_t(~bit);
    }
  }
  int32_t result = kRequestCancelled;
  if (selector->flags & kSelectorConfirmed) {
    result = STATUS_OK;
    result_free(request);
    int32_t count = 0;
    request->result = result_build(selector, &count);
    // If the block cannot be allocated, done still gets STATUS_OK, with a null result and a count
    // of 0.
    if (request->result) request->count = count;
  }
  // Read now, because the second release frees the window.
  request->list_position = selector->cursor_row;
  selector->release(selector, 0);
  // Detached before the callback, so done does not see a pointer to the freed window.
  request->selector = nullptr;
  request->done(request, result);
  result_free(request);
}
}  // namespace

void file_request_no_reply(FileRequest*, int32_t) {}

Status file_request_init(FileRequest* request) {
  // The fields are overwritten without freeing anything, so the request may be raw memory but must
  // not still own a result.
  request->selector = nullptr;
  request->done = file_request_no_reply;
  request->data = nullptr;
  request->format_names = nullptr;
  request->extension_lists = nullptr;
  request->capabilities = nullptr;
  request->options = nullptr;
  request->flags = 0;
  request->option_word = 0;
  request->kind = 0;
  request->count = 0;
  request->list_position = 0;
  request->size_word = 0;
  request->help_topic = 0;
  request->title = 0;
  request->suggested_name = nullptr;
  request->result = nullptr;
  request->parent = nullptr;
  request->folder[0] = 0;
  request->name[0] = 0;
  request->gamma_mode = 8;
  request->overlay_counter = 0;
  return file_request_path(request, kRequestResetWalk);
}

void file_request_close(FileRequest* request, int32_t keep) {
  if (request->selector) {
    selector_close(request, keep);
    return;
  }
  Status status = file_request_path(request, kRequestEndWalk);
  // STATUS_NONE ends the request without calling done.
  if (status != STATUS_NONE) request->done(request, status);
  result_free(request);
}

void file_request_finish(FileRequest* request) { file_request_close(request, 0); }

void file_selector_confirm(FileRequest* request, FileSelectorWindow* selector) {
  if (!request->name[0]) {
    bool nothing_selected = selector->folder_count == 0 && selector->file_count == 0;
    // An empty name passes only when the request allows several entries and at least one is
    // selected.
    if (!(request->flags & kRequestMultiple) || nothing_selected) {
      selector->name_show(selector, kNameFieldEmpty);
      return;
    }
  } else if (!(request->flags & kRequestNoExtensions) && request->format_names &&
             request->extension_lists && request->chosen_format > 0) {
    const char* list = request->extension_lists[request->chosen_format];
    if (list && !file_name_extension_match(request->name, kPathSize, list, nullptr, 0)) {
      request_extension_add(request, list);
      selector->name_show(selector, 0);
    }
  }
  // Must be set before finishing, or selector_close reports kRequestCancelled.
  selector->flags |= kSelectorConfirmed;
  file_request_finish(request);
}

void file_request_remember(FileRequest* request, int32_t store) {
  FileModuleState* state = file_state();
  if (!state) return;
  if (store) {
    state->settings_list_position = request->list_position;
    recent_paths_add(request);
    std::strcpy(state->settings_path, request->folder);
    std::strcpy(state->settings_name, request->name);
  } else {
    request->list_position = state->settings_list_position;
    std::strcpy(request->folder, state->settings_path);
    std::strcpy(request->name, state->settings_name);
  }
}

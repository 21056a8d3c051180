/*
 * Checks the recent-path lists and the life of a file request, from its defaults to the answer its
 * callback hears, with no window on screen. Tests that need the module state run in a fresh
 * process between init_file and exit_file, and return what failed as text. In the request tests
 * selector_open ties a bare selector record to a request; closing, finishing or confirming it then
 * reaches remember_answer and the record's callbacks, which write to g_answer and g_selector. Both
 * are shared, so selector_open, which resets them, comes before the action being checked.
 */
#include "files/file_requests.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/file_module.h"
#include "files/file_selector.h"
#include "files_test_support.h"
#include "tests/support/fresh_process.h"

namespace {
std::string list_text(const RecentPathList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) text += std::string(list.paths[i]) + ";";
  return text;
}

// Kinds count from 1 and the lists from 0, so kind 1 lands in recent[0]. The folder field has to
// hold the path and its closing zero, as strcpy does not check the size.
void add(int32_t kind, const std::string& path) {
  FileRequest request{};
  request.kind = kind;
  std::strcpy(request.folder, path.c_str());
  recent_paths_add(&request);
}

// What a completion callback saw.
struct Answer {
  int calls = 0;
  int32_t result = -1;
  int32_t count = -1;
  std::vector<std::string> names;
};
Answer g_answer;

// Copies the names during the call, since request->result is null again once the closing call has
// returned. The loop accepts a null list and otherwise stops at the null pointer that ends it.
void remember_answer(FileRequest* request, int32_t result) {
  ++g_answer.calls;
  g_answer.result = result;
  g_answer.count = request->count;
  g_answer.names.clear();
  for (char** name = request->result; name && *name; ++name) g_answer.names.push_back(*name);
}

// A selector record as the selector window keeps it, without the window.
struct TestSelector {
  FileSelectorWindow record{};
  int gadget_releases = 0;
  int closes = 0;
  int32_t name_error = -1;
};
// The record's callbacks are plain function pointers without data of their own, so they find their
// counters here, in the selector opened last.
TestSelector* g_selector = nullptr;

// A full close calls this twice, once with keep set for the gadgets and once with zero for the
// window; a close that keeps the window makes just the first call.
void test_release(FileSelectorWindow*, int32_t keep) {
  if (keep) {
    ++g_selector->gadget_releases;
  } else {
    ++g_selector->closes;
  }
}
void test_name_show(FileSelectorWindow*, int32_t error) { g_selector->name_error = error; }

void selector_open(TestSelector* s, FileRequest* request) {
  g_selector = s;
  s->record.request = request;
  s->record.release = test_release;
  s->record.name_show = test_name_show;
  s->record.cursor_row = 7;
  request->selector = &s->record;
  request->done = remember_answer;
  g_answer = Answer{};
}
}  // namespace

TEST(RecentPaths, UsedPathsClimbNewPathsGoOnTop) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    init_file();
    const RecentPathList& list = file_state()->recent[0];
    for (const char* path : {"/d", "/c", "/b", "/a"}) add(1, path);
    p.expect(list_text(list) == "/a;/b;/c;/d;", "order " + list_text(list));
    add(1, "/d/");  // position 3, with a trailing slash
    p.expect(list_text(list) == "/a;/b;/d/;/c;", "one up " + list_text(list));
    // The first two calls carry /d past /b and /a to the top, and the other four change nothing.
    // The spelling without the slash replaces the stored one.
    for (int i = 0; i < 6; ++i) add(1, "/d");
    p.expect(list_text(list) == "/d;/a;/b;/c;", "top " + list_text(list));
    // Five new paths on top of four make nine, but a list holds eight, so the lowest, /c, falls
    // out. The next new path pushes out /b.
    for (const char* path : {"/5", "/6", "/7", "/8", "/9"}) add(1, path);
    p.expect(list.count == 8 && list_text(list) == "/9;/8;/7;/6;/5;/d;/a;/b;", list_text(list));
    p.expect(std::string(list.display[0]) == "/9", "display form");
    add(1, "/new");
    p.expect(list.count == 8 && list_text(list) == "/new;/9;/8;/7;/6;/5;/d;/a;", "full");
    add(0, "/nowhere");
    add(5, "/nowhere");
    // The longest path kept has 254 bytes: with its closing zero it just fills the one length byte
    // of a chunk, 254 + 1 = 255.
    add(2, std::string(255, 'x'));
    p.expect(file_state()->recent[1].count == 0, "a path of 255 bytes was kept");
    add(2, std::string(254, 'x'));
    p.expect(file_state()->recent[1].count == 1, "a path of 254 bytes was not kept");
    exit_file();
    return p.text;
  });
}

TEST(RecentPaths, ChunksWriteAndReadBack) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    init_file();
    add(1, "/one/a");
    add(1, "/one/b");
    add(3, "/three/a");
    add(4, std::string("/") + std::string(253, 'l'));
    std::string file_path = root + "/chunks";
    int file = open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    // A null chunk means writing to the descriptor, a given chunk means reading it. Writing goes
    // position by position through the lists: the first entries of lists 0, 2 and 3 come before
    // /one/a, the second entry of list 0.
    p.expect(recent_paths_chunk(nullptr, file) == STATUS_OK, "write");
    close(file);
    std::string bytes = text_file_read(file_path);
    // A head is six bytes: four letters, the path's length with its closing zero (7 for /one/b)
    // and the list's index. The explicit size keeps the zero byte, where a plain literal would
    // end.
    p.expect(bytes.compare(0, 6, std::string("RDIR\x07\x00", 6)) == 0, "first chunk head");
    p.expect(bytes.compare(6, 7, std::string("/one/b\0", 7)) == 0, "first chunk path");
    p.expect(bytes.compare(13, 6, std::string("RDIR\x09\x02", 6)) == 0, "list 2 at position 0");
    // The third chunk starts at 13 + 6 + 9 = 28, which puts its length at byte 32 and its list
    // index at 33. Without the cast a signed char would read 255 as -1.
    p.expect(uint8_t(bytes[32]) == 255 && bytes[33] == 3, "a 254-byte path: length byte 255");
    exit_file();
    init_file();
    for (size_t at = 0; at + 6 <= bytes.size();) {
      const uint8_t* chunk = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
      recent_paths_chunk(chunk, -1);
      at += chunk[4] + 6u;
    }
    const FileModuleState* s = file_state();
    p.expect(list_text(s->recent[0]) == "/one/b;/one/a;", "list 1 " + list_text(s->recent[0]));
    p.expect(list_text(s->recent[2]) == "/three/a;", "list 3");
    p.expect(std::strlen(s->recent[3].paths[0]) == 254, "list 4");
    // Chunks for a fifth list, and beyond eight paths, are skipped.
    const uint8_t fifth[] = {'R', 'D', 'I', 'R', 3, 4, '/', 'x', 0};
    recent_paths_chunk(fifth, -1);
    const uint8_t* three = reinterpret_cast<const uint8_t*>(bytes.data()) + 13;
    // One entry is there already, so seven of the ten chunks are taken. Reading appends equal
    // paths, where recent_paths_add would move the stored one up.
    for (int i = 0; i < 10; ++i) recent_paths_chunk(three, -1);
    p.expect(s->recent[2].count == 8, "list 3 not filled to 8");
    int full = open("/dev/full", O_WRONLY);
    p.expect(recent_paths_chunk(nullptr, full) == STATUS_IO, "short write");
    close(full);
    exit_file();
    return p.text;
  });
}

TEST(RecentPaths, DisplayFormKeepsHeadAndTail) {
  char form[60];
  path_display_form("/short/path", form);
  EXPECT_STREQ(form, "/short/path");
  std::string path;
  for (int i = 0; i < 100; ++i) path += char('a' + i % 26);
  path_display_form(path.c_str(), form);
  // 27 bytes of the head, four for the dots with their spaces and 28 of the tail make 59, which
  // fills the buffer together with the closing zero.
  EXPECT_EQ(std::string(form), path.substr(0, 27) + " .. " + path.substr(72));
  EXPECT_EQ(std::strlen(form), 59u);
  // Characters are never cut: a two-byte character across the head's end stays out.
  std::string wide = std::string(26, 'a') + "\xc3\xa9" + std::string(60, 'b') + "\xc3\xa9";
  // The 27th byte is the first half of a two-byte character, so the head stops at 26 and the tail
  // gains the byte given up: 26 + 4 + 27 + 2 = 59.
  path_display_form(wide.c_str(), form);
  EXPECT_EQ(std::string(form), std::string(26, 'a') + " .. " + std::string(27, 'b') + "\xc3\xa9");
  path_display_form("/with\\\\backslash", form);
  EXPECT_STREQ(form, "/with\\backslash");
}

TEST(FileRequests, InitAndRememberedSettingsRequest) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    init_file();
    FileRequest request;
    // A nonzero pattern comes first, so that a checked field which init leaves untouched cannot
    // pass as a default.
    std::memset(&request, 0x5A, sizeof request);
    p.expect(file_request_init(&request) == STATUS_OK, "init");
    p.expect(request.done == file_request_no_reply && request.gamma_mode == 8 &&
                 request.result == nullptr && request.selector == nullptr &&
                 request.folder[0] == 0 && request.name[0] == 0 && request.kind == 0,
             "defaults");
    std::strcpy(request.folder, "/settings/palettes");
    std::strcpy(request.name, "warm.pal");
    request.list_position = 4;
    request.kind = 2;
    // With 1 the settings are stored and the folder joins the recent list of the request's kind;
    // with 0, as below, the stored settings are copied into the request.
    file_request_remember(&request, 1);
    p.expect(file_state()->recent[1].count == 1, "recent path");
    FileRequest other{};
    file_request_remember(&other, 0);
    p.expect(std::string(other.folder) == "/settings/palettes" &&
                 std::string(other.name) == "warm.pal" && other.list_position == 4,
             "copied back");
    // Without a selector nothing was asked: no answer.
    g_answer = Answer{};
    other.done = remember_answer;
    file_request_close(&other, 0);
    p.expect(g_answer.calls == 0, "callback of a request without a selector");
    exit_file();
    return p.text;
  });
}

TEST(FileRequests, ClosingASelectorAnswersOnce) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    init_file();
    const char* const lists[] = {"", "tst", nullptr};
    FileRequest request{};
    request.extension_lists = lists;
    TestSelector cancelled;
    selector_open(&cancelled, &request);
    cancelled.record.flags = kSelectorFilterOn | (1u << kSelectorKindShift);
    const char* files[] = {"a.tst", "b.tst"};
    cancelled.record.selected_files = files;
    cancelled.record.file_count = 2;
    // Cancelling answers 10 with a count of 0 although two files are selected, yet it still saves
    // the cursor row and the filter state: kind 1 uses bit 1 of name_filters, hence 0x2.
    file_request_close(&request, 0);
    p.expect(g_answer.calls == 1 && g_answer.result == 10 && g_answer.count == 0,
             "cancel: " + std::to_string(g_answer.result));
    p.expect(request.selector == nullptr && request.result == nullptr, "cancel cleared");
    p.expect(cancelled.closes == 1 && cancelled.gadget_releases == 1, "window closed once");
    p.expect(request.list_position == 7, "list position");
    p.expect(file_state()->name_filters == 0x2, "filter state of the save kind");

    TestSelector confirmed;
    selector_open(&confirmed, &request);
    const char* folders[] = {"/movies/m1/picture.tst"};
    confirmed.record.selected_folders = folders;
    confirmed.record.folder_count = 1;
    confirmed.record.selected_files = files;
    confirmed.record.file_count = 2;
    confirmed.record.flags = kSelectorConfirmed | (1u << kSelectorKindShift);
    file_request_finish(&request);
    p.expect(g_answer.result == 0 && g_answer.count == 3, "confirm");
    p.expect(g_answer.names == std::vector<std::string>{"/movies/m1/picture.tst", "a.tst",
                                                        "b.tst"},
             "names");
    p.expect(request.result == nullptr, "the name list outlived the callback");
    p.expect(file_state()->name_filters == 0, "filter switched off");

    TestSelector rebuilt;
    selector_open(&rebuilt, &request);
    file_request_close(&request, 1);
    p.expect(g_answer.calls == 0 && request.selector == &rebuilt.record &&
                 rebuilt.gadget_releases == 1 && rebuilt.closes == 0,
             "keep releases the gadgets only");
    exit_file();
    return p.text;
  });
}

TEST(FileRequests, ConfirmingNamesAndNestedRequests) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    init_file();
    const char* const names[] = {"All", "Test", nullptr};
    const char* const lists[] = {"", "tst/test", nullptr};
    FileRequest request{};
    request.format_names = names;
    request.extension_lists = lists;
    request.chosen_format = 1;

    TestSelector empty;
    selector_open(&empty, &request);
    file_selector_confirm(&request, &empty.record);
    p.expect(g_answer.calls == 0 && request.selector == &empty.record, "empty name closed");
    p.expect(empty.name_error == kNameFieldEmpty, "no error mark");
    // With multiple selection and files selected an empty name confirms.
    request.flags = kRequestMultiple;
    const char* files[] = {"a.tst"};
    empty.record.selected_files = files;
    empty.record.file_count = 1;
    file_selector_confirm(&request, &empty.record);
    p.expect(g_answer.calls == 1 && g_answer.result == 0 && g_answer.count == 1, "multiple");

    struct Case {
      const char* name;
      uint64_t flags;
      const char* after;
    };
    const Case cases[] = {
        {"shot", 0, "shot.tst"},
        {"shot.TEST", 0, "shot.TEST"},
        {"shot", kRequestNoExtensions, "shot"},
    };
    // With the list tst/test a bare name gets the first extension, while TEST matches the second
    // regardless of case and stays. Setting the flags also drops kRequestMultiple from above.
    for (const Case& c : cases) {
      TestSelector s;
      selector_open(&s, &request);
      request.flags = c.flags;
      std::strcpy(request.name, c.name);
      file_selector_confirm(&request, &s.record);
      p.expect(g_answer.result == 0 && std::string(request.name) == c.after,
               std::string(c.name) + " -> " + request.name);
    }

    // A nested request (format presets) closes, cancelled, before its selector.
    FileRequest nested{};
    // Both requests answer into the same g_answer, so the expected 2 calls are one for the nested
    // request and one for the outer.
    TestSelector inner, outer;
    selector_open(&inner, &nested);
    selector_open(&outer, &request);
    outer.record.nested = &nested;
    g_answer = Answer{};
    file_request_close(&request, 0);
    p.expect(nested.selector == nullptr && g_answer.calls == 2 && g_answer.result == 10,
             "nested request");
    exit_file();
    return p.text;
  });
}

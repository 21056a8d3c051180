/*
 * Tests the life of the file module and two services close to it. The start builds one shared
 * state, registers the class FILE and loads a default key map; further starts only count up, and
 * the state goes away with the matching last end. The cases run in fresh processes because this
 * state is global, and they gather failures in a Problems object whose text is handed back. Where
 * the module is started, the data tree is set up first.
 */
#include "files/file_module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/file_services_hooks.h"
#include "files_test_support.h"
#include "foundation/class_registry.h"
#include "foundation/key_map.h"
#include "foundation/names_module.h"
#include "gui/task.h"
#include "gui/window_list.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {
size_t occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  // The search resumes one character on, so overlapping occurrences count too: aa is found twice
  // in aaa.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

bool file_class_registered() {
  ClassRecord* record = nullptr;
  return class_handler_find(make_tag("FILE"), make_tag("BASE"), &record) != nullptr;
}
}  // namespace

TEST(FileModule, StartsOnceWithItsDefaults) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    LogCapture log;
    p.expect(file_state() == nullptr, "state before the start");
    p.expect(init_file() == STATUS_OK, "first start");
    FileModuleState* state = file_state();
    // The same pointer shows that the second start kept the state instead of building a new one,
    // so two ends are needed below.
    p.expect(init_file() == STATUS_OK && file_state() == state, "second start");
    // The line break keeps this from also counting the line that reports the end of the start.
    p.expect(occurrences(log.text(), "init_file\n") == 1, "init_file logged: " + log.text());
    p.expect(log.text().find("init_file ended.") != std::string::npos, "end of start logged");
    p.expect(std::string(state->sequence_pattern) == "<F>.<0000>.<X>", "sequence pattern");
    p.expect(state->option_bits_used == 0 && state->default_options == 0, "option bits");
    for (const RecentPathList& list : state->recent) p.expect(list.count == 0, "recent list");
    for (int32_t v : {state->selector.left, state->selector.width, state->selector_split,
                      state->selector_second.height, state->dialog.top, state->view_width,
                      state->settings_width, state->settings_dx, state->extra_height}) {
      p.expect(v == kNotSet, "a placement is set");
    }
    p.expect(state->progress_parent == nullptr && state->sequence_gamma == 8, "parent, gamma");
    p.expect(state->progress_buttons[0] == 20571 && state->progress_buttons[1] == 11 &&
                 state->progress_buttons[2] == 0,
             "progress buttons");
    p.expect(file_class_registered(), "class FILE");
    p.expect(keymap_lookup(KeyInput{15, 0, 0, 0}, 0x800) == action_by_name("play"),
             "default key map");
    exit_file();
    // The first end only balances the second start, so state and class must survive it.
    p.expect(file_state() == state, "gone after one end");
    exit_file();
    p.expect(file_state() == nullptr && !file_class_registered(), "still there");
    exit_file();  // one end too many does nothing
    return p.text;
  });
}

// A foreign record takes the tag and base of the file module's class beforehand, which makes its
// registration fail with STATUS_EXISTS.
TEST(FileModule, AFailedRegistrationUndoesTheStart) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    // The record is registered before init_file has run, so the test starts memory handling itself
    // and ends it last.
    init_mem();
    ClassRecord other = {};
    other.tag = make_tag("FILE");
    other.base = make_tag("BASE");
    other.descriptor = "other";
    class_register(nullptr, &other);
    p.expect(init_file() == STATUS_EXISTS, "registration did not fail");
    // A state left over would make the next init_file look like a second start and skip the
    // registration.
    p.expect(file_state() == nullptr, "state left behind");
    class_unregister(&other);
    p.expect(init_file() == STATUS_OK && file_state() != nullptr, "start after the failure");
    exit_file();
    exit_mem();
    return p.text;
  });
}

TEST(FileModule, NamesModuleStartsTheFileServices) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use("painter\n");
    // The hooks must be in place before init_names, which starts the file module through them;
    // exit_names ends it again.
    file_services_hooks_install();
    p.expect(init_names() == STATUS_OK, "init_names");
    p.expect(file_state() != nullptr, "file module not started");
    p.expect(file_state()->rights == 0x113937, "rights file not read");
    exit_names();
    p.expect(file_state() == nullptr, "file module not ended");
    return p.text;
  });
}

TEST(FileModule, HighestMovieIdOfTheMovieFolders) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    p.expect(init_file() == STATUS_OK, "init_file");
    std::string movies = root + "/movies";
    mkdir(movies.c_str(), 0775);
    // With no movie folder at all the answer is the given id plus 256, one step of the lowest
    // letter: 0x500 gives 0x600.
    p.expect(movie_max_id_scan(0x500) == 0x600, "empty database");
    // "m" and six letters a-p, lowest first: mbaaaaa is 0x100, mcbaaaa 0x1200.
    for (const char* name : {"mbaaaaa", "mcbaaaa", "mzzzzzz", "notamovie", "mbaaaaav"}) {
      mkdir((movies + "/" + name).c_str(), 0775);
    }
    // Read as an id this name would be 0x1300, so the 0x1200 expected next proves that plain files
    // are skipped.
    text_file_write(movies + "/mdbaaaa", "a file, not a movie folder");
    p.expect(movie_max_id_scan(0x100) == 0x1200, "highest above the given id");
    p.expect(movie_max_id_scan(0x1200) == 0x1300, "none above: the given id + 256");
    p.expect(movie_max_id_scan(0x5000) == 0x5100, "given id above all");
    exit_file();
    return p.text;
  });
}

// Both calls answer non-zero, so only the list shows the difference: a notification leaves the
// window alone, while message 0 puts the task's owner into list 2.
TEST(FileModule, PollTaskPutsItsWindowIntoThePolledList) {
  run_in_fresh_process([] {
    Problems p;
    WindowRecord window{};
    window_init(&window);
    TaskRecord task{};
    task_init(&task);
    task.handler = window_poll_task;
    task.owner = &window;
    p.expect(window_poll_task(nullptr, &task, TASK_WINDOW_CLOSED) != 0, "answer");
    p.expect(window_list_head(2) == nullptr, "polled on a notification");
    p.expect(window_poll_task(nullptr, &task, 0) != 0, "a message to dispatch");
    p.expect(window_list_head(2) == &window && window.list_kind == 2, "not polled");
    // The window is a local variable, so it has to leave the list before it goes out of scope.
    window_unlink(&window);
    return p.text;
  });
}

#include "foundation/names_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/key_map.h"
#include "foundation/language_list.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/text_sets.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {
// The names module starts the file services, which complete the data tree below its root: give
// them a root of the test's own rather than the test program's folder.
void private_data_tree() {
  char root[] = "/tmp/tamlo_names_XXXXXX";
  if (mkdtemp(root)) data_root_set(root, 1);
}

bool names_registered() {
  ClassRecord* record = nullptr;
  return class_handler_find(make_tag("NAMS"), make_tag("BASE"), &record) != nullptr ||
         record != nullptr;
}

}  // namespace

TEST(NamesModule, StartsAreCounted) {
  run_in_fresh_process([] {
    Problems problems;
    private_data_tree();
    LogCapture log;
    problems.expect(init_names() == STATUS_OK, "first start");
    problems.expect(init_names() == STATUS_OK, "second start");
    problems.expect(log.text().find("init_names ended.") != std::string::npos, "log");
    problems.expect(names_registered(), "not registered");
    problems.expect(keymap_lookup(KeyInput{15, 0, 0, 0}, 0x800) == action_by_name("play"),
                    "no default key map");
    const TextTableEntry texts[] = {{38, 0, ","}, {0, 0, nullptr}};
    problems.expect(texts_load(text_set_base(), nullptr, texts, 0) == STATUS_OK, "texts");
    exit_names();
    problems.expect(names_registered(), "gone after one end");
    problems.expect(text_set_base()->texts != 0, "texts gone after one end");
    exit_names();
    problems.expect(!names_registered(), "still registered");
    problems.expect(text_set_base()->texts == 0, "texts kept");
    problems.expect(manual_chain_head() == 0, "manual kept");
    exit_names();  // one end too many does nothing
    return problems.text;
  });
}

TEST(NamesModule, FailedRegistrationStopsEverything) {
  run_in_fresh_process([] {
    Problems problems;
    private_data_tree();
    init_mem();
    ClassRecord other = {};
    other.tag = make_tag("NAMS");
    other.base = make_tag("BASE");
    other.descriptor = "other";
    class_register(nullptr, &other);
    problems.expect(init_names() == STATUS_EXISTS, "registration did not fail");
    problems.expect(file_state() == nullptr, "file module left started");
    class_unregister(&other);
    problems.expect(init_names() == STATUS_OK, "start after the failure");
    problems.expect(file_state() != nullptr, "file module not started");
    exit_names();
    problems.expect(file_state() == nullptr, "file module not stopped");
    exit_mem();
    return problems.text;
  });
}

// Between the module's start or end and the next charmap file, names collate by the default
// order: distinct names of one length never compare equal.
TEST(NamesModule, NamesStayDistinctWithoutACharmapFile) {
  run_in_fresh_process([] {
    Problems problems;
    private_data_tree();
    const auto distinct = [&](const char* when) {
      problems.expect(name_compare("blockpicture", "specialmover", 0) == kNameBefore, when);
      problems.expect(name_compare("Take", "take", 0) == kNameEqual, when);
    };
    init_names();
    distinct("after the start");
    exit_names();
    distinct("after the end");
    return problems.text;
  });
}

TEST(NamesModule, RestartForgetsLanguagesAndSeparator) {
  run_in_fresh_process([] {
    Problems problems;
    private_data_tree();
    init_names();
    language_add(make_tag("GERM"));
    const TextTableEntry comma[] = {{38, 0, ","}, {0, 0, nullptr}};
    texts_load(text_set_base(), nullptr, comma, 0);
    problems.expect(decimal_separator() == ',', "separator not read");
    exit_names();
    init_names();
    problems.expect(language_count() == 0, "language list kept");
    const TextTableEntry point[] = {{38, 0, "."}, {0, 0, nullptr}};
    texts_load(text_set_base(), nullptr, point, 0);
    problems.expect(decimal_separator() == '.', "separator not looked up again");
    exit_names();
    return problems.text;
  });
}

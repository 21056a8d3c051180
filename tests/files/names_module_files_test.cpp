// The names module with the file services installed, as the program runs it: its start starts
// the file services (the rights file, the default key map) and its last end ends them.
#include "foundation/names_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "files/file_module.h"
#include "files/file_services_hooks.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "tests/foundation/names_registration.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {
// The file services complete the data tree below its root: give them a root of the test's own
// rather than the test program's folder, and let the names module start them.
void names_with_file_services() {
  char root[] = "/tmp/tamlo_names_XXXXXX";
  if (mkdtemp(root)) data_root_set(root, 1);
  file_services_hooks_install();
}

}  // namespace

TEST(NamesModule, StartsAreCounted) {
  run_in_fresh_process([] {
    Problems problems;
    names_with_file_services();
    LogCapture log;
    problems.expect(init_names() == STATUS_OK, "first start");
    problems.expect(init_names() == STATUS_OK, "second start");
    problems.expect(log.text().find("init_names ended.") != std::string::npos, "log");
    problems.expect(names_class_registered(), "not registered");
    problems.expect(keymap_lookup(KeyInput{15, 0, 0, 0}, 0x800) == action_by_name("play"),
                    "no default key map");
    const TextTableEntry texts[] = {{38, 0, ","}, {0, 0, nullptr}};
    problems.expect(texts_load(text_set_base(), nullptr, texts, 0) == STATUS_OK, "texts");
    exit_names();
    problems.expect(names_class_registered(), "gone after one end");
    problems.expect(text_set_base()->texts != 0, "texts gone after one end");
    exit_names();
    problems.expect(!names_class_registered(), "still registered");
    problems.expect(text_set_base()->texts == 0, "texts kept");
    problems.expect(manual_chain_head() == 0, "manual kept");
    exit_names();  // one end too many does nothing
    return problems.text;
  });
}

TEST(NamesModule, FailedRegistrationStopsEverything) {
  run_in_fresh_process([] {
    Problems problems;
    names_with_file_services();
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

#include "foundation/names_module.h"

#include <gtest/gtest.h>

#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/language_list.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"
#include "tests/foundation/names_registration.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

// The names module starts the file services through the hooks on its first start and ends them
// on its last end, also when its own start fails after theirs.
TEST(NamesModule, StartsAndEndsTheFileServicesOnce) {
  run_in_fresh_process([] {
    Problems problems;
    static int starts = 0, ends = 0;
    service_hooks()->file_services_start = [] {
      ++starts;
      return STATUS_OK;
    };
    service_hooks()->file_services_end = [] { ++ends; };
    problems.expect(init_names() == STATUS_OK && init_names() == STATUS_OK, "start");
    problems.expect(starts == 1, "file services not started once");
    exit_names();
    problems.expect(ends == 0, "file services ended by the first end");
    exit_names();
    problems.expect(ends == 1, "file services not ended by the last end");
    init_mem();
    ClassRecord other = {};
    other.tag = make_tag("NAMS");
    other.base = make_tag("BASE");
    other.descriptor = "other";
    class_register(nullptr, &other);
    problems.expect(init_names() == STATUS_EXISTS, "registration did not fail");
    problems.expect(starts == 2 && ends == 2, "file services left started after the failure");
    class_unregister(&other);
    problems.expect(!names_class_registered(), "registered after the failure");
    exit_mem();
    return problems.text;
  });
}

// A failed start of the file services stops the names module's start; without file services
// installed it starts alone and says so once.
TEST(NamesModule, FileServicesFailureOrAbsence) {
  run_in_fresh_process([] {
    Problems problems;
    service_hooks()->file_services_start = [] { return STATUS_NO_MEMORY; };
    problems.expect(init_names() == STATUS_NO_MEMORY, "failure not passed on");
    problems.expect(!names_class_registered(), "registered without file services");
    *service_hooks() = ServiceHooks{};
    LogCapture log;
    problems.expect(init_names() == STATUS_OK, "no start without file services");
    problems.expect(names_class_registered(), "not registered");
    exit_names();
    problems.expect(init_names() == STATUS_OK, "no second start");
    exit_names();
    const std::string text = log.text();
    const size_t first = text.find("file services: not available");
    problems.expect(first != std::string::npos, "absence not logged");
    problems.expect(text.find("file services: not available", first + 1) == std::string::npos,
                    "absence logged twice");
    return problems.text;
  });
}

// Between the module's start or end and the next charmap file, names collate by the default
// order: distinct names of one length never compare equal.
TEST(NamesModule, NamesStayDistinctWithoutACharmapFile) {
  run_in_fresh_process([] {
    Problems problems;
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

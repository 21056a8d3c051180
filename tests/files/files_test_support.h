// A data tree and home folder of the test's own, and the file module started on them, for
// checks that run in a fresh process.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "tests/files/file_services_hooks.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"

inline std::string temp_folder() {
  char folder[] = "/tmp/tamlo_files_XXXXXX";
  return mkdtemp(folder) ? folder : "";
}

// Makes root/var and an empty home, takes them as data root and HOME, and writes the rights
// file when one is given. Answers the data root.
inline std::string data_tree_use(const char* rights = nullptr) {
  std::string root = temp_folder();
  mkdir((root + "/var").c_str(), 0775);
  mkdir((root + "/home").c_str(), 0775);
  setenv("HOME", (root + "/home").c_str(), 1);
  data_root_set(root.c_str(), 1);
  if (rights) text_file_write(root + "/var/tilt", rights);
  return root;
}

// Whether a module registered the class tag on base (module start and end checks).
inline bool class_registered(const char (&tag)[5], const char (&base)[5]) {
  return class_handler_find(make_tag(tag), make_tag(base), nullptr) != nullptr;
}

// The counted start and end of a module that registers the class module on 'BASE' and the
// handler on 'FHND', after its first start: a second start only counts (no option bit is
// allocated), the inner end keeps both classes, the last end removes them.
inline void expect_counted_module(Problems* p, Status (*init)(), void (*exit)(),
                                  const char (&module)[5], const char (&handler)[5]) {
  const uint32_t defaults = file_state()->default_options;
  p->expect(init() == STATUS_OK, "second start");
  p->expect(file_state()->default_options == defaults, "a second start allocates nothing");
  exit();
  p->expect(class_registered(module, "BASE") && class_registered(handler, "FHND"),
            "inner exit keeps them");
  exit();
  p->expect(!class_registered(module, "BASE") && !class_registered(handler, "FHND"),
            "last exit");
}

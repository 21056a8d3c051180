// Module sibm started on its own in a fresh program: counted start and end, the handlers it
// registers, and the option records with their shared bits and default levels. The modules it
// stands on open the X display, so these run where one is (the x11 label).
#include "formats/sibm_module.h"

#include <gtest/gtest.h>

#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "gui/engine_state.h"
#include "tests/files/files_test_support.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

namespace {

TEST(SibmModule, CountedStartOnItsOwn) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    data_tree_use();
    engine_lists_reset();
    LogCapture log;
    p.expect(init_file() == STATUS_OK, "file module");
    const Status started = init_sibm();
    p.expect(started == STATUS_OK, "first start: " + std::to_string(started) + " " + log.text());
    p.expect(class_registered("SIBM", "BASE"), "module class");
    p.expect(class_registered("WBMP", "FHND") && class_registered("TRGA", "FHND") &&
                 class_registered("TIFF", "FHND"),
             "BMP, Targa and TIFF handlers");
    p.expect(class_registered("AVIA", "FHND") && class_registered("BMPS", "FHND") &&
                 class_registered("TGAS", "FHND") && class_registered("TIFS", "FHND") &&
                 class_registered("DPXS", "FHND") && class_registered("JPGS", "FHND"),
             "AVI and the image sequences");
    expect_counted_module(&p, init_sibm, exit_sibm, "SIBM", "TIFF");
    p.expect(init_sibm() == STATUS_OK, "start again after the end");
    p.expect(class_registered("WBMP", "FHND"), "registered again");
    exit_sibm();
    exit_file();
    return p.text;
  });
}

TEST(SibmModule, OptionRecordsShareTheirBits) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    data_tree_use();
    engine_lists_reset();
    p.expect(init_file() == STATUS_OK, "file module");
    if (init_sibm() != STATUS_OK) return p.text + "start";
    const HandlerOptions* tcrl = sibm_options(make_tag("TCRL"));
    const HandlerOptions* bmps = sibm_options(make_tag("BMPS"));
    const HandlerOptions* tgas = sibm_options(make_tag("TGAS"));
    const HandlerOptions* dpxs = sibm_options(make_tag("DPXS"));
    p.expect(sibm_options(make_tag("TRGA")) == sibm_options(make_tag("TIFF")), "TGA and TIFF");
    p.expect(tgas == sibm_options(make_tag("TIFS")), "TGA and TIF sequences");
    p.expect(bmps->bits[4] == tcrl->bits[4] && tgas->bits[4] == tcrl->bits[4] &&
                 dpxs->bits[4] == tcrl->bits[4],
             "frame clappers shared");
    p.expect(tgas->bits[2] == bmps->bits[2] && dpxs->bits[2] == bmps->bits[2],
             "clappers only shared");
    const uint32_t word = file_state()->default_options;
    p.expect(handler_option_level(0, 4, word, tgas) == 2, "compression defaults to level 2");
    p.expect(handler_option_level(0, 4, word, dpxs) == 3, "pixel depth defaults to level 3");
    p.expect(std::string(tcrl->first_labels[4]) == "Add 1 frame clappers", "clappers label");
    exit_sibm();
    exit_file();
    return p.text;
  });
}

}  // namespace

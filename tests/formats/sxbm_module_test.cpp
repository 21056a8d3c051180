// Module sxbm started on its own in a fresh program: counted start and end, the TVPaint CSV
// handler registered with its own option bits, and the camera module it starts first.
#include "formats/sxbm_module.h"

#include <gtest/gtest.h>

#include "files/file_module.h"
#include "foundation/class_registry.h"
#include "gui/engine_state.h"
#include "tests/files/files_test_support.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

namespace {

TEST(SxbmModule, CountedStartRegistersTheCsvHandler) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    data_tree_use();
    engine_lists_reset();
    LogCapture log;
    p.expect(init_file() == STATUS_OK, "file module");
    const Status started = init_sxbm();
    p.expect(started == STATUS_OK, "first start: " + std::to_string(started) + " " + log.text());
    p.expect(class_registered("SXBM", "BASE"), "module class");
    p.expect(class_registered("CAME", "BASE"), "camera module started first");
    const std::string text = log.text();
    const size_t ended = text.find("init_sxbm ended.");
    p.expect(ended != std::string::npos && text.find("init_sxbm") < ended, "start lines");
    p.expect(class_registered("TVPC", "FHND"), "TVPaint CSV handler");
    const HandlerOptions* o = sxbm_options();
    p.expect(o->bits[0] != kNoOptionBit && o->bits[1] != kNoOptionBit && o->bits[2] != kNoOptionBit,
             "three option bits");
    p.expect(o->bits[0] != o->bits[1] && o->bits[1] != o->bits[2] && o->bits[0] != o->bits[2],
             "each option its own bit");
    p.expect(o->text_ids[0] == 20625 && o->text_ids[1] == 20627 && o->text_ids[2] == 20629 &&
                 o->text_ids[9] == 20675,
             "option texts");
    expect_counted_module(&p, init_sxbm, exit_sxbm, "SXBM", "TVPC");
    p.expect(!class_registered("CAME", "BASE"), "camera module ended with it");
    p.expect(init_sxbm() == STATUS_OK, "start again after the end");
    p.expect(class_registered("TVPC", "FHND"), "registered again");
    exit_sxbm();
    exit_file();
    return p.text;
  });
}

}  // namespace

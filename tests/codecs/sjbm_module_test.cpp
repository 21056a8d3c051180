// Module sjbm: counted start and end, the JPEG and PNG handlers it registers, and the default
// option word it leaves (DPX depth "10 bits", DV "Encode to AVI" on).
#include "codecs/sjbm_module.h"

#include <gtest/gtest.h>

#include "files/file_module.h"
#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/text_tables.h"
#include "tests/files/files_test_support.h"
#include "tests/support/fresh_process.h"

namespace {

TEST(SjbmModule, CountedStartRegistersJpegAndPng) {
  // Class registrations and the file module's state are shared by the whole process, so the test
  // gets a process of its own, where the first start really is the first.
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "file module");
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    p.expect(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0) == STATUS_OK, "texts");
    p.expect(init_sjbm() == STATUS_OK, "first start");
    p.expect(class_registered("SJBM", "BASE"), "module class");
    p.expect(class_registered("JPEG", "FHND") && class_registered("PNGA", "FHND"), "JPEG and PNG");
    p.expect(class_registered("DPXA", "FHND") && class_registered("DVID", "FHND"),
             "DPX and DV registered");
    // Read only after init_sjbm, which leaves its defaults in the file module's state. The DPX and
    // DV checks below both decode this one word, each through its own handler's option table.
    const uint32_t word = file_state()->default_options;
    const HandlerOptions* dpx = sjbm_options(make_tag("DPXA"));
    const HandlerOptions* dv = sjbm_options(make_tag("DVID"));
    p.expect(handler_option_level(0, 4, word, dpx) == 3, "DPX depth 10 bits");
    p.expect(handler_option_flag(0, word, dv) == 1, "DV encodes to AVI");
    p.expect(std::string(dpx->first_labels[13]) == "10 bits", "DPX label");
    p.expect(sjbm_options(make_tag("JPEG"))->text_ids[9] == 20677, "JPEG quality title");
    // One start is still outstanding here. The helper is given only the JPEG class to check, so
    // PNG is checked separately below, once the count has dropped to zero.
    expect_counted_module(&p, init_sjbm, exit_sjbm, "SJBM", "JPEG");
    p.expect(!class_registered("PNGA", "FHND"), "PNG gone at the last exit");
    exit_file();
    // Failures are gathered as text and handed back to the caller.
    return p.text;
  });
}

}  // namespace

// Module scbm: counted start and end, the handlers it registers, the shared option bits of the
// soundtrack exporters, and a t64 file loaded through the generic load once it runs.
#include "formats/scbm_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/file_module.h"
#include "files/stepped_transfer.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "gui/engine_state.h"
#include "scene/attribute_chain.h"
#include "tests/files/files_test_support.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

namespace {

// Runs in a fresh process so that the class registry and the start count begin empty. Problems are
// gathered as text and returned from the lambda, so one failed expectation doesn't hide the later
// ones.
TEST(ScbmModule, CountedStartRegistersItsHandlers) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    data_tree_use();
    engine_lists_reset();
    LogCapture log;
    p.expect(init_file() == STATUS_OK, "file module");
    Status started = init_scbm();
    p.expect(started == STATUS_OK, "first start: " + std::to_string(started) + log.text());
    p.expect(class_registered("SCBM", "BASE"), "module class");
    p.expect(class_registered("BT64", "FHND"), "t64 handler");
    p.expect(class_registered("ILBM", "FHND") && class_registered("8SVX", "FHND"), "IFF handlers");
    // The module is already started once at this point; the helper gets both the start and the end
    // function, and this test makes no exit_scbm call of its own before ending the file module.
    expect_counted_module(&p, init_scbm, exit_scbm, "SCBM", "BT64");
    exit_file();
    return p.text;
  });
}

// Checks that options shared between exporters use the same bit number, so one stored option word
// serves them together. The bit numbers depend on the order of allocation, so reordering the start
// changes what is expected here.
TEST(ScbmModule, SoundtracksShareTheirOptionBits) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    data_tree_use();
    engine_lists_reset();
    p.expect(init_file() == STATUS_OK, "file module");
    p.expect(init_scbm() == STATUS_OK, "start");
    const HandlerOptions* wav = scbm_options(make_tag("WAVT"));
    const HandlerOptions* tkd = scbm_options(make_tag("TKDT"));
    const HandlerOptions* moho = scbm_options(make_tag("MSWT"));
    const HandlerOptions* swf = scbm_options(make_tag("SWFL"));
    // Bits in the order of allocation: slots 0, 1, 2, 5, 7, 6, the rate pair, SWF 0 and 2.
    const uint8_t wav_bits[8] = {0, 1, 2, 255, 255, 3, 5, 4};
    // A value of 255 marks a slot without a bit, here slots 3 and 4. The others count up in
    // allocation order: slot 5 takes bit 3, slot 7 bit 4 and slot 6 bit 5.
    for (int slot = 0; slot < 8; ++slot)
      p.expect(wav->bits[slot] == wav_bits[slot], "WAVT slot " + std::to_string(slot));
    p.expect(wav->more[1] == 6, "rate pair");
    // The rate level needs two bits, 6 and 7, so the next free bit is 8.
    p.expect(swf->bits[0] == 8 && swf->bits[2] == 9, "SWF bits");
    p.expect(tkd->bits[7] == wav->bits[7] && tkd->bits[6] == wav->bits[6], "mono, 8 bits shared");
    p.expect(tkd->bits[5] == 255, "clappers for WAVT only");
    p.expect(moho->bits[0] == wav->bits[0] && moho->bits[7] == 255, "MohoSwitch sound kinds");
    const uint32_t word = file_state()->default_options;
    p.expect(handler_option_level(0, 4, word, wav) == 2, "rate defaults to 44100 Hz");
    p.expect(handler_option_level(0, 4, word, tkd) == 2, "TKD rate the same");
    // Bit 4 is the one WAVT holds for slot 7; reading it through the TKDT record shows that both
    // see the same setting.
    p.expect(handler_option_bit(0, 1u << 4, tkd, 7) != 0, "ticking mono ticks both");
    p.expect(std::string(wav->first_labels[12]) == "44100 Hz", "rate label");
    p.expect(std::string(tkd->first_labels[7]) == "Mono", "copied label");
    exit_scbm();
    exit_file();
    return p.text;
  });
}

TEST(ScbmModule, GenericLoadChoosesT64) {
  run_in_fresh_process([] {
    PrivateXServer server;  // the modules the start brings up open the display
    Problems p;
    std::string root = data_tree_use();
    engine_lists_reset();
    p.expect(init_file() == STATUS_OK, "file module");
    p.expect(init_scbm() == STATUS_OK, "start");
    std::string path = root + "/picture.t64";
    std::vector<uint8_t> bytes = {'P', 'X', 'T', '6', '4', 0, 0, 1, 0, 1, 0, 0,
                                  0xFF, 0, 0x11, 0, 0x22, 0, 0x33, 0};
    // The string is built from a range because the bytes contain zeros, at which a C string would
    // end.
    text_file_write(path, std::string(bytes.begin(), bytes.end()));
    MemHandle chain = 0;
    AttributeRecord* item = attribute_add(&chain, 0);
    int fd = open(path.c_str(), O_RDONLY);
    const FileHandler* chosen = nullptr;
    Status status = load_file_fd(fd, kFileLevelItem | kFilePicture, 0, item, nullptr,
                                 path.c_str(), nullptr, &chosen, nullptr);
    // The test opened the descriptor and closes it itself after the load.
    close(fd);
    p.expect(status == STATUS_OK, "load answered " + std::to_string(status));
    p.expect(chosen && chosen->tag == make_tag("BT64"), "t64 chosen");
    p.expect(item->tag == 'P', "picture item");
    chain_free(&chain, 0);
    // Modules end in the reverse order of their start, after the chain is freed.
    exit_scbm();
    exit_file();
    return p.text;
  });
}

}  // namespace

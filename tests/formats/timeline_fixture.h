// Test support for the timeline writers: the compositor test's scene (one x-sheet of eight
// levels with sound and picture items) exported through a handler's slots into a file, with
// the soundtrack and MohoSwitch option records cleared so that the request flags decide.
#pragma once
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/file_batch.h"
#include "files/file_handler.h"
#include "gui/message_codes.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "formats/scbm_module.h"
#include "sound/sound_markers.h"
#include "tests/support/image_tools.h"

class TimelineTest : public CompositorTest {
 public:
  void SetUp() override {
    CompositorTest::SetUp();
    for (HandlerOptions* o : {&wavt_options, &tkdt_options, &mswt_options}) handler_options_init(o);
    folder = testing::TempDir() + "tamlo_timeline_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name();
    shell("rm -rf '" + folder + "'");
    mkdir(folder.c_str(), 0775);
  }
  void TearDown() override {
    shell("rm -rf '" + folder + "'");
    CompositorTest::TearDown();
  }

  std::string file(const std::string& name) const { return folder + "/" + name; }

  // A save request for the test's x-sheet into an open file.
  FileTransfer request(const FileHandler* handler, int fd, uint32_t flags = 0) {
    FileTransfer t{};
    t.handler = handler;
    t.file = fd;
    t.flags = kFileWrites | kFileXsheet | flags;
    t.object = xsheet;
    t.quality_word = 255;
    t.gamma_mode = kGammaNone;
    return t;
  }

  // Steps the transfer through the handler: create, run while 102, destroy.
  static Status run(FileTransfer* t, int* runs = nullptr) {
    Status status = t->handler->create(t);
    if (status != STATUS_OK) return status;
    int count = 0;
    do {
      status = t->handler->run(t);
      ++count;
      EXPECT_GE(t->progress, 0);
      EXPECT_LE(t->progress, 255);
    } while (status == STATUS_CONTINUE);
    t->handler->destroy(t);
    EXPECT_EQ(t->state, nullptr);
    if (runs) *runs = count;
    return status;
  }

  // Steps the running background transfers as the program's idle polls do, one run call a poll,
  // until none is left; answers the polls it took.
  static int background_finish() {
    MessageRecord idle{};
    idle.code = MSG_IDLE;
    int polls = 0;
    for (; file_batches_running(); ++polls) file_engine_task(&idle);
    return polls;
  }

  // Exports into the named file of the folder with the request the caller adjusts.
  template <class Adjust>
  Status export_to(const FileHandler* handler, const std::string& name, Adjust adjust) {
    const int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    EXPECT_GE(fd, 0);
    FileTransfer t = request(handler, fd);
    adjust(t);
    const Status status = run(&t);
    close(fd);
    return status;
  }

  // A text marker on the sound at a sample position.
  void marker(ObjectId id, uint32_t position, const char* text) {
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    ASSERT_NE(sound_marker_set(head, nullptr, nullptr, position, text, 0), nullptr);
  }

  // Sets the sound's class byte (1 dialogue, 2 music, 3 sound effect).
  void sound_class(ObjectId id, uint8_t kind) {
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    auto* h = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
    h[15] = kind;
  }

  // The aspect fraction of square pixels.
  static uint16_t square(int32_t w, int32_t h) {
    return uint16_t((int64_t(w) * 65537 + h - 1) / (w + h) - 1);
  }

  // A picture item of one colour, w x h, with its stored data; answers its id.
  ObjectId solid(const char* path, int32_t w, int32_t h, uint32_t colour) {
    ObjectId id = picture(path, uint16_t(w), uint16_t(h), square(w, h));
    store_picture_data(id, std::vector<uint32_t>(size_t(w) * h, colour), w, h);
    return id;
  }

  // ffprobe's entries of one stream on one line.
  static std::string probe(const std::string& path, const char* stream, const char* entries) {
    std::string out = command_output(std::string("ffprobe -v error -select_streams ") + stream +
                                     " -count_frames -show_entries " + entries +
                                     " -of default=noprint_wrappers=1 '" + path + "'");
    for (char& c : out) c = c == '\n' ? ' ' : c;
    return out;
  }

  static size_t find(const std::vector<uint8_t>& data, const char* id) {
    for (size_t i = 0; i + 4 <= data.size(); ++i) {
      if (std::memcmp(data.data() + i, id, 4) == 0) return i;
    }
    return std::string::npos;
  }

  // The chunk ids of the movi list in order.
  static std::vector<std::string> movi_ids(const std::vector<uint8_t>& file) {
    std::vector<std::string> ids;
    size_t at = 12;
    while (at + 8 <= file.size()) {
      const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
      const uint32_t size = le32_read(file.data() + at + 4);
      if (id == "LIST" && std::string(file.begin() + long(at) + 8, file.begin() + long(at) + 12) == "movi") {
        size_t p = at + 12;
        const size_t end = at + 8 + size;
        while (p + 8 <= end) {
          ids.emplace_back(file.begin() + long(p), file.begin() + long(p) + 4);
          const uint32_t n = le32_read(file.data() + p + 4);
          p += 8 + n + (n & 1);
        }
        return ids;
      }
      at += 8 + size + (size & 1);
    }
    return ids;
  }

  std::string folder;
};

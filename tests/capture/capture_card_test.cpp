// The capture card through a frame source of the test's own that sends UYVY frames from its own
// thread: the mode table and its names, the delegate's conversion (exact fixtures, and random
// frames beside ffmpeg's uyvy422 to bgra at full range), the hand-over of converted frames to
// grabs on the main thread, turn taking, an input change, and dropped frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_card.h"
#include "capture/card_test_device.h"
#include "foundation/class_registry.h"
#include "foundation/tag.h"
#include "image/image_descriptor.h"
#include "image/preferred_devices.h"
#include "tests/support/log_capture.h"

namespace {

// A frame source: per mode a frame of UYVY bytes, sent again and again from its own thread.
struct TestCardSource {
  CardSource source{};
  std::vector<CardMode> modes;
  std::vector<std::vector<uint8_t>> frames;  // one per mode, rows of width x 2 bytes (+ padding)
  std::vector<int64_t> row_bytes;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<int> delivered{0};
  std::atomic<uint32_t> frame_flags{0};
  const CardMode* mode = nullptr;

  static void start(CardSource* s, const CardMode* mode, CardInputCallback* callback) {
    auto* t = static_cast<TestCardSource*>(s->data);
    t->mode = mode;
    t->running = true;
    const size_t index = size_t(mode - t->modes.data());
    t->thread = std::thread([t, index, callback] {
      while (t->running) {
        CardFrame frame{t->frame_flags.load(), t->modes[index].width, t->modes[index].height,
                        t->frames[index].data(), t->row_bytes[index]};
        callback->frame_arrived(callback, &frame, nullptr);
        ++t->delivered;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  static void stop(CardSource* s) {
    auto* t = static_cast<TestCardSource*>(s->data);
    t->running = false;
    if (t->thread.joinable()) t->thread.join();
  }

  explicit TestCardSource(const char* model) {
    source.model_name = model;
    source.start = start;
    source.stop = stop;
    source.data = this;
  }
  void add(uint32_t id, int32_t w, int32_t h, int64_t duration, int64_t scale, bool progressive,
           uint32_t seed, bool frames_sent = true) {
    modes.push_back(CardMode{id, w, h, true, duration, scale, progressive ? kCardProgressive : 0});
    const int64_t stride = int64_t(w + (w & 1)) * 2 + 8;
    std::vector<uint8_t> bytes(frames_sent ? size_t(stride * h) : 0);
    std::mt19937 random(seed);
    for (uint8_t& b : bytes) b = uint8_t(random());
    frames.push_back(std::move(bytes));
    row_bytes.push_back(stride);
  }
  void publish() {
    source.modes = modes.data();
    source.mode_count = int32_t(modes.size());
  }
};

// The pixel the conversion makes of one Y with its pair's U and V.
uint32_t expected_pixel(uint8_t y, uint8_t u, uint8_t v) {
  auto clamp = [](int64_t x) { return uint32_t(x < 0 ? 0 : x > 255 ? 255 : x); };
  const int64_t r = ((int64_t(v) - 128) * 1435) >> 10;
  const int64_t g = ((int64_t(v) - 128) * 731 + (int64_t(u) - 128) * 352) >> 10;
  const int64_t b = ((int64_t(u) - 128) * 1814) >> 10;
  return clamp(y + b) | clamp(y - g) << 8 | clamp(y + r) << 16 | uint32_t(y) << 24;
}

class CaptureCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_init(), STATUS_OK);
    preferred_capture_device(nullptr, 1);
    vdigi_default_clear();
  }
  void TearDown() override {
    for (VdigiClient& c : clients)
      if (c.slot) c.message(&c, kVdigiDetach);
    capture_card_remove();
    decklink_close();
    card_source_register(nullptr);
    vdigi_default_clear();
    registry_exit();
  }
  // Grabs until the answer is not 102 (at most a few seconds).
  Status grab_until_served(VdigiClient& c, int* waits = nullptr) {
    for (int i = 0; i < 4000; ++i) {
      Status s = c.message(&c, kVdigiGrab);
      if (s != STATUS_CONTINUE) return s;
      if (waits) ++*waits;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return STATUS_CONTINUE;
  }
  // A client of the card that asks for colour frames of the size.
  static bool colour_client_init(VdigiClient& c, int32_t width, int32_t height) {
    if (!vdigi_client_init(&c, nullptr)) return false;
    c.flags |= kVdigiColour;
    c.pixel_aspect = 127;
    c.frame_sizes[0] = FbSize{width, height};
    return true;
  }
  VdigiClient clients[2]{};
};

TEST_F(CaptureCardTest, NoCardOrOnlyStandardDefinitionModesOfferNothing) {
  {
    LogCapture log;
    probe_decklink();
    EXPECT_NE(log.text().find("DeckLink: no driver or no card"), std::string::npos);
    EXPECT_FALSE(capture_card()->device.flags & kCardRegistered);
  }
  TestCardSource sd("SD Card");
  sd.add(1, 720, 576, 1000, 25000, false, 1);
  sd.add(2, 800, 600, 1000, 25000, true, 2);
  sd.publish();
  card_source_register(&sd.source);
  LogCapture log;
  probe_decklink();
  EXPECT_NE(log.text().find("DeckLink: no driver or no card"), std::string::npos);
  EXPECT_FALSE(capture_card()->device.flags & kCardRegistered);
  EXPECT_EQ(vdigi_default(), nullptr);
}

TEST_F(CaptureCardTest, TheFirstFifteenWideModesBecomeInputsNamedByHeightKindAndRate) {
  TestCardSource card(nullptr);
  card.add(1, 1920, 1080, 1000, 25000, false, 1, false);  // 1080i50: the field rate
  card.add(2, 1920, 1080, 1000, 25000, true, 2, false);   // 1080p25
  card.add(3, 720, 486, 1001, 30000, false, 3, false);    // standard definition: left out
  card.add(4, 1280, 720, 1001, 60000, true, 4, false);    // 720p59.94...
  card.add(5, 1280, 720, 1000, 50000, true, 5, false);
  card.modes.back().rate_known = false;  // a mode whose rate cannot be read: its height alone
  for (uint32_t i = 0; i < 16; ++i) card.add(10 + i, 1280, 720, 1000, 50000, true, 5, false);
  card.publish();
  card_source_register(&card.source);
  LogCapture log;
  probe_decklink();
  CaptureCard* c = capture_card();
  ASSERT_TRUE(c->device.flags & kCardRegistered);
  EXPECT_EQ(c->mode_count, 15);
  EXPECT_STREQ(c->modes[0].name, "1080i50");
  EXPECT_STREQ(c->modes[1].name, "1080p25");
  EXPECT_EQ(std::string(c->modes[2].name).substr(0, 7), "720p59.");
  EXPECT_STREQ(c->modes[3].name, "720");
  EXPECT_STREQ(c->modes[4].name, "720p50");
  EXPECT_EQ(c->modes[14].id, 20u) << "20 wide modes: the first 15";
  EXPECT_EQ(c->names[15], nullptr);
  EXPECT_STREQ(c->names[0], "1080i50");
  EXPECT_STREQ(c->class_name, "DeckLink: BMD <Unknown>") << "a card without a model name";
  EXPECT_EQ(c->highest_input, 14);
  EXPECT_EQ(c->device.frame_size.width, 1920);
  EXPECT_EQ(c->device.frame_size.height, 1080);
  EXPECT_EQ(c->frame_buffer_size, 4 * 1920 * 1080);
  EXPECT_NE(log.text().find("DeckLink capture driver found:"), std::string::npos);
  ASSERT_NE(vdigi_default(), nullptr);
  EXPECT_EQ(vdigi_default()->tag, make_tag("DLNK"));
  VdigiClient& client = clients[0];
  ASSERT_EQ(vdigi_client_init(&client, nullptr), vdigi_default());
  EXPECT_EQ(client.highest_input, 14);
  EXPECT_EQ(client.input_names, c->names);
}

TEST_F(CaptureCardTest, ConversionFixturesAreExact) {
  // Three pixels: the third, of an odd width, from Y0 of its pair alone.
  const uint8_t rows[2][8] = {{128, 235, 128, 235, 128, 16, 255, 99}, {0, 0, 0, 0, 0, 0, 0, 0}};
  uint32_t out[3] = {};
  decklink_convert(rows[0], 8, 3, 1, out);
  EXPECT_EQ(out[0], 0xEBEBEBEBu);
  EXPECT_EQ(out[1], 0xEBEBEBEBu);
  // Y 16, U 128, V 255: red clamp(16 + 177) = 193, green clamp(16 - (92837 >> 10)) = 0, blue 16.
  EXPECT_EQ(out[2], 0x10C10010u);
}

// Every width, so that rows end in each of the conversion's vector blocks, its pairs one by one
// and an odd last pixel: every pixel has the bits of the formulas, padding rows left alone.
TEST_F(CaptureCardTest, EveryWidthGivesTheFormulasBitsInEveryPixel) {
  std::mt19937 random(5);
  for (int32_t w : {1, 2, 3, 7, 8, 9, 16, 17, 27, 33, 96, 1921}) {
    SCOPED_TRACE("width " + std::to_string(w));
    const int32_t h = 3;
    const int64_t stride = int64_t(w + 1) / 2 * 4 + 12;
    std::vector<uint8_t> yuv(size_t(stride * h));
    for (uint8_t& b : yuv) b = uint8_t(random());
    std::vector<uint32_t> ours(size_t(w * h) + 1, 0xDEADBEEFu);
    decklink_convert(yuv.data(), stride, w, h, ours.data());
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* pair = &yuv[size_t(y * stride + (x / 2) * 4)];
        const uint8_t luma = x % 2 == 0 ? pair[1] : pair[3];
        ASSERT_EQ(ours[size_t(y * w + x)], expected_pixel(luma, pair[0], pair[2])) << x << "," << y;
      }
    EXPECT_EQ(ours.back(), 0xDEADBEEFu) << "nothing written past the frame";
  }
}

TEST_F(CaptureCardTest, RandomFramesStayWithinTwoOfFfmpeg) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const int32_t w = 96, h = 24;
  std::vector<uint8_t> yuv(size_t(w * h * 2));
  std::mt19937 random(71);
  for (uint8_t& b : yuv) b = uint8_t(random());
  char folder[] = "/tmp/tamlo_uyvy_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string in = std::string(folder) + "/in.yuv", out = std::string(folder) + "/out.raw";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(yuv.data()),
                                            std::streamsize(yuv.size()));
  const std::string command =
      "ffmpeg -v error -y -f rawvideo -pix_fmt uyvy422 -s " + std::to_string(w) + "x" +
      std::to_string(h) + " -i " + in +
      " -vf scale=in_range=full:out_range=full:in_color_matrix=bt601:"
      "flags=neighbor+accurate_rnd+full_chroma_int -pix_fmt bgra -f rawvideo " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(out, std::ios::binary);
  std::vector<uint8_t> bgra((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bgra.size(), size_t(w * h * 4));
  std::vector<uint32_t> ours(size_t(w * h));
  decklink_convert(yuv.data(), w * 2, w, h, ours.data());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(int((ours[i] >> (8 * k)) & 0xFF) - int(bgra[4 * i + k])));
  EXPECT_LE(worst, 2);
  std::system((std::string("rm -rf ") + folder).c_str());
}

TEST_F(CaptureCardTest, GrabsTakeConvertedFramesFromTheDriversThreadInTurn) {
  TestCardSource card("Intensity Pro");
  card.add(1, 1280, 720, 1000, 50000, true, 11);
  card.add(2, 1920, 1080, 1000, 25000, false, 12);
  card.publish();
  card_source_register(&card.source);
  probe_decklink();
  EXPECT_STREQ(capture_card()->class_name, "DeckLink: BMD Intensity Pro");
  EXPECT_STREQ(capture_card()->display_name, "DeckLink: BMD Intensity Pro");
  VdigiClient& c = clients[0];
  ASSERT_TRUE(colour_client_init(c, 1280, 720));
  // The first frame: the client's frame size (the largest mode) follows the running mode first.
  EXPECT_EQ(grab_until_served(c), STATUS_OK);
  EXPECT_TRUE(capture_card()->device.flags & kCardStreaming);
  EXPECT_EQ(c.frame_sizes[1].width, 1280);
  EXPECT_EQ(c.head.width, 1280);
  EXPECT_EQ(c.head.height, 720);
  EXPECT_EQ(c.format, kVdigiFormatColour);
  const std::vector<uint8_t>& f = card.frames[0];
  for (int32_t y : {0, 359, 719})
    for (int32_t x : {0, 1, 640, 1279}) {
      const uint8_t* pair = f.data() + y * card.row_bytes[0] + (x / 2) * 4;
      const uint32_t want = expected_pixel(pair[1 + 2 * (x & 1)], pair[0], pair[2]);
      ASSERT_EQ(c.head.pixels[y * 1280 + x], want | 0xFF000000u) << x << "," << y;
    }
  // One client: of the grabs made while a frame waits, every second one is its turn to wait,
  // and the frame stays for the next.
  for (int i = 0; i < 4000 && capture_card()->handshake.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_EQ(capture_card()->handshake.load(), 0xFF);
  EXPECT_EQ(c.message(&c, kVdigiGrab), STATUS_CONTINUE);
  EXPECT_EQ(capture_card()->handshake.load(), 0xFF);
  EXPECT_EQ(c.message(&c, kVdigiGrab), STATUS_OK);
  EXPECT_EQ(capture_card()->handshake.load(), 0);
  // Grey output carries the card's own luma.
  c.flags &= ~kVdigiColour;
  int waits = 0;
  ASSERT_EQ(grab_until_served(c, &waits), STATUS_OK);
  EXPECT_EQ(c.format, kVdigiFormatGrey);
  EXPECT_EQ(c.head.pixels[0] & 0xFFFF, uint32_t(f[1]) << 8 | f[1]);
  // Frames without an input source are dropped.
  card.frame_flags = kCardNoInputSource;
  // Once two more frames were delivered, the one the driver's thread was converting under the
  // old flags has been handed over; take it if it waits.
  const int sent = card.delivered.load();
  for (int i = 0; i < 4000 && card.delivered.load() < sent + 2; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  for (int i = 0; i < 4 && capture_card()->handshake.load() != 0; ++i) c.message(&c, kVdigiGrab);
  ASSERT_EQ(capture_card()->handshake.load(), 0);
  bool any = false;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    any |= c.message(&c, kVdigiGrab) == STATUS_OK;
  }
  EXPECT_FALSE(any);
  card.frame_flags = 0;
  // Another input: the streams restart in that mode and the client's frame size follows.
  c.input = 1;
  c.frame_sizes[0] = FbSize{1920, 1080};
  c.flags |= kVdigiRecompute | kVdigiColour;
  ASSERT_EQ(grab_until_served(c), STATUS_OK);
  EXPECT_EQ(capture_card()->running_width, 1920);
  EXPECT_EQ(c.frame_sizes[1].height, 1080);
  EXPECT_EQ(c.head.width, 1920);
  EXPECT_EQ(c.head.height, 1080);
  // The last detach stops the streams.
  c.message(&c, kVdigiDetach);
  EXPECT_FALSE(capture_card()->device.flags & kCardStreaming);
  EXPECT_FALSE(card.running);
}

TEST_F(CaptureCardTest, TheDelegateCountsItsReferencesAndDeletesItselfAtZero) {
  CaptureDelegate* d = capture_delegate_new();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->refs, 0u);
  EXPECT_EQ(d->callback.add_ref(&d->callback), 1u);
  EXPECT_EQ(d->callback.add_ref(&d->callback), 2u);
  void* out = nullptr;
  EXPECT_EQ(d->query_interface(d, nullptr, &out), Status(0x80000004u));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(d->callback.format_changed(&d->callback), STATUS_OK);
  EXPECT_EQ(d->callback.release(&d->callback), 1u);
  EXPECT_EQ(d->callback.release(&d->callback), 0u);  // deleted: the sanitizer sees no leak
}

// Without a driver the layer offers no card, unless the environment asks for its test device:
// then one card named as a test device, whose frames move from one grab to a later one.
TEST_F(CaptureCardTest, TheTestDeviceIsOfferedOnlyWhenAskedForAndSendsAMovingPattern) {
  for (const char* value : {"", "0"}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(setenv(kCardTestDeviceVariable, value, 1), 0);
    int32_t position = 0;
    EXPECT_EQ(card_next(&position), nullptr) << "no card unless asked for";
  }
  ASSERT_EQ(setenv(kCardTestDeviceVariable, "1", 1), 0);
  probe_decklink();
  ASSERT_EQ(unsetenv(kCardTestDeviceVariable), 0);
  ASSERT_TRUE(capture_card()->device.flags & kCardRegistered);
  EXPECT_STREQ(capture_card()->display_name, "DeckLink: BMD Test pattern (test device)");
  EXPECT_STREQ(capture_card()->names[0], "720p25");
  VdigiClient& c = clients[0];
  ASSERT_TRUE(colour_client_init(c, 1280, 720));
  ASSERT_EQ(grab_until_served(c), STATUS_OK);
  ASSERT_EQ(c.head.width, 1280);
  ASSERT_EQ(c.head.height, 720);
  const std::vector<uint32_t> first(c.head.pixels, c.head.pixels + 1280 * 720);
  std::set<uint32_t> colours(first.begin(), first.end());
  EXPECT_GE(colours.size(), 8u) << "the bars and the square";
  bool moved = false;
  for (int i = 0; i < 20 && !moved; ++i) {
    ASSERT_EQ(grab_until_served(c), STATUS_OK);
    moved = !std::equal(first.begin(), first.end(), c.head.pixels);
  }
  EXPECT_TRUE(moved) << "a later frame differs";
}

}  // namespace

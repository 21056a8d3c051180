// Animated GIFs written from an x-sheet through the frame compositor: one image per picture
// change with its delay, the loop extension and comment, one pass with local tables or two
// passes with one global table and unchanged pixels made transparent, and transparency kept;
// checked frame by frame in Pillow and ffmpeg and by gifsicle --info and giftext.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include <fcntl.h>
#include <unistd.h>

#include "formats/gif_animation.h"
#include "formats/gif_handler.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "tests/support/gif_delays.h"
#include "tests/support/image_tools.h"

namespace {

// Each test builds the same small scene through the fixture, writes it with one set of request
// flags by driving the GIF handler's create, write and destroy calls directly, and then has
// independent readers take the file apart. The pixels handed to the scene are also kept in frames,
// so decoded images are compared with the source words and not with the handler's own output. The
// scene must be built before saving, since save takes the x-sheet from the fixture. Checks that
// need an outside tool run only where it is installed.
constexpr int32_t W = 16, H = 12;

class GifAnimation : public CompositorTest {
 protected:
  // The files go first, then the base fixture takes down the scene.
  void TearDown() override {
    for (const std::string& p : paths_) std::remove(p.c_str());
    CompositorTest::TearDown();
  }
  void picture_data(ObjectId id, std::vector<uint32_t> raw) { store_picture_data(id, std::move(raw), W, H); }
  // Three pictures held 3, 2 and 1 frames in the first level.
  void three_pictures(bool holes) {
    format(W, H, 37449, 6400);
    const char* names[3] = {"one", "twotwo", "threethree"};
    std::vector<ExposureRun> runs;
    const uint32_t holds[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k) {
      std::vector<uint32_t> px(size_t(W) * H);
      // For i = 20 the column is 4 and the row 1, so the sum is 7, v is 42 and the pixel of
      // picture 0 is red 42, green 213, blue 0. Sums run from 0 to 48, so the remainder takes all
      // 40 values and v ends at 234. Blue is 0, 80 or 160 by picture, so no colour is shared and
      // the three need 120 entries.
      for (int32_t i = 0; i < W * H; ++i) {
        // 40 colours a picture, so that one table of 255 holds all three exactly.
        const uint32_t v = uint32_t((i % W) + (i / W) * 3) % 40 * 6;
        px[size_t(i)] = 0xFF000000u | v << 16 | uint32_t(255 - v) << 8 | uint32_t(k * 80);
        // The holes sit at different pixels in each picture: 0, 5, 10 in the first, 1, 6, 11 in
        // the second. A hole therefore lies where the picture before was opaque, and a colour left
        // standing from it would show.
        if (holes && (i % 5 == k)) px[size_t(i)] = 0x0000FFFF;
      }
      ObjectId id = picture(names[k], W, H, 37449);
      // Passed by copy, so px is still whole when it is kept as the expected frame.
      picture_data(id, px);
      frames.push_back(px);
      runs.push_back({holds[k], id});
    }
    expose(0, runs);
  }
  std::string save(uint32_t request, Status expect = STATUS_OK) {
    // The count is taken before the push, so a test that saves several times gets names ending in
    // _0, _1 and so on; the process id keeps parallel runs apart.
    paths_.push_back(testing::TempDir() + "tamlo_gif_anim_" + std::to_string(getpid()) + "_" +
                     std::to_string(paths_.size()) + ".gif");
    FileTransfer t{};
    t.file = open(paths_.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    t.handler = &kGifHandler;
    t.flags = kFileXsheet | kFileWrites | request;
    t.object = xsheet;
    t.quality_word = 255;
    // Width in the high half and height in the low half: 16 and 12 give 0x0010000C.
    t.frame_size_word = W << 16 | H;
    t.gamma_mode = kGammaNone;
    Status status = gif_create(&t);
    // When create fails, neither write nor destroy is called, and its status is the one compared
    // with expect.
    if (status == STATUS_OK) {
      do status = gif_write(&t);
      while (status == STATUS_CONTINUE);
      gif_destroy(&t);
    }
    close(t.file);
    EXPECT_EQ(status, expect);
    // Holds after a refusal as well as after a full write: no use of the scene may remain counted.
    EXPECT_EQ(scene->handler_use_count, 0u);
    return paths_.back();
  }
  // Pillow's frames with transparent pixels made 0.
  static std::vector<std::vector<uint32_t>> pillow_frames(const std::string& p) {
    const std::string out = p + ".frames";
    shell(support_script("gif_frames.py") + " '" + p + "' '" + out + "'");
    std::vector<uint8_t> bytes = file_bytes(out);
    std::remove(out.c_str());
    // The script's output is a text line with width, height and frame count, then the frames as
    // raw RGBA without gaps. At 16 x 12 a frame takes 768 bytes, so frame 2 starts 1536 bytes
    // after the newline. Empty output leaves n at 0 and returns no frames, which the callers' size
    // checks catch.
    size_t end = 0;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    int32_t w = 0, h = 0, n = 0;
    std::istringstream(std::string(bytes.begin(), bytes.begin() + long(end))) >> w >> h >> n;
    std::vector<std::vector<uint32_t>> frames_out;
    for (int32_t f = 0; f < n; ++f) {
      Rgba one = rgba_from_bytes(w, h, bytes, end + 1 + size_t(f) * size_t(w) * h * 4);
      for (uint32_t& word : one.pixels) {
        if ((word >> 24) == 0) word = 0;
      }
      frames_out.push_back(one.pixels);
    }
    return frames_out;
  }
  // Brings source words to the form pillow_frames returns, where a transparent pixel is 0 whatever
  // colour it carried.
  static std::vector<uint32_t> cleared(std::vector<uint32_t> words) {
    for (uint32_t& word : words) {
      if (word == 0x0000FFFF || (word >> 24) == 0) word = 0;
    }
    return words;
  }
  std::vector<std::vector<uint32_t>> frames;
  std::vector<std::string> paths_;
};

TEST_F(GifAnimation, OnePassWritesAnImageAPictureWithItsDelay) {
  three_pictures(false);
  const std::string p = save(0);
  if (tool_present("gifsicle")) {
    const std::string info = command_output("gifsicle --info '" + p + "'");
    EXPECT_NE(info.find("3 images"), std::string::npos) << info;
    EXPECT_NE(info.find("loop count 1000"), std::string::npos) << info;
    // The first picture is held 3 frames of 4/100 s, the second 2, hence 0.12 and 0.08.
    EXPECT_NE(info.find("delay 0.12s"), std::string::npos) << info;
    EXPECT_NE(info.find("delay 0.08s"), std::string::npos) << info;
    EXPECT_NE(info.find("QuorVanta"), std::string::npos) << info;
  }
  if (tool_present("giftext")) {
    const std::string text = command_output("giftext '" + p + "'");
    EXPECT_NE(text.find("comment (Ext Code = 254"), std::string::npos) << text;
    EXPECT_NE(text.find("application block (Ext Code = 255"), std::string::npos) << text;
    EXPECT_NE(text.find("Image #3"), std::string::npos) << text;
    EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
  }
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  const auto shown = pillow_frames(p);
  ASSERT_EQ(shown.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shown[k], frames[k]) << k;
  // A plain return, not a skip, because the Pillow comparison has already been made.
  if (!tool_present("ffmpeg")) return;
  const std::string raw = p + ".rgba";
  // Passthrough keeps ffmpeg from repeating or dropping images to fit a constant rate; the size
  // check below expects exactly three frames, 2304 bytes.
  ASSERT_EQ(shell("ffmpeg -v error -y -i '" + p + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" +
                  raw + "'"),
            0);
  const std::vector<uint8_t> bytes = file_bytes(raw);
  std::remove(raw.c_str());
  ASSERT_EQ(bytes.size(), size_t(3) * W * H * 4);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rgba_from_bytes(W, H, bytes, k * W * H * 4).pixels, frames[k]) << "ffmpeg frame " << k;
  }
}

TEST_F(GifAnimation, TwoPassesShareOneTableAndCodeUnchangedPixelsTransparent) {
  three_pictures(false);
  const std::string p = save(kGifRequestGlobalPalette);
  const std::vector<uint8_t> f = file_bytes(p);
  // A GIF opens with a 6-byte signature and a 7-byte screen descriptor. Byte 10 is the
  // descriptor's packed field, whose top bit announces a global colour table.
  ASSERT_GT(f.size(), 13u);
  EXPECT_TRUE(f[10] & 0x80) << "global table";
  if (tool_present("gifsicle")) {
    const std::string info = command_output("gifsicle --info '" + p + "'");
    EXPECT_NE(info.find("disposal asis"), std::string::npos) << info;
    EXPECT_EQ(info.find("local color table"), std::string::npos) << info;
  }
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  const auto shown = pillow_frames(p);
  ASSERT_EQ(shown.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shown[k], frames[k]) << k;
}

TEST_F(GifAnimation, KeptTransparencyIsRestoredToBackgroundAfterEachImage) {
  three_pictures(true);
  const std::string p = save(kGifRequestKeepTransparency);
  if (tool_present("gifsicle")) {
    const std::string info = command_output("gifsicle --info '" + p + "'");
    EXPECT_NE(info.find("disposal background"), std::string::npos) << info;
    EXPECT_NE(info.find("transparent 0"), std::string::npos) << info;
  }
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  // Since the holes move from picture to picture, this comparison fails if an image is drawn over
  // the one before without clearing it.
  const auto shown = pillow_frames(p);
  ASSERT_EQ(shown.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shown[k], cleared(frames[k])) << k;
}

// Either way the animation lasts the x-sheet's six frames at 25 frames a second (4/100 s each),
// after the clapper's second when it has one.
// Fault: frame by frame wrote every image with a delay of 0, and viewers played it at their
// fastest instead of the scene's rate.
TEST_F(GifAnimation, TheImagesLastTheFramesTheyShow) {
  // Without the clapper the delays of each case add up to 24, six frames of 4. The clapper adds
  // 100, as one image or, frame by frame, as ten of 10.
  const struct {
    uint32_t request;
    std::vector<int> delays;
  } cases[] = {{0, {12, 8, 4}}, {kGifRequestFrameByFrame, {4, 4, 4, 4, 4, 4}},
               {kGifRequestFrameByFrame | kGifRequestGlobalPalette, {4, 4, 4, 4, 4, 4}},
               {kGifRequestClappers, {100, 12, 8, 4}},
               {kGifRequestClappers | kGifRequestFrameByFrame,
                {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 4, 4, 4, 4, 4, 4}}};
  three_pictures(false);
  for (const auto& c : cases) {
    EXPECT_EQ(gif_delays(file_bytes(save(c.request))), c.delays) << "request " << std::hex << c.request;
  }
}

TEST_F(GifAnimation, FrameByFrameRepeatsEachPictureForItsHold) {
  three_pictures(false);
  const std::string p = save(kGifRequestFrameByFrame);
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  const auto shown = pillow_frames(p);
  ASSERT_EQ(shown.size(), 6u);
  // The picture each written image shows, following the holds of 3, 2 and 1.
  const size_t of[6] = {0, 0, 0, 1, 1, 2};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(shown[i], frames[of[i]]) << i;
}

TEST_F(GifAnimation, ABusySceneIsRefused) {
  three_pictures(false);
  // Set only after the scene is built, and cleared again so that teardown meets the scene in its
  // usual state.
  scene->flags |= kSceneLoading;
  save(0, STATUS_REFUSED);
  scene->flags &= ~kSceneLoading;
}

}  // namespace

// Image pages and the printer framebuffer device: the picture's size on each paper, the image
// written as ASCII85 that decodes to the picture's bytes, and the printed page rendered by
// Ghostscript at the page resolution (144 pixels to the inch) matching the picture, upright and
// turned.
#include "formats/image_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/printer_output.h"
#include "formats/printer_device.h"
#include "formats/ps_page.h"
#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"
#include "tests/formats/postscript_support.h"

namespace {

class ImagePageTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    path_ = testing::TempDir() + "image_page_" + std::to_string(getpid()) + ".ps";
    request_.flags = kPrintToFile;
    std::snprintf(request_.command, sizeof request_.command, "%s", path_.c_str());
  }
  void TearDown() override {
    printer_close();
    unlink(path_.c_str());
    exit_mem();
  }

  // Opens a picture device on the request; answers the open's status.
  Status device_open(FramebufferDevice* device, int64_t aspect) {
    fb_device_init(device);
    printer_fb_request_set(device, &request_);
    device->aspect = aspect;
    return printer_fb_open(device, nullptr, 0);
  }

  // The picture: red across, green down, blue falling along the diagonal.
  static std::vector<uint32_t> gradient(int32_t w, int32_t h) {
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        words[size_t(y) * size_t(w) + size_t(x)] =
            0xFF000000u | uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 |
            uint32_t(255 - (x + y) * 255 / (w + h - 2));
    return words;
  }

  static std::vector<uint8_t> rgb_of(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) bytes.insert(bytes.end(), {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    return bytes;
  }

  // The ASCII85 data of the image, without its end mark.
  static std::string image_data(const std::string& ps) {
    const size_t start = ps.find("image\n");
    const size_t end = ps.find("~>\n", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return ps.substr(start + 6, end - start - 6);
  }

  // Decodes ASCII85 with Python's own decoder.
  static std::vector<uint8_t> python_a85decode(const std::string& data) {
    const std::string file = testing::TempDir() + "a85_" + std::to_string(getpid());
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import base64,sys; sys.stdout.buffer.write(base64.a85decode(open('" + file +
        "','rb').read()))\"");
    unlink(file.c_str());
    return std::vector<uint8_t>(out.begin(), out.end());
  }

  // The page as Ghostscript renders it on Letter paper at 144 pixels to the inch, as RGB bytes
  // 1224 x 1584.
  std::vector<uint8_t> rendered_page() {
    const std::string png = path_ + ".png";
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r144 -sPAPERSIZE=letter "
                           "-dFIXEDMEDIA -sOutputFile='" + png + "' '" + path_ + "' >/dev/null 2>&1";
    if (std::system(gs.c_str()) != 0) return {};
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.buffer.write(Image.open('" + png + "').convert('RGB').tobytes())\"");
    unlink(png.c_str());
    return std::vector<uint8_t>(out.begin(), out.end());
  }

  std::string path_;
  PrintRequest request_{};
};

TEST_F(ImagePageTest, ThePictureTakesSevenEighthsOfThePageTurnedWhenThatIsLarger) {
  const struct {
    uint32_t paper;
    int32_t p, n;
    int32_t turned, width, height, fill_aspect;
  } cases[] = {
      {0, 0, 0, 1, 1260, 903, 38176},   // Letter, filling: turned
      {3, 0, 0, 0, 1306, 916, 38519},   // A4 landscape, filling: upright
      {0, 4, 3, 1, 1204, 903, -1},      // 4 by 3 on Letter: turned
      {0, 3, 4, 0, 903, 1204, -1},      // 3 by 4: upright
      {0, 1, 1, 0, 903, 903, -1},
  };
  for (const auto& c : cases) {
    request_.paper = c.paper;
    auto* request = reinterpret_cast<char*>(&request_);
    ASSERT_EQ(ps_page_emit(request, kPsImageOpen, c.p, c.n, nullptr), c.turned) << c.paper << " " << c.p;
    EXPECT_EQ(ps_page_emit(nullptr, kPsImageWidth, 0, 0, nullptr), c.width);
    EXPECT_EQ(ps_page_emit(nullptr, kPsImageHeight, 0, 0, nullptr), c.height);
    if (c.fill_aspect >= 0) EXPECT_EQ(ps_page_emit(nullptr, kPsImageFillAspect, 0, 0, nullptr), c.fill_aspect);
    // A second open while the job runs cannot open the printer.
    EXPECT_EQ(ps_page_emit(request, kPsImageOpen, 0, 0, nullptr), 2);
    printer_close();
  }
  // Distortion stretches the picture's height against its width: 200 % turns a Letter page's
  // filling picture upright.
  const int64_t stretch[2] = {200, 100};
  EXPECT_EQ(ps_page_emit(reinterpret_cast<char*>(&request_), kPsImageOpen, 0, 0, stretch), 0);
  printer_close();
}

TEST_F(ImagePageTest, ADeviceWithoutAspectGetsThePagesFillAspect) {
  FramebufferDevice device;
  request_.paper = 0;
  ASSERT_EQ(device_open(&device, 0), STATUS_OK);
  EXPECT_EQ(device.head.width, 1260);
  EXPECT_EQ(device.head.height, 903);
  EXPECT_EQ(device.aspect, 38176);
  EXPECT_TRUE(device.flags & kFbFixedSize);
  // The printer is in use now: a second device does not open.
  FramebufferDevice other;
  EXPECT_EQ(device_open(&other, 0), STATUS_DENIED);
  device.head.control(device.head.target, kFbClose, 0);
  const std::string ps = file_text(path_);
  // Nothing emitted: the prolog, the text page and the end only.
  EXPECT_EQ(ps.find("image\n"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
  EXPECT_EQ(ghostscript_status(path_), 0);
}

TEST_F(ImagePageTest, TheImageDataIsASCII85OfThePicturesBytes) {
  request_.paper = 0;
  const struct {
    bool black;
    const char* ending;  // the last characters before the end mark
  } cases[] = {{true, "z!!!!"}, {false, nullptr}};
  for (const auto& c : cases) {
    ASSERT_EQ(ps_page_emit(reinterpret_cast<char*>(&request_), kPsImageOpen, 1, 1, nullptr), 0);
    // 903 x 903 pixels: a byte count of 3 modulo 4, so the data ends in a short group.
    std::vector<uint32_t> words = c.black ? std::vector<uint32_t>(903 * 903, 0xFF000000u) : gradient(903, 903);
    std::vector<uint8_t> rgb = rgb_of(words);
    // Another size than the page's writes nothing.
    EXPECT_EQ(ps_page_emit(reinterpret_cast<char*>(rgb.data()), kPsImageEmit, 902, 903, nullptr), 0);
    EXPECT_EQ(ps_page_emit(reinterpret_cast<char*>(rgb.data()), kPsImageEmit, 903, 903, nullptr), 0);
    printer_close();
    const std::string ps = file_text(path_);
    const std::string data = image_data(ps);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.find('\n'), std::string::npos) << "no line breaks inside the data";
    if (c.ending) {
      EXPECT_EQ(data.size(), 903u * 903u * 3u / 4u + 4u);
      EXPECT_EQ(data.substr(data.size() - 5), c.ending);
    }
    EXPECT_TRUE(python_a85decode(data) == rgb) << "the data decodes to the picture's bytes";
    EXPECT_EQ(ghostscript_status(path_), 0);
  }
}

// A picture printed through the device and rendered by Ghostscript shows the picture pixel for
// pixel, upright (3 by 4) and turned a quarter (4 by 3), from raw and from run-coded pixels.
TEST_F(ImagePageTest, RenderedPagesMatchThePictureUprightAndTurned) {
  const struct {
    int64_t aspect;
    bool turned;
    bool run_coded;
  } cases[] = {{65536 * 3 / 7, false, false}, {65536 * 4 / 7, true, true}};
  for (const auto& c : cases) {
    request_.paper = 0;
    FramebufferDevice device;
    ASSERT_EQ(device_open(&device, c.aspect), STATUS_OK);
    const int32_t w = device.head.width, h = device.head.height;
    EXPECT_EQ(w > h, c.turned) << w << " x " << h;
    std::vector<uint32_t> words = gradient(w, h);
    const std::vector<uint8_t> rgb = rgb_of(words);
    if (c.run_coded) compress_runs(words.data(), w, h);
    device.head.picture.words = words.data();
    device.head.picture.form = c.run_coded ? kPictureRunCoded : 0;
    device.text = "Heading line";
    device.head.control(device.head.target, kFbPrintText, 0);
    device.head.control(device.head.target, kFbRender, 0);
    device.head.control(device.head.target, kFbClose, 0);
    ASSERT_EQ(ghostscript_status(path_), 0);
    EXPECT_TRUE(python_a85decode(image_data(file_text(path_))) == rgb);
    const std::vector<uint8_t> page = rendered_page();
    ASSERT_EQ(page.size(), 1224u * 1584u * 3u);
    // Where the picture lies: Letter's printable area is 516 x 720 points; the origin of the
    // image's half-point system, in points from the page's lower left corner.
    const int32_t W = 516, H = 720;
    const int32_t tx = c.turned ? 45 + ((2 * W - h) >> 2) : 45 + ((2 * W - w) >> 2);
    const int32_t ty = c.turned ? 33 + ((2 * H - w) >> 2) : 33 + H - ((2 * H - h) >> 2);
    int32_t worst = 0;
    for (int32_t v = 2; v < h - 2; ++v) {
      for (int32_t u = 2; u < w - 2; ++u) {
        const int32_t column = c.turned ? 2 * tx + v : 2 * tx + u;
        const int32_t row = c.turned ? 1584 - 2 * ty - 1 - u : 1584 - 2 * ty - 1 + v;
        const uint8_t* shown = &page[(size_t(row) * 1224 + size_t(column)) * 3];
        const uint8_t* source = &rgb[(size_t(v) * size_t(w) + size_t(u)) * 3];
        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(int32_t(shown[i]) - int32_t(source[i])));
      }
    }
    EXPECT_LE(worst, 2) << (c.turned ? "turned" : "upright");
  }
}

TEST_F(ImagePageTest, APageOutsideTheRangeWritesNoImage) {
  request_.flags |= kPrintPageRange;
  request_.first_page = 2;
  request_.last_page = 3;
  FramebufferDevice device;
  ASSERT_EQ(device_open(&device, 0), STATUS_OK);
  std::vector<uint32_t> words = gradient(device.head.width, device.head.height);
  device.head.picture.words = words.data();
  device.text = "Heading line";
  device.head.control(device.head.target, kFbPrintText, 0);
  device.head.control(device.head.target, kFbRender, 0);
  device.head.control(device.head.target, kFbClose, 0);
  const std::string ps = file_text(path_);
  EXPECT_EQ(ps.find("%%Page:"), std::string::npos);
  EXPECT_EQ(ps.find("image\n"), std::string::npos);
  EXPECT_EQ(ps.find("Heading line"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 21), "definefont pop\n%%EOF\n");
  EXPECT_EQ(ghostscript_status(path_), 0);
  EXPECT_EQ(ghostscript_page_count(path_), 0);
}

}  // namespace

// The frame saver device 'SVFB': a frame written in each registered picture format reads back
// with ImageMagick as that format and size, lossless formats pixel for pixel; "By extension"
// picks the format from the name and refuses a name no format claims; the device takes the
// request's size.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/class_registry.h"
#include "windows/xsheet/frame_saver.h"
#include "windows/xsheet/shgui_module.h"

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class FrameSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/frame_saver_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    run("rm -rf '" + folder_ + "'");
  }
  // A frame whose pixels all differ from their neighbours, opaque.
  static std::vector<uint32_t> frame(int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); ++i) out[i] = 0xFF000000u | uint32_t((i * 2654435761u) & 0xFFFFFF);
    return out;
  }
  // The same frame as a PPM file for comparing.
  std::string ppm(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    const std::string path = folder_ + "/reference.ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (uint32_t p : pixels) {
      const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
      out.write(rgb, 3);
    }
    return path;
  }
  void request_name(const std::string& name) {
    FileRequest* r = frame_saver_request();
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name.c_str());
  }
  std::string folder_;
};

TEST_F(FrameSaverTest, EveryPictureFormatWritesTheFrame) {
  format_menu_build();
  const ShguiFormatList& pictures = shgui_state()->lists[kShguiPictures];
  ASSERT_GT(pictures.count, 1);
  // What ImageMagick calls the formats, by extension, and which of them keep every pixel; the
  // program's own formats are left to their own tests.
  const std::map<std::string, std::pair<std::string, bool>> known = {
      {"png", {"PNG", true}}, {"tif", {"TIFF", true}}, {"jpg", {"JPEG", false}},
      {"gif", {"GIF", false}}, {"bmp", {"BMP3", true}}, {"tga", {"TGA", true}},
      {"dpx", {"DPX", false}},
  };
  const int32_t w = 7, h = 5;
  const std::vector<uint32_t> pixels = frame(w, h);
  const std::string reference = ppm(pixels, w, h);
  int checked = 0;
  for (int32_t i = 1; i < pictures.count; ++i) {
    std::string extension = pictures.extensions[i];
    extension = extension.substr(0, extension.find('/'));
    while (!extension.empty() && (extension[0] == '#' || extension[0] == '&')) extension.erase(0, 1);
    const std::string name = std::string("frame_") + std::to_string(i) + "." + extension;
    request_name(name);
    shgui_state()->settings.saver_format = i;
    const Status status = frame_saver_write(pixels.data(), false, w, h, 0x8000);
    const auto it = known.find(extension);
    if (it == known.end()) continue;
    const std::string& tag = extension;
    ASSERT_EQ(status, STATUS_OK) << tag;
    const std::string path = folder_ + "/" + name;
    EXPECT_EQ(run("identify -format '%m %w %h' '" + path + "' 2>&1"),
              it->second.first + " " + std::to_string(w) + " " + std::to_string(h))
        << tag;
    if (it->second.second)
      EXPECT_EQ(run("compare -metric AE '" + path + "' '" + reference + "' null: 2>&1"), "0") << tag;
    // Nothing is left beside the file.
    EXPECT_EQ(run("ls '" + folder_ + "' | grep -c tmp"), "0\n") << tag;
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

TEST_F(FrameSaverTest, ByExtensionFollowsTheNameAndRefusesAnUnknownOne) {
  format_menu_build();
  const std::vector<uint32_t> pixels = frame(4, 3);
  shgui_state()->settings.saver_format = 0;
  request_name("by_name.png");
  ASSERT_EQ(frame_saver_write(pixels.data(), false, 4, 3, 0x8000), STATUS_OK);
  EXPECT_EQ(run("identify -format '%m %w %h' '" + folder_ + "/by_name.png'"), "PNG 4 3");
  request_name("by_name.nothing");
  EXPECT_EQ(frame_saver_write(pixels.data(), false, 4, 3, 0x8000), 10);
  struct stat st;
  EXPECT_NE(stat((folder_ + "/by_name.nothing").c_str(), &st), 0);
}

// The request's size word sizes the device; a missing side follows from the frame aspect.
TEST_F(FrameSaverTest, TheDeviceTakesTheRequestsSize) {
  const struct {
    int32_t size_word;
    int64_t aspect;
    int32_t width, height;
  } cases[] = {
      {320 << 16 | 240, 0x8000, 320, 240},
      {0 << 16 | 240, 0x8000, 240, 240},    // square: the width follows the height
      {400 << 16 | 0, 0x8000, 400, 400},
      {0 << 16 | 300, 0x6000, 180, 300},    // 3:5
  };
  for (const auto& c : cases) {
    ASSERT_EQ(frame_saver_setup(nullptr, 0), STATUS_NONE);
    frame_saver_request()->size_word = c.size_word;
    FramebufferDevice device;
    fb_device_init(&device);
    device.aspect = c.aspect;
    ASSERT_EQ(frame_saver_setup(&device, 1), STATUS_OK);
    EXPECT_EQ(device.head.width, c.width) << std::hex << c.size_word;
    EXPECT_EQ(device.head.height, c.height) << std::hex << c.size_word;
    EXPECT_TRUE(device.flags & kFbFixedSize);
    EXPECT_EQ(uint32_t(shgui_state()->settings.saver_size), uint32_t(c.size_word));
  }
  ClassRecord* record = nullptr;
  const auto* info = static_cast<const FbDeviceInfo*>(class_handler_find(make_tag("SVFB"), make_tag("HWFB"), &record));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->name, "Saver");
}

}  // namespace

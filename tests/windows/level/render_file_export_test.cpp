// The render-file dialog's export of a short scene: the dialog's type byte handed to the quick
// export writes a BMP, a TGA and a JPEG sequence, and ImageMagick's identify finds one file of
// the scene's size and type for every frame of the play length.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/sibm_module.h"
#include "formats/quick_export.h"
#include "foundation/class_registry.h"
#include "tests/support/image_tools.h"
#include "windows/level/render_file_dialog.h"

namespace {

constexpr int32_t kRenderW = 20, kRenderH = 14;

class RenderFileExport : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    for (HandlerOptions* o : {&bmps_options, &tgas_options, &jpgs_options}) handler_options_init(o);
    format(kRenderW, kRenderH, square(kRenderW, kRenderH), 6400);
  }
  void TearDown() override {
    TimelineTest::TearDown();
  }
  // The files of a folder with the extension, sorted.
  static std::vector<std::string> files_with(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
          out.push_back(folder + "/" + name);
      }
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RenderFileExport, EveryTypeWritesOneFileAFrameOfTheScenesSizeAndType) {
  ASSERT_TRUE(tool_present("identify"));
  // Seven frames: three drawings, the middle one held for three frames, then two more.
  expose(0, {{1, solid("a", kRenderW, kRenderH, 0xFF2040A0)},
             {3, solid("b", kRenderW, kRenderH, 0xFFA04020)},
             {1, solid("c", kRenderW, kRenderH, 0xFF20A040)},
             {2, solid("d", kRenderW, kRenderH, 0xFFFFFFFF)}});
  struct Case {
    uint32_t type;
    const char* extension;
    const char* magick;
  } cases[] = {{0, ".bmp", "BMP3"}, {1, ".tga", "TGA"}, {2, ".jpg", "JPEG"}};
  for (const Case& c : cases) {
    RenderFileDialog dialog{};
    XsheetRecord* shown = xsheet;
    dialog.xsheet = &shown;
    dialog.export_frames = xsheet_export_frames;
    const std::string out = file(std::string("take") + c.magick);
    std::snprintf(dialog.folder, sizeof dialog.folder, "%s", out.c_str());
    dialog.type_value.choice = c.type;
    dialog.sound_value.choice = 0;
    const uint8_t byte = render_file_type_byte(&dialog);
    EXPECT_EQ(byte, c.type | kRenderNoSound);
    render_file_export(&dialog, byte);
    background_finish();
    const std::vector<std::string> frames = files_with(out, c.extension);
    EXPECT_EQ(frames.size(), 7u) << c.magick;
    for (const std::string& f : frames) {
      std::string seen = command_output("identify -format '%m %w %h\\n' '" + f + "'");
      while (!seen.empty() && seen.back() == '\n') seen.pop_back();
      EXPECT_EQ(seen, std::string(c.magick) + " " + std::to_string(kRenderW) + " " + std::to_string(kRenderH)) << f;
    }
    EXPECT_TRUE(files_with(out, ".wav").empty()) << "no soundtrack was asked for";
  }
}

}  // namespace

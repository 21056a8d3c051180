// Palette text files in the program as it is assembled: the palette page's "Save palette"
// writes the current palette through the file selector, and "Load palette" reads a file back
// as a new palette of the scope chosen in the entry list; a damaged file is told and adds none.
#include "tests/program/paint_driving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/disk_files.h"

namespace {

using PaintPaletteFileProgram = PaintWindowDriving;

// A new palette saved: the file holds the header, its number and its one colour, opaque black.
TEST_F(PaintPaletteFileProgram, SavePaletteWritesTheCurrentPaletteAsText) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const std::string folder = data_root() + "/../palettes";
  mkdir(folder.c_str(), 0775);
  const std::string path = folder + "/inks.txt";
  unlink(path.c_str());
  std::vector<Step> steps = palette_made("ink-file", &x, &p);
  for (Step& s : palette_file_choosing(&p, &SidePanel::save_palette, folder, "inks.txt")) steps.push_back(s);
  steps.push_back({[&] { return path_exists(path); }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(text_file_read(path), "TAMLO COLORS\n\nID=0\n255 0 0 0\n");
  EXPECT_TRUE(run_steps(saving(&x)));
}

// A file loaded at the scene's row is a new palette with the file's number, colours, flags and
// names; saved again, it gives the same text.
TEST_F(PaintPaletteFileProgram, LoadPaletteTakesAFileAsANewPalette) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const std::string folder = data_root() + "/../palettes";
  mkdir(folder.c_str(), 0775);
  const std::string text = "TAMLO COLORS\n\nID=5\nNAME=Skin\n\n255 250 200 180 =light\n128 200 120 100 3\n";
  text_file_write(folder + "/skin.txt", text);
  unlink((folder + "/skin2.txt").c_str());
  std::vector<Step> steps = picture_shown("ink-load", &x, &p);
  for (Step& s : entry_row_clicking(&p, [] { return 1; })) steps.push_back(s);  // the scene
  for (Step& s : palette_file_choosing(&p, &SidePanel::load_palette, folder, "skin.txt")) steps.push_back(s);
  steps.push_back({[&] { return first_palette_row(p) >= 0; }, 10});
  for (Step& s : entry_row_clicking(&p, [&p] { return first_palette_row(p); })) steps.push_back(s);
  steps.push_back({[&] { return p->palette.handle_ref && p->palette.count == 2; }, 5});
  for (Step& s : palette_file_choosing(&p, &SidePanel::save_palette, folder, "skin2.txt")) steps.push_back(s);
  steps.push_back({[&] { return path_exists(folder + "/skin2.txt"); }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->palette.colours[0], 0xFFFAC8B4u);
  EXPECT_EQ(p->palette.colours[1], 0x80C87864u);
  EXPECT_EQ(text_file_read(folder + "/skin2.txt"), text);
  EXPECT_TRUE(run_steps(saving(&x)));
}

// Files that are no palette files (a colour line of three numbers, a number past 255, no colour
// at all, another program's palette, a file shorter than the header): each is told with its path
// and adds no palette.
TEST_F(PaintPaletteFileProgram, ADamagedPaletteFileIsToldAndAddsNoPalette) {
  constexpr uint32_t kTextCannotLoad = 0x10000C;
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  const std::string folder = data_root() + "/../palettes";
  mkdir(folder.c_str(), 0775);
  const struct {
    const char* name;
    const char* text;
  } files[] = {
      {"three.txt", "TAMLO COLORS\n\n255 10 20\n"},
      {"big.txt", "TAMLO COLORS\n\n255 10 20 256\n"},
      {"none.txt", "TAMLO COLORS\n\nID=3\nNAME=Empty\n"},
      {"other.txt", "GIMP Palette\nName: x\n"},
      {"short.txt", "TAMLO"},
  };
  std::vector<Step> steps = picture_shown("ink-damaged", &x, &p);
  for (const auto& f : files) {
    text_file_write(folder + "/" + f.name, f.text);
    for (Step& s : entry_row_clicking(&p, [] { return 1; })) steps.push_back(s);  // the scene
    for (Step& s : palette_file_choosing(&p, &SidePanel::load_palette, folder, f.name)) steps.push_back(s);
    steps.push_back({[] { return message_of(kTextCannotLoad) != nullptr; }, 10});
    for (const Step& s : message_answer(kTextCannotLoad, 0)) steps.push_back(s);
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_LT(first_palette_row(p), 0) << "no palette was added";
  EXPECT_TRUE(run_steps(saving(&x)));
}

}  // namespace

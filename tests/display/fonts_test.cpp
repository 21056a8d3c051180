// Fonts and text in the three technologies: Xft with per-character fallback, font-set names,
// and core fonts; the locale set-up that chooses between them.
#include "tests/display/display_test_support.h"

#include <cstring>
#include <set>

#include "display/display_options.h"
#include "display/draw_target.h"
#include "display/x11_entries.h"
#include "tests/support/log_capture.h"

namespace {

// The tests follow one order of calls: open_with opens the display, parses the options and sets
// the colours, theme_font_set then chooses fonts, and start_and_open_window starts the display and
// pushes the window's target for drawing. Drawn text is judged by pixels that the observer reads
// back, while font choice is judged by chain pointers, core font ids, status codes and the
// captured log. The locale variables belong to the whole process, so SetUp puts them into a known
// state before each test. Derived fixtures add locales built on the spot and screens of other
// depths.
class FontsTest : public DisplayFixture {
 protected:
  // Takes the screen as a parameter so that a derived fixture can run the same helpers at another
  // depth.
  explicit FontsTest(const char* screen = "1280x1024x24") : DisplayFixture(screen) {}

  void SetUp() override {
    DisplayFixture::SetUp();
    // LC_ALL overrides LC_MESSAGES, which overrides LANG. With the first two removed, LANG alone
    // decides, whatever the machine's own settings are.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C", 1);
  }

  // Opens the display with a white canvas and black text; extra lines go to the option parser
  // before the fonts are chosen.
  void open_with(const char* workscreen) {
    ASSERT_EQ(display_open(0), 0);
    display_options_parse(workscreen);
    // The canvas must be pure white, since ink_columns takes every other colour for ink.
    ASSERT_EQ(theme_colour_set(0, "white", 0), 0);
    ASSERT_EQ(theme_colour_set(0x22, "black", 0), 0);
  }

  void start_and_open_window() {
    // Theme fonts are set before this call, and the window is made only after the start has
    // succeeded.
    ASSERT_EQ(display_start(0), 0);
    window_ = make_window(0, 0, 400, 100, "Text");
    ASSERT_NE(window_, nullptr);
    draw_push(&entry_, &window_->target);
  }

  void TearDown() override {
    // Some tests never open a window and so never pushed an entry; popping is tied to the window
    // for that reason.
    if (window_) draw_pop();
    DisplayFixture::TearDown();
  }

  // The columns of a strip that hold any ink, as a string of '#' and '.'.
  std::string ink_columns(int x, int y, int w, int h) {
    // The observer has its own connection, so the drawing connection must be drained before the
    // image is fetched.
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_->display(), window_->platform.x_window, x, y, unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    std::string columns;
    for (int i = 0; i < w; ++i) {
      bool ink = false;
      // One pixel that is not white marks the whole column, so pale anti-aliased edges count too.
      // The mask drops bits above the 24 colour bits.
      for (int j = 0; j < h; ++j) ink |= (XGetPixel(image, i, j) & 0xFFFFFF) != 0xFFFFFF;
      columns += ink ? '#' : '.';
    }
    XDestroyImage(image);
    return columns;
  }

  WindowRecord* window_ = nullptr;
  DrawStackEntry entry_{};
};

TEST_F(FontsTest, XftDrawsAQuestionMarkForACharacterNoFontHas) {
  LogCapture log;
  open_with("utf8=\"DejaVu Sans 14\"");
  ASSERT_EQ(theme_font_set(0, nullptr), 0);
  start_and_open_window();
  ASSERT_TRUE(g_display_options.flags & DISPLAY_XFT) << log.text();
  EXPECT_NE(log.text().find("xft extension active"), std::string::npos);
  draw_set_colour(0x22);
  draw_set_font(0);
  // The literal is split before the b because a hex escape takes every hex digit that follows, and
  // b is one. The string is three characters but six bytes, and the length passed is in bytes.
  const char* missing = "a\xF4\x8F\xBF\xBD" "b";  // U+10FFFD, in no installed font
  draw_text(missing, uint32_t(std::strlen(missing)), 10, 30);
  draw_text("a?b", 3, 10, 80);
  // Each strip starts 20 pixels above its baseline (30 and 80), so equal glyphs give equal
  // columns.
  EXPECT_EQ(ink_columns(0, 10, 100, 30), ink_columns(0, 60, 100, 30));
  // Two blank strips would also be equal, so this makes sure that something was drawn.
  EXPECT_NE(ink_columns(0, 10, 100, 30).find('#'), std::string::npos);
  Rect a{}, b{};
  text_extent(missing, uint32_t(std::strlen(missing)), &a);
  text_extent("a?b", 3, &b);
  EXPECT_EQ(a.x2, b.x2);
  EXPECT_LT(a.y1, 0);
  EXPECT_GT(a.y2, 0);
}

TEST_F(FontsTest, XftFallbackFontJoinsTheChainOnce) {
  open_with("utf8=\"DejaVu Sans 14\"");
  ASSERT_EQ(theme_font_set(0, nullptr), 0);
  start_and_open_window();
  ASSERT_TRUE(g_display_options.flags & DISPLAY_XFT);
  draw_set_colour(0x22);
  draw_set_font(0);
  XftFontChain* chain = window_->target.xft_chain;
  ASSERT_NE(chain, nullptr);
  // The chain ends at its first null slot or after XFT_CHAIN_FONTS entries, so the loop index is
  // the number of fonts in it.
  int before = 0;
  while (before < XFT_CHAIN_FONTS && chain->fonts[before]) ++before;
  const char* text = "Kat \xE2\x88\x80\xE2\x88\x83";  // letters and mathematical signs
  draw_text(text, uint32_t(std::strlen(text)), 10, 30);
  int after = 0;
  while (after < XFT_CHAIN_FONTS && chain->fonts[after]) ++after;
  draw_text(text, uint32_t(std::strlen(text)), 10, 70);
  int again = 0;
  while (again < XFT_CHAIN_FONTS && chain->fonts[again]) ++again;
  // Growth is allowed but not required, because the fonts already in the chain may hold the signs.
  // What must hold is that the second drawing adds nothing.
  EXPECT_GE(after, before);
  EXPECT_EQ(again, after);  // the fallback found once stays in the chain
  EXPECT_EQ(ink_columns(0, 10, 200, 30), ink_columns(0, 50, 200, 30));
}

TEST_F(FontsTest, SeventeenthXftDescriptionUsesTheDefaultChain) {
  open_with("utf8=\"DejaVu Sans 12\"");
  ASSERT_EQ(theme_font_set(0x20, "\"DejaVu Sans\" 8"), 0);
  // The same description again shares its chain.
  ASSERT_EQ(theme_font_set(0x400, "\"DejaVu Sans\" 8"), 0);
  EXPECT_EQ(theme_font_chain(0x400), theme_font_chain(0x20));
  // Sizes 8 to 24 make 17 different descriptions on codes 0x20 to 0x220. The first repeats the
  // description set above and so needs no new chain; sixteen get chains of their own and the last,
  // size 24, falls back to the default.
  for (int i = 0; i < 17; ++i) {
    char description[40];
    std::snprintf(description, sizeof description, "\"DejaVu Sans\" %d", 8 + i);
    ASSERT_EQ(theme_font_set(uint32_t(0x20 * (i + 1)), description), 0);
  }
  ASSERT_TRUE(g_display_options.flags & DISPLAY_XFT);
  EXPECT_TRUE(g_display_options.flags & DISPLAY_FONT_CHOSEN);
  XftFontChain* first = theme_font_chain(0x20);
  XftFontChain* last = theme_font_chain(0x20 * 17);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, xft_default_chain());
  EXPECT_EQ(last, xft_default_chain());
  // The sixteenth, size 23, still has its own chain, which fixes the limit exactly between 16 and
  // 17.
  EXPECT_NE(theme_font_chain(0x20 * 16), xft_default_chain());
  EXPECT_NE(theme_font_chain(0x20 * 16), theme_font_chain(0x20 * 15));
}

TEST_F(FontsTest, FontSetNames) {
  // The size becomes the seventh field of the X font name, and the letters after it fill weight
  // and slant; what is not given stays a star. Quotes keep a family with spaces together. A name
  // that already starts with a dash is kept, except that its last two fields, the character set,
  // become stars.
  struct Case {
    const char* description;
    const char* name;
  } cases[] = {
      {"Helvetica 14b", "-*-Helvetica-bold-*-*-*-14-*-*-*-*-*-*-*"},
      {"\"New Century Schoolbook\" 12bi", "-*-New Century Schoolbook-bold-i-*-*-12-*-*-*-*-*-*-*"},
      {"fixed", "-*-fixed-*-*-*-*-*"},
      {"Courier 10xkmio", "-*-Courier-extrablack-i-*-*-10-*-*-*-*-*-*-*"},
      {"Courier 10oir", "-*-Courier-*-r-*-*-10-*-*-*-*-*-*-*"},
      {"-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
       "-misc-fixed-medium-r-normal--13-120-75-75-c-70-*-*"},
  };
  for (const Case& c : cases) {
    char name[300];
    font_set_name_build(c.description, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.description;
  }
  // The family alone is 120 characters, so a result below 110 proves that it was cut.
  std::string long_family(120, 'f');
  char name[300];
  font_set_name_build((long_family + " 12b").c_str(), name, sizeof name);
  EXPECT_LT(std::strlen(name), 110u);  // the family is cut and nothing more is added
}

TEST_F(FontsTest, CoreFontsWhenUtf8IsOff) {
  open_with("noutf8");
  // An unknown core font is reported as 1004 when it is set, not later when text is drawn.
  EXPECT_EQ(theme_font_set(0x40, "no-such-font-anywhere"), 1004);
  ASSERT_EQ(theme_font_set(0x40, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-*"), 0);
  ASSERT_EQ(theme_font_set(0x60, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-*"), 0);
  EXPECT_NE(theme_font_core(0x40), 0u);
  EXPECT_EQ(theme_font_core(0x40), theme_font_core(0x60));  // loaded once
  ASSERT_EQ(theme_font_set(0x41, nullptr), 0);  // inherits through its base code
  ASSERT_EQ(theme_font_set(0, nullptr), 0);
  EXPECT_EQ(theme_font_core(0), theme_font_core(0x40));  // the first loaded font is the default
  start_and_open_window();
  // With UTF-8 switched off, starting the display must not open an input method.
  EXPECT_EQ(g_display.input_method, nullptr);
  draw_set_colour(0x22);
  draw_set_font(0x40);
  draw_text("core", 4, 10, 40);
  Rect extent{};
  EXPECT_EQ(text_extent("core", 4, &extent), 0);
  EXPECT_EQ(extent.x2 - extent.x1, 4 * 7);  // the 13-pixel fixed font is 7 pixels wide
  EXPECT_LT(extent.y1, 0);
  std::string ink = ink_columns(0, 20, 60, 30);
  // The text starts at x 10 and is 28 pixels wide, so ink may lie only in columns 10 to 37. The
  // ten columns before it and the 22 after it, 38 to 59, must be blank.
  EXPECT_EQ(ink.substr(0, 10), "..........");
  EXPECT_NE(ink.substr(10, 28).find('#'), std::string::npos);
  EXPECT_EQ(ink.substr(38), std::string(22, '.'));
}

TEST_F(FontsTest, LocaleFromTheEnvironment) {
  LogCapture log;
  ASSERT_EQ(display_open(0), 0);
  // SetUp left LANG as C, and the log shows that its UTF-8 form was the name accepted.
  EXPECT_EQ(locale_setup(1), 0);
  EXPECT_NE(g_display.input_method, nullptr);
  EXPECT_NE(log.text().find("utf8 enabled for locale : C.utf8"), std::string::npos) << log.text();
  EXPECT_EQ(locale_setup(1), 9);  // an input method exists already
  EXPECT_EQ(utf8_input_ensure(0), 0);
  EXPECT_EQ(display_charset_check(2), 0);  // UTF-8 shows every language
}

// Builds locales into a folder of the test's own (LOCPATH), so that the order of the names tried
// shows which one is accepted.
class LocaleNamesTest : public FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/tamlo-locales-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    // The display is closed first, while the locale folder and the variables naming it still
    // exist.
    FontsTest::TearDown();
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
    std::system(("rm -rf " + folder_).c_str());
  }
  bool build(const char* source, const char* charmap, const char* name) {
    std::string command = std::string("localedef -i ") + source + " -f " + charmap + " " +
                          folder_ + "/" + name + " >/dev/null 2>&1";
    // Any exit status other than 0 counts as not built, and the tests then skip instead of
    // failing.
    return std::system(command.c_str()) == 0;
  }
  std::string folder_;
};

TEST_F(LocaleNamesTest, EightBitLocaleIsTriedAsItsUtf8Form) {
  // Both forms are built, so the name in the log shows a choice between two usable locales.
  if (!build("de_DE", "ISO-8859-1", "de_DE.ISO8859-1") || !build("de_DE", "UTF-8", "de_DE.utf8"))
    GTEST_SKIP() << "localedef cannot build the locales";
  setenv("LOCPATH", folder_.c_str(), 1);
  setenv("LC_ALL", "de_DE.ISO8859-1", 1);
  LogCapture log;
  ASSERT_EQ(display_open(0), 0);
  EXPECT_EQ(locale_setup(1), 0);
  EXPECT_NE(log.text().find("utf8 enabled for locale : de_DE.utf8"), std::string::npos)
      << log.text();
}

TEST_F(LocaleNamesTest, NoUtf8FormAnywhereLeavesCoreFonts) {
  if (!build("de_DE", "ISO-8859-1", "de_DE.ISO8859-1")) GTEST_SKIP() << "no localedef";
  setenv("LOCPATH", folder_.c_str(), 1);
  setenv("LC_ALL", "de_DE.ISO8859-1", 1);
  LogCapture log;
  ASSERT_EQ(display_open(0), 0);
  // The 8-bit locale itself exists here, but without a UTF-8 form the set-up ends with 14 and no
  // input method. Core fonts must still load afterwards.
  EXPECT_EQ(locale_setup(0), 14);
  EXPECT_EQ(g_display.input_method, nullptr);
  EXPECT_NE(log.text().find("utf8: no usable locale found de_DE.ISO8859-1"), std::string::npos)
      << log.text();
  ASSERT_EQ(theme_colour_set(0, "white", 0), 0);
  ASSERT_EQ(theme_font_set(0x40, "fixed"), 0);  // core fonts
  EXPECT_NE(theme_font_core(0x40), 0u);
}

TEST_F(FontsTest, NoLocaleLeavesCoreFonts) {
  // This locale does not exist in any form, so the status is again 14 but the log message is a
  // different one.
  setenv("LC_ALL", "xx_XX.ISO8859-1", 1);
  LogCapture log;
  ASSERT_EQ(display_open(0), 0);
  EXPECT_EQ(locale_setup(0), 14);
  EXPECT_EQ(g_display.input_method, nullptr);
  EXPECT_FALSE(g_display_options.flags & DISPLAY_UTF8);
  EXPECT_NE(log.text().find("Cannot enable utf8: no locale"), std::string::npos) << log.text();
  EXPECT_EQ(display_charset_check(0), 0);
  EXPECT_EQ(display_charset_check(1), 0);   // English: ISO 8859-1
  // Without UTF-8 the check can refuse a language, here with 1006, while 0 and 1 pass.
  EXPECT_EQ(display_charset_check(5), 1006);
  unsetenv("LC_ALL");
}

// Text on screens of every depth, over a canvas colour allocated by the program: anti-aliased
// glyphs show as ink of several grey levels inside their box, mostly canvas, never a solid bar.
class FontsDepthTest : public FontsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  FontsDepthTest() : FontsTest(GetParam()) {}

  // The grey levels (0-255, by the drawable's colormap) of the pixels of a rectangle.
  std::vector<int> greys(Drawable drawable, int x, int y, int w, int h) {
    XSync(g_display.main.display, False);
    Display* d = observer_->display();
    XWindowAttributes attributes{};
    // A pixmap has no colormap, so the window's is used even when the drawable is a pixmap.
    XGetWindowAttributes(d, window_->platform.x_window, &attributes);
    XImage* image = XGetImage(d, drawable, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    std::vector<int> out;
    // The empty result makes expect_readable fail with the name of the place, rather than crash
    // here.
    if (!image) return out;
    std::vector<XColor> colours(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) colours[size_t(j * w + i)].pixel = XGetPixel(image, i, j);
    XDestroyImage(image);
    // Pixel values mean different things at each depth, and at 8 bits they are only colormap
    // indices. The server turns them all into red, green and blue in one request.
    XQueryColors(d, attributes.colormap, colours.data(), int(colours.size()));
    // The channels are 16 bits wide and the division comes before the shift: three times 0xC0C0
    // averages to 0xC0C0, which gives 192.
    for (const XColor& c : colours) out.push_back((c.red + c.green + c.blue) / 3 >> 8);
    return out;
  }

  void expect_readable(const std::vector<int>& box, const char* where) {
    ASSERT_FALSE(box.empty()) << where;
    // More than two levels means shades between ink and canvas, thus anti-aliasing. The canvas is
    // 192, and the range 177 to 207 leaves room for a near match on shallow screens. A solid bar
    // fails because over a third of the box must be canvas.
    std::set<int> levels(box.begin(), box.end());
    int dark = 0, canvas = 0;
    for (int g : box) {
      if (g < 64) ++dark;
      if (g > 0xB0 && g < 0xD0) ++canvas;
    }
    EXPECT_GT(levels.size(), 2u) << where;
    EXPECT_GT(dark, 0) << where;
    EXPECT_GT(canvas, int(box.size()) / 3) << where;
  }
};

// The graphics module's ramp on displays of up to 8 bits, here a plain grey one.
void grey_ramp(uint8_t* entries, int32_t n) {
  // Entries are four bytes apart and the fourth byte is left alone. Level i of n is i * 255 / (n -
  // 1), so 16 entries go up in steps of 17; n must be at least 2.
  for (int32_t i = 0; i < n; ++i)
    entries[i * 4] = entries[i * 4 + 1] = entries[i * 4 + 2] = uint8_t(i * 255 / (n - 1));
}

TEST_P(FontsDepthTest, XftTextIsReadableOnWindowsAndPixmaps) {
  // The hook is installed before the display opens, so the ramp is available from the start.
  g_display_hooks.palette_ramp_fill = grey_ramp;
  ASSERT_EQ(display_open(0), 0);
  display_options_parse("utf8=\"DejaVu Sans 20\"");
  ASSERT_EQ(theme_colour_set(0, "#C0C0C0", 0), 0);
  ASSERT_EQ(theme_colour_set(0x22, "black", 0), 0);
  ASSERT_EQ(theme_font_set(0, nullptr), 0);
  start_and_open_window();
  ASSERT_TRUE(g_display_options.flags & DISPLAY_XFT);
  draw_set_colour(0x22);
  draw_set_font(0);
  const char* text = "Waves of ink";
  uint32_t length = uint32_t(std::strlen(text));
  Rect extent{};
  ASSERT_EQ(text_extent(text, length, &extent), 0);
  int w = extent.x2 - extent.x1, h = extent.y2 - extent.y1;
  draw_text(text, length, 20, 50);
  expect_readable(greys(window_->platform.x_window, 20 + extent.x1, 50 + extent.y1, w, h),
                  GetParam());

  // Off-screen buffers draw text the same way.
  DrawTarget buffer{};
  ASSERT_EQ(pixmap_target_create(200, 60, &buffer, window_), 0);
  DrawStackEntry entry{};
  draw_push(&entry, &buffer);
  // A new pixmap's contents are undefined in X, so it is filled with the canvas colour before text
  // is drawn over it.
  draw_set_colour(0);
  Rect all{0, 0, 200, 60};
  draw_fill_rect(&all);
  // Colour and font are set again because the pixmap is a different target from the window.
  draw_set_colour(0x22);
  draw_set_font(0);
  draw_text(text, length, 10, 40);
  draw_pop();
  expect_readable(greys(buffer.drawable, 10 + extent.x1, 40 + extent.y1, w, h), "pixmap");
  pixmap_target_destroy(&buffer);
}

INSTANTIATE_TEST_SUITE_P(Depths, FontsDepthTest,
                         ::testing::Values("640x480x8", "640x480x16", "640x480x24"));

}  // namespace

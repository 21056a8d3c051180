// The HTML manual in the program: a small manual of the test's own, read where the program reads
// its English manual, exported to a page that an HTML parser
// reads without complaint, with escaped text, entities or UTF-8 letters for accent escapes,
// anchors for every topic and the missing-chapter text for a topic the manual lacks; a warning
// before a chapter of another version; the manual's IMG tags with the size of their picture.
#include "tests/windows/program_windows_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/manual_html.h"
#include "app/manual_viewer.h"
#include "foundation/data_tree.h"
#include "foundation/help_manual.h"
#include "tests/support/disk_files.h"

namespace {

const char kManual[] =
    "/* A test manual. */\n"
    "\n"
    ">intro 1 Intro & more\n"
    "\n"
    "Caf\\'e and <-about the about page>.\n"
    "\n"
    "Second paragraph.\n"
    "\n"
    ">about 1 About\n"
    "\n"
    "Plain text.\n";

class ManualHtml : public ProgramWindowsFixture {
 protected:
  virtual const char* manual() { return kManual; }
  // The case's manual stands where the program reads the English manual while the case runs;
  // the shipped one comes back afterwards.
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    home_ = case_folder_;
    char path[kPathSize];
    ASSERT_EQ(lang_file_path(path, make_tag("ENGL"), make_tag("DOCS")), STATUS_OK);
    manual_path_ = path;
    shipped_ = text_file_read(manual_path_);
    manual_free();
    text_file_write(manual_path_, manual());
  }
  void TearDown() override {
    text_file_write(manual_path_, shipped_);
    manual_free();
    ProgramWindowsFixture::TearDown();
  }
  std::string exported() {
    std::string path = home_ + "/manual.html";
    EXPECT_EQ(export_manual_html("ENGL", path.c_str()), STATUS_OK);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What xmllint's HTML parser says about the page (empty when it reads it cleanly).
  std::string parser_complaints() {
    std::string command = "xmllint --html --noout '" + home_ + "/manual.html' 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    return out;
  }

  std::string home_, manual_path_, shipped_;
};

TEST_F(ManualHtml, ExportsAPageAParserReads) {
  ASSERT_FALSE(HasFatalFailure());
  std::string page = exported();
  EXPECT_EQ(page.rfind("<!DOCTYPE html><HTML>\n<HEAD>\n<META CONTENT=\"text/html; CHARSET=", 0), 0u);
  EXPECT_EQ(parser_complaints(), "");
  EXPECT_NE(page.find("Intro &amp; more"), std::string::npos) << "a title with '&'";
  EXPECT_NE(page.find("<H3 ALIGN=CENTER><CENTER>About </CENTER></H3>"), std::string::npos)
      << "a topic heading ends with its title's last letter";
  EXPECT_EQ(page.find('\0'), std::string::npos);
  EXPECT_NE(page.find("&lt;Missing chapter&gt;"), std::string::npos) << "'<' and '>' are escaped";
  char charset[32];
  html_charset(charset, sizeof charset);
  if (std::string(charset) == "UTF-8") {
    EXPECT_NE(page.find("Caf\xC3\xA9"), std::string::npos);
  } else {
    EXPECT_EQ(std::string(charset).rfind("ISO-8859-", 0), 0u) << charset;
    EXPECT_NE(page.find("Caf&eacute;"), std::string::npos);
  }
  EXPECT_NE(page.find("CHARSET=" + std::string(charset) + "\""), std::string::npos);
  // Every listed topic has its anchor; a topic the manual lacks gets the missing text.
  EXPECT_NE(page.find("<A NAME=\"ch.1.\">"), std::string::npos);
  EXPECT_NE(page.find("<A HREF=\"#ch.1.\">"), std::string::npos);
  EXPECT_NE(page.find("This chapter is entirely missing"), std::string::npos);
  EXPECT_NE(page.find("</FONT>\n</BODY>\n</HTML>\n"), std::string::npos);
  for (std::string::size_type at = 0, next; at < page.size(); at = next + 1) {
    next = page.find('\n', at);
    if (next == std::string::npos) break;
    std::string line = page.substr(at, next - at);
    if (line.find("<META") == 0 || line.find(' ') == std::string::npos) continue;
    EXPECT_LE(line.size(), 100u) << line;
  }
}

TEST_F(ManualHtml, AFileThatCannotBeCreatedAnswers1008) {
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(export_manual_html("ENGL", (home_ + "/none/manual.html").c_str()), STATUS_IO);
}

// Chapters written for another manual version than the program's topics carry a warning
// before their text; a chapter of the matching version has none.
const char kVersionedManual[] =
    ">intro 1 Intro\n"
    "\n"
    "Current text.\n"
    "\n"
    ">about 2 About\n"
    "\n"
    "Newer text.\n";

class ManualHtmlVersions : public ManualHtml {
 protected:
  const char* manual() override { return kVersionedManual; }
};

TEST_F(ManualHtmlVersions, AChapterOfAnotherVersionIsFlaggedBeforeItsText) {
  ASSERT_FALSE(HasFatalFailure());
  std::string page = exported();
  EXPECT_EQ(parser_complaints(), "");
  for (char& c : page) c = c == '\n' ? ' ' : c;  // words may break onto the next line
  const std::string newer = "written for a newer version";
  size_t about = page.find("<A NAME=\"ch.");
  about = page.find("<CENTER>About", about);
  ASSERT_NE(about, std::string::npos);
  size_t warning = page.find(newer, about);
  ASSERT_NE(warning, std::string::npos) << page;
  EXPECT_LT(warning, page.find("Newer text."));
  EXPECT_EQ(page.find(newer), warning) << "only the newer chapter is flagged";
  EXPECT_EQ(page.find("older version"), std::string::npos) << "the matching chapter is not flagged";
}

// Tags the manual carries are written as tags; an IMG tag gets the size of its picture when the
// picture loads, and is left as it is when it does not.
const char kPictureManual[] =
    ">intro 1 Intro\n"
    "\n"
    "See <@IMG SRC=\"pics/frame.bmp\" ALT=\"frame\"> and <@IMG SRC=\"pics/none.bmp\">.\n";

class ManualHtmlPictures : public ManualHtml {
 protected:
  const char* manual() override { return kPictureManual; }
};

// A 3 x 2 picture, 24 bits a pixel, bottom-up rows padded to 4 bytes.
std::string small_bmp() {
  std::string b;
  auto le = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  const uint32_t row = 12, pixels = row * 2;
  b += "BM";
  le(54 + pixels, 4);
  le(0, 4);
  le(54, 4);
  le(40, 4);
  le(3, 4);
  le(2, 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(pixels, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  b += std::string(pixels, char(0x80));
  return b;
}

TEST_F(ManualHtmlPictures, AnImgTagGetsTheSizeOfItsPicture) {
  ASSERT_FALSE(HasFatalFailure());
  std::string before = program_folder();
  mkdir((home_ + "/prog").c_str(), 0775);
  mkdir((home_ + "/prog/pics").c_str(), 0775);
  std::ofstream(home_ + "/prog/pics/frame.bmp", std::ios::binary) << small_bmp();
  program_folder_set_from((home_ + "/prog/tamlo").c_str());
  std::string page = exported();
  // Back to the program's folder (the data root it was started with names it without the
  // closing '/').
  if (!before.empty() && before.back() != '/') before += '/';
  program_folder_set_from((before + "tamlo").c_str());
  EXPECT_EQ(parser_complaints(), "");
  for (char& c : page) c = c == '\n' ? ' ' : c;
  EXPECT_NE(page.find("<IMG SRC=\"pics/frame.bmp\" ALT=\"frame\" WIDTH=3 HEIGHT=2>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<IMG SRC=\"pics/none.bmp\">"), std::string::npos) << "a missing picture";
}

}  // namespace

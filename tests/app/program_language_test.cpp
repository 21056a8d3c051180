// Language files as a translator works with them, through the program's command line: a file
// that -s writes is read back by -r and by the program's own start-up, quote escapes and accented
// letters included; -l and the language that a -s file name names decide the texts over the
// user's configured language; a file that cannot be read is named in the log with its line. The
// shipped manual, exported by -g, flags none of its topics as written for another version.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/program_folder.h"

namespace {

// A German translation as a translator writes it: UTF-8 letters, an accent written with its
// backslash, and the quote escapes of the English message texts.
const char kGerman[] =
    "/* GERM base */\n"
    "close = \"Zur\\:uck\"\n"
    "cancel = \"Abbrüche\"\n"
    "no_file = \"Datei \\^\"%s\\'\" fehlt.\"\n";

class ProgramLanguages : public Program {
 protected:
  void language_file(const std::string& name, const std::string& text) {
    std::ofstream(folder_.folder() + "/var/langs/" + name) << text;
  }
  std::string file(const std::string& name) { return text_file_read(folder_.folder() + "/" + name); }
};

TEST_F(ProgramLanguages, TheEnglishFileThatDashSWritesIsReadBack) {
  folder_.run(server_, "-s engl.lng");
  std::string written = file("engl.lng");
  // The quote escapes keep their backslash, without which the quote would end the text.
  EXPECT_NE(written.find("\"File \\^\"%s\\'\" not found, operation canceled.\""), std::string::npos)
      << written.substr(0, 2000);
  std::string report = folder_.run(server_, "-r engl.lng");
  EXPECT_EQ(report.find("not read: syntax error"), std::string::npos) << report.substr(0, 400);
  EXPECT_NE(report.find("S no_file:\n    base :\n      File \"%s\" not found, operation "
                        "canceled.\n    1:\n      File \"%s\" not found"),
            std::string::npos)
      << report.substr(0, 400);
  EXPECT_EQ(folder_.log().find("not read: syntax error"), std::string::npos) << folder_.log();
}

TEST_F(ProgramLanguages, AGermanFileWrittenByDashSIsReadBackWithItsLetters) {
  language_file("germbase.lng", kGerman);
  for (const char* option : {"-s", "-S"}) {
    std::string command = std::string(option) + " germbase.lng";
    folder_.run(server_, command);
    std::string written = file("germbase.lng");
    EXPECT_NE(written.find("language      :       German / Deutsch"), std::string::npos) << option;
    EXPECT_NE(written.find("close                   = \"Zurück\""), std::string::npos)
        << option << ":\n" << written.substr(0, 1500);
    EXPECT_NE(written.find("cancel                  = \"Abbrüche\""), std::string::npos) << option;
    EXPECT_NE(written.find("\"Datei \\^\"%s\\'\" fehlt.\""), std::string::npos) << option;
    std::string report = folder_.run(server_, "-r germbase.lng");
    EXPECT_EQ(report.find("not read: syntax error"), std::string::npos) << option << ": " << report.substr(0, 400);
    EXPECT_NE(report.find("    1:\n      Datei \"%s\" fehlt."), std::string::npos)
        << option << ": " << report.substr(0, 400);
    EXPECT_NE(report.find("    1:\n      Zurück\n"), std::string::npos) << option;
    // The written file serves as the program's own German texts.
    std::rename((folder_.folder() + "/germbase.lng").c_str(),
                (folder_.folder() + "/var/langs/germbase.lng").c_str());
    folder_.run(server_, "-l germ -s out.lng");
    EXPECT_NE(file("out.lng").find("close                   = \"Zurück\""), std::string::npos)
        << option;
  }
}

TEST_F(ProgramLanguages, TheForcedLanguageDecidesOverTheUsersLanguage) {
  language_file("germbase.lng", kGerman);
  struct Case {
    const char* user_language;  // the user configuration's LANGUAGE line, or null
    const char* arguments;
    const char* output;
    const char* close;
  } cases[] = {
      {nullptr, "-s out.lng", "out.lng", "Close"},
      {nullptr, "-l germ -s out.lng", "out.lng", "Zurück"},
      {nullptr, "-L GERM -s out.lng", "out.lng", "Zurück"},
      {"GERM", "-s out.lng", "out.lng", "Zurück"},
      {"GERM", "-l engl -s out.lng", "out.lng", "Close"},
      {"GERM", "-l xxxx -s out.lng", "out.lng", "Close"},
      {"GERM", "-s englbase.lng", "englbase.lng", "Close"},
      {nullptr, "-s germbase.lng", "germbase.lng", "Zurück"},
  };
  for (const Case& c : cases) {
    std::string config = folder_.folder() + "/var/ucnf";
    std::remove(config.c_str());
    if (c.user_language) std::ofstream(config) << "LANGUAGE " << c.user_language << "\n";
    std::remove((folder_.folder() + "/" + c.output).c_str());
    folder_.run(server_, c.arguments);
    std::string expected = std::string("close                   = \"") + c.close + "\"";
    EXPECT_NE(file(c.output).find(expected), std::string::npos)
        << (c.user_language ? c.user_language : "-") << " " << c.arguments;
  }
}

// The capture messages of the Record panel and the camera row, and the messages of the picture
// window's panels, are numbered texts with their keys: the English file that -s writes holds
// them, and a translation of a key is what the program shows in that language.
// Fault: they were English written in the code, which no language file reached.
TEST_F(ProgramLanguages, TheCaptureMessagesAreTranslated) {
  const struct {
    const char* key;
    const char* english;
  } texts[] = {
      {"capture_no_picture", "No picture came from the capture device, so nothing was captured"},
      {"camera_move_uncaptured", "The camera move drawn on the camera row has not been captured"},
      {"capture_name_unusable", "the name field names a folder"},
      {"capture_write_failed", "The captured picture could not be written into the level."},
      {"level_name_not_unique", "Warning! Both the name of the cursor"},
      {"no_capture_possible", "No capture is possible while"},
      {"no_morph", "No morph created yet. First deform the picture with this morph"},
      {"no_pattern", "No pattern defined. If you want to fill with pattern, get a pattern"},
      {"wrong_resolution", "Some selected pictures have incorrect pixel resolution."},
      {"delete_hq_bits", "The selected picture sublayer contains high color depth"},
      {"no_pic_for_pattern", "You can only get the pattern from an existing"},
      {"no_sublayer", "The selected picture sublayer does not exist yet."},
      {"has_palette", "The current sublayer contains attached palette data."},
      {"range_no_colors", "The file holds no colors. The color range is left as it was."},
  };
  folder_.run(server_, "-s engl.lng");
  const std::string english = file("engl.lng");
  std::string german = "/* GERM base */\n";
  for (const auto& t : texts) {
    EXPECT_NE(english.find(t.key), std::string::npos) << t.key;
    EXPECT_NE(english.find(t.english), std::string::npos) << t.key;
    german += std::string(t.key) + " = \"Nicht aufgenommen.\"\n";
  }
  language_file("germbase.lng", german);
  folder_.run(server_, "-l germ -s out.lng");
  const std::string translated = file("out.lng");
  for (const auto& t : texts) {
    std::string line = t.key;
    line.resize(24, ' ');
    EXPECT_NE(translated.find(line + "= \"Nicht aufgenommen.\""), std::string::npos) << t.key;
  }
}

TEST_F(ProgramLanguages, AFileThatCannotBeReadIsNamedWithItsLine) {
  language_file("germbase.lng", "close = \"Zu\"\n\ncancel = \"Ab\" / \n");
  folder_.run(server_, "-l germ -s out.lng");
  // The file is passed over whole, and the log says where reading stopped.
  EXPECT_NE(file("out.lng").find("close                   = \"Close\""), std::string::npos);
  EXPECT_NE(folder_.log().find("Language file " + folder_.folder() +
                               "/var/langs/germbase.lng not read: syntax error in line 3"),
            std::string::npos)
      << folder_.log();
  std::string report = folder_.run(server_, "-r var/langs/germbase.lng");
  EXPECT_NE(report.find("var/langs/germbase.lng not read: syntax error in line 3"),
            std::string::npos)
      << report;
}

TEST_F(ProgramLanguages, NoTopicOfTheShippedManualIsFlaggedForAnotherVersion) {
  folder_.run(server_, "-g engl manual.html");
  std::string page = file("manual.html");
  ASSERT_NE(page.find("Introduction"), std::string::npos) << page.substr(0, 400);
  ASSERT_NE(page.find("Line test station"), std::string::npos);
  for (char& c : page) c = c == '\n' ? ' ' : c;  // words may break onto the next line
  EXPECT_EQ(page.find("written for a newer version"), std::string::npos);
  EXPECT_EQ(page.find("written for an older version"), std::string::npos);
}

}  // namespace

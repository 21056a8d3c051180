// A still camera's settings: the entries read from its configuration tree (which widgets become
// settings, their short names, values and counts) and the events that write values back.
#include <gtest/gtest.h>

#include "capture/camera_settings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/camera_settings_dialog.h"
#include "capture/digitizer_settings_file.h"
#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "foundation/tag.h"
#include "tests/support/log_capture.h"
#include "tests/capture/settings_tree.h"
#include "tests/capture/stand_in_fixture.h"

namespace {

class CameraSettingsTest : public StandInFixture {
 protected:
  void SetUp() override {
    StandInFixture::SetUp();
    cameras({{"Cam A", "usb:1"}});
    // The tree has to be in place before the first read, which the kSettingsBuilt event at the end
    // of SetUp starts.
    stand_in()->config = tree.root();
    gphoto2_open(0);
    ASSERT_NE(gphoto2_cameras(), nullptr);
    camera = gphoto2_cameras();
    ASSERT_EQ(vdigi_client_init(&client, nullptr), &camera->info);
    // Zeroed memory, so the entry list is null until the first event fills it.
    dialog = static_cast<CameraSettingsDialog*>(std::calloc(1, sizeof(CameraSettingsDialog)));
    dialog->camera = camera;
    dialog->callback = gphoto2_config_write;
    // The same four characters must stand in the head of a values file for that file to be
    // accepted for this dialog.
    dialog->identity = make_tag("GP2M");
    camera->dialog = dialog;
    // Reads the tree once, so each test starts with a filled list. Tests that change the tree send
    // kSettingsRebuilt to read it again.
    gphoto2_config_write(dialog, 0, 0, kSettingsBuilt);
  }
  void TearDown() override {
    if (camera->dialog) gphoto2_config_write(dialog, 0, 0, kSettingsClosed);
    if (client.slot) client.message(&client, kVdigiDetach);
    StandInFixture::TearDown();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (CameraSettingsEntry* e = dialog->entries; e; e = e->next) out.push_back(e->short_name);
    return out;
  }
  // Zero-based position in the list, the form in which events name a setting. It stops at the
  // first match, and an unknown name gives -1.
  int32_t row_of(const char* name) {
    int32_t row = 0;
    for (CameraSettingsEntry* e = dialog->entries; e; e = e->next, ++row)
      if (std::string(e->short_name) == name) return row;
    return -1;
  }
  // Looks the entry up afresh on each call, so a test can use it again after a rebuild without
  // keeping a pointer into the old list.
  CameraSettingsEntry* entry(const char* name) {
    return camera_settings_entry_at(dialog->entries, row_of(name));
  }
  SettingsTree tree;
  StillCamera* camera = nullptr;
  CameraSettingsDialog* dialog = nullptr;
  VdigiClient client{};
};

TEST_F(CameraSettingsTest, WritableSettingsBecomeEntriesWithUniqueShortNames) {
  // A short name is up to nine characters of the widget's name and a two-digit number:
  // "exposurecomp" gives "exposurec01", "zoomstep0" gives "zoomstep001". That is at most 11
  // characters, which with the terminator fills the 12-byte name field of a values file.
  EXPECT_EQ(names(), (std::vector<std::string>{"whitebala01", "exposurec01", "whitebala02",
                                               "zoomstep001", "autofocus01", "visible01",
                                               "iso01", "aperture01"}))
      << "no one-choice menu, text, read-only widget or setting below the eighth level";
  // Dialog and camera share one list rather than holding a copy each.
  EXPECT_EQ(dialog->entries, camera->entries);
  const CameraSettingsEntry* wb = entry("whitebala01");
  EXPECT_EQ(wb->value, 1);
  EXPECT_EQ(wb->count, 3u);
  EXPECT_STREQ(wb->label, "White balance");
  EXPECT_STREQ(wb->choices[2], "Shade");
  // The choice array ends with a null pointer after its count of 3 entries.
  EXPECT_EQ(wb->choices[3], nullptr);
  EXPECT_EQ(entry("exposurec01")->count, 4u) << "a range of two values counts at least 4";
  EXPECT_EQ(entry("autofocus01")->count, 3u);
  EXPECT_EQ(entry("autofocus01")->value, 1);
  // Values are positions from 0, so with a count of 25 the highest valid one is 24.
  EXPECT_EQ(entry("iso01")->value, 12);
  EXPECT_EQ(entry("iso01")->count, 25u);
  const CameraSettingsEntry* zoom = entry("zoomstep001");
  EXPECT_EQ(zoom->count, 256u) << "a step of 0 spreads 256 steps from minimum to maximum";
  EXPECT_EQ(zoom->value, 102) << "(14 - 10) / (10 / 255) = 102";
  // The list is linked both ways, in tree order.
  EXPECT_EQ(entry("exposurec01")->previous, entry("whitebala01"));
}

TEST_F(CameraSettingsTest, ARangeWithoutAUsableStepGets256StepsOverItsRange) {
  // Zero, negative, not-a-number and both infinities must all be caught. A test for zero alone
  // would let the others through into the division.
  const float steps[] = {0.0f, -2.5f, std::nanf(""), INFINITY, -INFINITY};
  for (float step : steps) {
    tree.stepless_->step = step;
    // Set back in each pass because the pass ends by writing 12. Read again, 12 would be position
    // 51, and setting 51 would then change nothing.
    tree.stepless_->value = 14;
    gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
    const CameraSettingsEntry* zoom = entry("zoomstep001");
    ASSERT_NE(zoom, nullptr) << step;
    EXPECT_EQ(zoom->count, 256u) << step;
    EXPECT_EQ(zoom->value, 102) << step;
    stand_in()->writes.clear();
    // Position 51 goes back to a value as 10 + 51 x (10 / 255) = 12.
    gphoto2_config_write(dialog, row_of("zoomstep001"), 51, kSettingsSet);
    EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"zoomstep0=12"})) << step;
  }
}

TEST_F(CameraSettingsTest, ShortNamesCountUpToNinetyAndStop) {
  // 95 more settings whose names share the nine characters "whitebala", met after the first.
  StandInWidget* section = tree.root()->children[0];
  // The section's child list takes plain pointers. Holding the widgets by unique_ptr keeps their
  // addresses fixed while this vector grows.
  std::vector<std::unique_ptr<StandInWidget>> more;
  for (int i = 0; i < 95; ++i) {
    more.push_back(std::make_unique<StandInWidget>());
    more.back()->type = 4;
    more.back()->name = "whitebalanceextra" + std::to_string(i);
    section->children.push_back(more.back().get());
  }
  gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
  std::vector<std::string> seen = names();
  // Rows 0 and 1 are whitebala01 and exposurec01, so from row 2 on the row number equals the
  // number in the name, up to row 90.
  EXPECT_EQ(seen[2], "whitebala02");
  EXPECT_EQ(seen[9], "whitebala09");
  EXPECT_EQ(seen[10], "whitebala10") << "after 09 the first digit goes up";
  EXPECT_EQ(seen[90], "whitebala90");
  // Names are no longer unique from here on, and a search by name finds only the first
  // whitebala90.
  EXPECT_EQ(seen[91], "whitebala90") << "at 90 the counting stops";
  // Takes the plain pointers out again before the widgets are destroyed at the end of the test;
  // the tree is still in use during TearDown.
  section->children.resize(section->children.size() - 95);
}

TEST_F(CameraSettingsTest, ChosenValuesAreAppliedWithinTheWidgetsBoundsThenTheTreeIsWritten) {
  // Position 3 of a 0..1 range writes its maximum.
  gphoto2_config_write(dialog, row_of("exposurec01"), 3, kSettingsSet);
  EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"exposurecomp=1"}));
  EXPECT_EQ(stand_in()->set_configs, 1);
  // The entry holds what the camera took, 1, and not the requested position 3.
  EXPECT_EQ(entry("exposurec01")->value, 1) << "read back after the write";
  // The value it has already: nothing happens.
  gphoto2_config_write(dialog, row_of("exposurec01"), 1, kSettingsSet);
  // The count stays at 1: an unchanged value is caught before anything reaches the camera.
  EXPECT_EQ(stand_in()->set_configs, 1);
  // A choice beyond the widget's and a toggle above 2 are not applied, the tree still written.
  stand_in()->writes.clear();
  // White balance has 3 choices, positions 0 to 2, so 7 has no text to write. The autofocus toggle
  // also ends at 2, so 3 is refused.
  gphoto2_config_write(dialog, row_of("whitebala01"), 7, kSettingsSet);
  gphoto2_config_write(dialog, row_of("autofocus01"), 3, kSettingsSet);
  EXPECT_TRUE(stand_in()->writes.empty());
  gphoto2_config_write(dialog, row_of("whitebala02"), 2, kSettingsSet);
  // The last of the 256 positions lands on the maximum: 10 + 255 x (10 / 255) = 20.
  gphoto2_config_write(dialog, row_of("zoomstep001"), 255, kSettingsSet);
  EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"whitebalanceadjust=+1", "zoomstep0=20"}));
}

TEST_F(CameraSettingsTest, ResetsGoBackToTheReferenceValuesAndWriteOnlyWhatDiffers) {
  gphoto2_config_write(dialog, 0, 0, kSettingsResetAll);
  EXPECT_EQ(stand_in()->set_configs, 0) << "no reference table: nothing at all";
  // A marker value that cannot be an answer for iso, whose positions end at 24. If it is still
  // there, the event did not touch the answer.
  dialog->answer = 77;
  gphoto2_config_write(dialog, row_of("iso01"), 0, kSettingsReference);
  EXPECT_EQ(dialog->answer, 77) << "without a table the answer stays as the caller set it";
  // The table takes the values of this moment as references, so it has to be filled before iso and
  // aperture are changed below.
  ASSERT_EQ(camera_references_fill(camera), 0);
  gphoto2_config_write(dialog, row_of("iso01"), 20, kSettingsSet);
  gphoto2_config_write(dialog, row_of("aperture01"), 5, kSettingsSet);
  gphoto2_config_write(dialog, row_of("iso01"), 0, kSettingsReference);
  // The answer is the reference position 12, although the current value is 20 by now.
  EXPECT_EQ(dialog->answer, 12);
  stand_in()->writes.clear();
  // The two sets above have already raised the counter, so the reset is measured as a difference.
  const int writes = stand_in()->set_configs;
  gphoto2_config_write(dialog, 0, 0, kSettingsResetAll);
  // Just the two changed settings out of eight are written, in list order, with the text of the
  // choice rather than its position.
  EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"iso=c12", "aperture=f3"}));
  EXPECT_EQ(stand_in()->set_configs, writes + 1) << "the tree is written once";
  // Reset this on a setting at its reference value writes no value.
  stand_in()->writes.clear();
  // Reset all has brought iso back to 12, so the single reset finds no difference.
  gphoto2_config_write(dialog, row_of("iso01"), 0, kSettingsReset);
  EXPECT_TRUE(stand_in()->writes.empty());
  // Event 6 applies every entry's current value.
  gphoto2_config_write(dialog, 0, 0, kSettingsApplyAll);
  EXPECT_EQ(stand_in()->writes.size(), 8u);
}

TEST_F(CameraSettingsTest, ACameraWithoutConfigurationGivesAnEmptyList) {
  stand_in()->config_fails = true;
  gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
  // SetUp had filled the list, so a null here also shows that a failed read drops the old entries.
  EXPECT_EQ(dialog->entries, nullptr);
  // Without any entry the configuration is written at once.
  gphoto2_config_write(dialog, 0, 0, kSettingsResetAll);
  EXPECT_EQ(stand_in()->set_configs, 0) << "nothing read: no tree to write";
}

TEST_F(CameraSettingsTest, WithTheResetOptionTheCameraIsStartedAgainBeforeEachRead) {
  g_display_options.capture_flags = CAPTURE_GPHOTO2_RESET;
  // Opening the camera may already have counted starts, so inits is compared as a difference. The
  // exits count is compared outright and has to be 0 up to here.
  const int inits = stand_in()->inits;
  gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
  EXPECT_EQ(stand_in()->inits, inits + 1);
  EXPECT_EQ(stand_in()->exits, 1);
  // The exit still comes first, so this read has no running camera to fall back on and leaves the
  // list empty.
  stand_in()->init_fails = true;
  gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
  EXPECT_EQ(dialog->entries, nullptr) << "a failed start ends the read";
}

// The values file of the dialog's "Save values" and "Load values".
class DigitizerSettingsFile : public CameraSettingsTest {
 protected:
  void SetUp() override {
    CameraSettingsTest::SetUp();
    // mkdtemp writes the unique name over the six X characters, so this must be a writable array.
    // Each test gets a folder of its own.
    char folder[] = "/tmp/tamlo_vdigi_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    std::system(("rm -rf " + folder_).c_str());
    CameraSettingsTest::TearDown();
  }
  // Saving and loading both clear the request's data pointer, so a request has to be prepared
  // again before each use.
  void request_for(FileRequest* r, const char* name) {
    file_request_init(r);
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name);
    r->data = dialog;
  }
  // A file that does not exist gives an empty vector, the same as an empty file.
  std::vector<uint8_t> bytes(const char* name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the test goes on to load them.
  void write(const char* name, const std::vector<uint8_t>& b) {
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // One 20-byte record: the name padded with zeros to 12 bytes, then value and count as big-endian
  // words at 12 and 16. A value of -1 is stored as FF FF FF FF.
  static std::vector<uint8_t> record(const char* name, int32_t value, uint32_t count) {
    std::vector<uint8_t> r(20, 0);
    std::memcpy(r.data(), name, std::strlen(name));
    be32_write(r.data() + 12, uint32_t(value));
    be32_write(r.data() + 16, count);
    return r;
  }
  // The 12-byte head: "ZEMB", four characters of identity and a big-endian length. The length
  // counts the record bytes after the head, so two records give 40.
  static std::vector<uint8_t> head(const char* identity, uint32_t length) {
    std::vector<uint8_t> h = {'Z', 'E', 'M', 'B'};
    h.insert(h.end(), identity, identity + 4);
    h.resize(12);
    be32_write(h.data() + 8, length);
    return h;
  }
  std::string folder_;
};

TEST_F(DigitizerSettingsFile, SavedValuesLoadBackAndAreWrittenToTheCamera) {
  FileRequest r;
  request_for(&r, "camera.vdig");
  vdigi_settings_save(&r, 0);
  EXPECT_EQ(r.data, nullptr) << "the request's link to the dialog is cleared";
  const std::vector<uint8_t> b = bytes("camera.vdig");
  // Eight entries of 20 bytes after the head: 172 bytes in all, of which the length field counts
  // 160.
  ASSERT_EQ(b.size(), 12u + 8 * 20);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZEMBGP2M");
  EXPECT_EQ(be32_read(b.data() + 8), 160u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 12)), "whitebala01");
  // Byte 23 is the last of the first name field (12 + 11): the terminator behind an 11-character
  // name. Value and count follow at 24 and 28.
  EXPECT_EQ(b[23], 0);
  EXPECT_EQ(be32_read(b.data() + 24), 1u);
  EXPECT_EQ(be32_read(b.data() + 28), 3u);
  // Other values on the camera; loading the file brings the saved ones back.
  gphoto2_config_write(dialog, row_of("whitebala01"), 2, kSettingsSet);
  gphoto2_config_write(dialog, row_of("iso01"), 3, kSettingsSet);
  stand_in()->writes.clear();
  request_for(&r, "camera.vdig");
  LogCapture log;
  vdigi_settings_load(&r, 0);
  EXPECT_EQ(entry("whitebala01")->value, 1);
  EXPECT_EQ(entry("iso01")->value, 12);
  EXPECT_EQ(stand_in()->writes.size(), 8u) << "every entry's value is written";
  EXPECT_EQ(log.text().find("damaged"), std::string::npos);
}

TEST_F(DigitizerSettingsFile, RecordsOutOfRangeOrOfAnotherCountAreSkippedAndADamagedFileChangesNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t iso, wb;  // the values after loading
    bool damaged;
  };
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // A record that does not fit its entry is skipped alone: in the first case iso 25 is refused, as
  // positions end at 24, yet white balance still becomes 2. A wrong length or head refuses the
  // whole file: 60 promises three records where one follows, 30 is one and a half, and 20 with two
  // records leaves bytes over.
  const Case cases[] = {
      {"value equal to its count", join({head("GP2M", 40), record("iso01", 25, 25),
                                         record("whitebala01", 2, 3)}),
       12, 2, false},
      {"negative value", join({head("GP2M", 20), record("iso01", -1, 25)}), 12, 1, false},
      {"another count", join({head("GP2M", 20), record("iso01", 3, 24)}), 12, 1, false},
      {"length beyond the records", join({head("GP2M", 60), record("iso01", 4, 25)}), 12, 1,
       true},
      {"length not a whole record", join({head("GP2M", 30), record("iso01", 5, 25)}), 12, 1,
       true},
      {"bytes beyond the length", join({head("GP2M", 20), record("iso01", 5, 25),
                                        record("whitebala01", 2, 3)}),
       12, 1, true},
      {"head cut short", {'Z', 'E', 'M', 'B', 'G', 'P'}, 12, 1, true},
      {"another device", join({head("XXXX", 20), record("iso01", 6, 25)}), 12, 1, true},
      {"empty", head("GP2M", 0), 12, 1, false},
  };
  for (const Case& c : cases) {
    // Every case starts from iso 12 and white balance 1, as an earlier case may have changed them.
    // These sets run before the write log is cleared, so they do not count.
    gphoto2_config_write(dialog, row_of("iso01"), 12, kSettingsSet);
    gphoto2_config_write(dialog, row_of("whitebala01"), 1, kSettingsSet);
    write("in.vdig", c.file);
    stand_in()->writes.clear();
    FileRequest r;
    request_for(&r, "in.vdig");
    LogCapture log;
    vdigi_settings_load(&r, 0);
    EXPECT_EQ(entry("iso01")->value, c.iso) << c.what;
    EXPECT_EQ(entry("whitebala01")->value, c.wb) << c.what;
    EXPECT_EQ(log.text().find("load vdigi settings: damaged file") != std::string::npos, c.damaged)
        << c.what;
    // A damaged or refused file leaves the camera alone; a sound one writes every entry again.
    EXPECT_EQ(stand_in()->writes.size(), c.damaged ? 0u : 8u) << c.what;
    EXPECT_EQ(log.text().find("Failed to load file") != std::string::npos, c.damaged) << c.what;
  }
}

TEST_F(DigitizerSettingsFile, ACameraWithoutSettingsSavesTheHeadAlone) {
  stand_in()->config_fails = true;
  gphoto2_config_write(dialog, 0, 0, kSettingsRebuilt);
  FileRequest r;
  request_for(&r, "none.vdig");
  vdigi_settings_save(&r, 0);
  // With no entries the file is still valid: a head whose length is 0.
  const std::vector<uint8_t> b = bytes("none.vdig");
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(be32_read(b.data() + 8), 0u);
  // A cancelled request does nothing but forget the dialog.
  request_for(&r, "cancelled.vdig");
  vdigi_settings_save(&r, kRequestCancelled);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_TRUE(bytes("cancelled.vdig").empty());
}

}  // namespace

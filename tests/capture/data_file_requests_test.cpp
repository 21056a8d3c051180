// Raw data file requests: the block written whole through a temporary file, the load's 8,187
// bytes after their count, the path-only load, the failures a caller sees (a missing file and
// a failed read answer 1008), the user's file rights checked at completion, and the locations
// the completions remember.
#include "tests/gui/widget_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camera/cam_module.h"
#include "capture/camera_window_geometry.h"
#include "capture/capture_settings_files.h"
#include "capture/data_file_requests.h"
#include "files/file_batch.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "display/display_state.h"
#include "display/window_record.h"
#include "gui/message_codes.h"
#include "files/rights_file.h"
#include "scene/attribute_chain.h"
#include "scene/save_module.h"
#include "foundation/handle_memory.h"
#include "tests/support/log_capture.h"
#include "tests/windows/open_messages.h"
#include "windows/selector/file_selector_window.h"

namespace {

// What the caller of a raw load saw.
struct RawLoadSeen {
  int calls = 0;
  int32_t status = -1;
  std::vector<uint8_t> bytes;
  bool had_result = false;
};
// The completion gets only the request and a status, so what it saw reaches the tests through this
// global, which must be reset before each load that is counted.
RawLoadSeen g_raw_seen;

void raw_load_caller(FileRequest* request, int32_t status) {
  ++g_raw_seen.calls;
  g_raw_seen.status = status;
  // The result points to the shared scratch buffer only while the callback runs, and raw_load
  // checks that it has been put back afterwards. The bytes are therefore copied out here.
  g_raw_seen.had_result = request->result == scratch_buffer();
  if (g_raw_seen.had_result) {
    const auto* b = reinterpret_cast<const uint8_t*>(request->result);
    // The buffer starts with a 4-byte count and the data follows it. When the result is not the
    // scratch buffer, no count is read.
    uint32_t n;
    std::memcpy(&n, b, 4);
    g_raw_seen.bytes.assign(b + 4, b + 4 + n);
  }
}

class RawDataFiles : public ConfiguredFixture {
 protected:
  void SetUp() override {
    ConfiguredFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this check is what
    // stops the rest from running on a half-built fixture.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_cam(), STATUS_OK);
    ASSERT_NE(file_state(), nullptr);
    folder_ = home_ + "/data";
    mkdir(folder_.c_str(), 0775);
    g_raw_seen = RawLoadSeen{};
  }
  void TearDown() override {
    file_state()->rights = 0;
    // A refused save tells the user in a message window; it goes with the test, not with the
    // window lists the next test starts afresh.
    open_messages_close();
    exit_cam();
    ConfiguredFixture::TearDown();
  }
  // A request as the selector leaves it: folder and name chosen.
  void chosen(FileRequest* r, const char* name) {
    file_request_init(r);
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name);
  }
  // A raw load through the real selector: the chosen file is made the remembered location the
  // request opens in, then the selector is confirmed (status 0) or closed (cancelled).
  void raw_load(const char* name, int32_t kind, int32_t status = 0) {
    FileRequest where;
    chosen(&where, name);
    // Kind 0 uses the general location, 1 and 4 the settings file's and the rest the capture
    // settings'. The choice has to match the one the request makes, or the name check below fails.
    const DataLocation location = kind == 0 ? kLocationGeneral
                                  : (kind == 1 || kind == 4) ? kLocationSettingsFile
                                                             : kLocationCaptureSettings;
    data_location_exchange(&where, location, 1);
    FileRequest r;
    file_request_init(&r);
    r.done = raw_load_caller;
    ASSERT_EQ(generic_load_request(&r, kind), STATUS_OK);
    ASSERT_NE(r.selector, nullptr);
    EXPECT_STREQ(r.name, name) << "the request opens in the remembered location";
    // The status only chooses the route and is not passed on: 0 confirms and anything else closes
    // the selector, whereupon the request itself reports 10 to the caller.
    if (status == 0)
      file_selector_confirm(&r, r.selector);
    else
      file_request_close(&r, 0);
    // While the selector is open the load keeps its own completion and result in the request; both
    // must be the caller's again once it has ended.
    EXPECT_EQ(r.done, raw_load_caller) << "the caller's callback is back";
    EXPECT_NE(reinterpret_cast<void*>(r.result), scratch_buffer()) << "the result is restored";
    file_request_close(&r, 0);
  }
  // A file that does not exist reads as an empty vector, which the check after the cancelled save
  // relies on.
  std::vector<uint8_t> bytes(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // Builds a save block: one header word, then n pattern bytes. The header's low bits carry the
  // length and bit 31 picks the settings file location, so 0x80000010 means 16 bytes for that
  // location, and n must agree with it. The block comes from malloc and passes to the save, so a
  // test must not free it.
  static uint32_t* block(uint32_t word, uint32_t n) {
    auto* b = static_cast<uint32_t*>(std::malloc(4 + n));
    b[0] = word;
    for (uint32_t i = 0; i < n; ++i) reinterpret_cast<uint8_t*>(b + 1)[i] = uint8_t(i * 7);
    return b;
  }
  std::string folder_;
};

TEST_F(RawDataFiles, ABlockForTheSettingsFileLocationWritesItsBytesAndRemembersTheLocation) {
  FileRequest r;
  chosen(&r, "raw.bin");
  r.data = block(0x80000010, 16);
  generic_save(&r, 0);
  EXPECT_EQ(r.data, nullptr);
  const std::vector<uint8_t> b = bytes("raw.bin");
  ASSERT_EQ(b.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(b[i], uint8_t(i * 7));
  EXPECT_STREQ(file_state()->settings_path, folder_.c_str());
  EXPECT_STREQ(file_state()->settings_name, "raw.bin");
  // Without bit 31 the general location of the camera state takes it.
  chosen(&r, "general.bin");
  r.data = block(3, 3);
  generic_save(&r, 0);
  EXPECT_EQ(bytes("general.bin").size(), 3u);
  EXPECT_STREQ(camera_state()->data_files.path, "general.bin");
  EXPECT_STREQ(camera_state()->data_files.directory, folder_.c_str());
}

TEST_F(RawDataFiles, ASaveIsRefusedWithoutTheRightToWriteAndAFailedSaveKeepsTheOldFile) {
  write("keep.bin", {1, 2, 3});
  // A set bit withholds a right, so this value forbids writing and 0 withholds nothing.
  file_state()->rights = kRightWriteToFile;
  FileRequest r;
  chosen(&r, "keep.bin");
  r.data = block(5, 5);
  LogCapture log;
  generic_save(&r, 0);
  EXPECT_EQ(bytes("keep.bin"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(log.text().find("save: write protect?"), std::string::npos);
  // A folder that cannot be written: the old file stays whole, the user is told.
  file_state()->rights = 0;
  // No new file can be created in a folder without write permission, but keep.bin itself could
  // still be opened for writing. The failure therefore shows that the save does not write over the
  // old file in place.
  chmod(folder_.c_str(), 0555);
  chosen(&r, "keep.bin");
  r.data = block(5, 5);
  generic_save(&r, 0);
  // The permission is restored before the checks, so the folder can be written and emptied again
  // whatever they find.
  chmod(folder_.c_str(), 0775);
  // Root is not held back by the folder's permissions and the save would succeed, so the outcome
  // is checked only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(bytes("keep.bin"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(log.text().find("Failed to open file"), std::string::npos);
  }
  // A cancelled save frees the block and writes nothing.
  chosen(&r, "cancelled.bin");
  r.data = block(5, 5);
  generic_save(&r, 10);
  EXPECT_TRUE(bytes("cancelled.bin").empty());
}

TEST_F(RawDataFiles, ALoadHandsOverAtMost8187BytesAfterTheirCount) {
  std::vector<uint8_t> big(10000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13 + 1);
  write("big.bin", big);
  raw_load("big.bin", 2);
  EXPECT_EQ(g_raw_seen.calls, 1);
  EXPECT_EQ(g_raw_seen.status, 0);
  // 8187 data bytes and the 4-byte count make 8191 in all. The size is asserted first because the
  // comparison below runs only as far as the bytes received.
  ASSERT_EQ(g_raw_seen.bytes.size(), 8187u);
  EXPECT_TRUE(std::equal(g_raw_seen.bytes.begin(), g_raw_seen.bytes.end(), big.begin()));
  EXPECT_STREQ(camera_state()->capture_settings.path, "big.bin");
}

TEST_F(RawDataFiles, LoadFailuresReachTheCallerAsStatuses) {
  struct Case {
    const char* what;
    const char* name;
    int32_t kind;
    int32_t selector_status;
    uint32_t rights;
    int32_t status;
    bool result;
  };
  // A directory can be opened for reading but not read, which reaches the read failure separately
  // from the missing file.
  mkdir((folder_ + "/a_folder").c_str(), 0775);
  write("small.bin", {9, 8, 7});
  const Case cases[] = {
      {"missing file", "none.bin", 0, 0, 0, 1008, false},
      {"a read that fails", "a_folder", 0, 0, 0, 1008, false},
      {"cancelled", "small.bin", 0, 10, 0, 10, false},
      {"reading withheld", "small.bin", 0, 0, kRightReadFromFile, 14, false},
      {"path only, nothing read", "none.bin", 4, 0, 0, 0, false},
      {"a sound file", "small.bin", 1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    g_raw_seen = RawLoadSeen{};
    file_state()->rights = c.rights;
    raw_load(c.name, c.kind, c.selector_status);
    EXPECT_EQ(g_raw_seen.calls, 1) << c.what;
    EXPECT_EQ(g_raw_seen.status, c.status) << c.what;
    EXPECT_EQ(g_raw_seen.had_result, c.result) << c.what;
  }
  // The global holds only what the last case left, so the successful load has to stay last in the
  // table.
  EXPECT_EQ(g_raw_seen.bytes, (std::vector<uint8_t>{9, 8, 7}));
}

// The panel's slots as the drawing-state requests see them; applies are counted.
int g_states_applied = -1;

TEST_F(RawDataFiles, DrawingStatesGoThroughTheRawRequestsAndASingleLoadTakesItsRecordByNumber) {
  DrawingStatesOwner owner{};
  for (int s = 0; s < kDrawingStateSlots; ++s)
    for (int i = 0; i < kDrawingStateSize; ++i) owner.slots[s][i] = uint8_t(s * 9 + i);
  for (auto& slot : owner.slots) slot[14] = slot[15] = 0;
  owner.has_controls = true;
  owner.current = 2;
  owner.apply = [](DrawingStatesOwner*, int32_t slot) { g_states_applied = slot; };
  FileRequest where;
  chosen(&where, "states.vprs");
  data_location_exchange(&where, kLocationGeneral, 1);
  FileRequest r;
  file_request_init(&r);
  ASSERT_EQ(drawing_states_save(&owner, 0, true, &r), STATUS_OK);
  ASSERT_NE(r.selector, nullptr);
  file_selector_confirm(&r, r.selector);
  file_request_close(&r, 0);
  EXPECT_EQ(bytes("states.vprs").size(), 12u + 6 * 60);

  DrawingStatesOwner other{};
  other.has_controls = true;
  other.current = 2;
  other.apply = owner.apply;
  g_states_applied = -1;
  file_request_init(&r);
  // Slot 3 is loaded while slot 2 is current, so the checks can tell the slot that was filled from
  // the one that is applied.
  ASSERT_EQ(drawing_states_load(&other, 3, false, &r), STATUS_OK);
  ASSERT_NE(r.selector, nullptr);
  file_selector_confirm(&r, r.selector);
  file_request_close(&r, 0);
  EXPECT_EQ(0, std::memcmp(other.slots[3], owner.slots[3], kDrawingStateSize));
  // The saved slot 0 has 1 at this byte, so a 0 here shows that it was not copied.
  EXPECT_EQ(other.slots[0][1], 0) << "only the chosen slot";
  EXPECT_EQ(g_states_applied, 2) << "the current slot is applied";
  // A window without drawing-state controls takes nothing.
  other = DrawingStatesOwner{};
  file_request_init(&r);
  ASSERT_EQ(drawing_states_load(&other, 0, true, &r), STATUS_OK);
  file_selector_confirm(&r, r.selector);
  file_request_close(&r, 0);
  // The load request itself succeeded, and slot 5 was saved with 5 * 9 + 1 = 46 at this byte, so
  // the 0 shows that the completion left the slots alone.
  EXPECT_EQ(other.slots[5][1], 0);
}

// What the caller of a model sheet load found in the loaded item.
struct ModelsheetSeen {
  int32_t calls = 0;
  int32_t status = -1;
  uint8_t kind = 0;
  std::vector<uint8_t> first_record;
};
ModelsheetSeen g_modelsheet_seen;

// Takes the result as the head record of an attribute chain, so it suits only loads that end with
// an item. The first record is found by resolving the head's next handle and its data is copied; a
// head without attributes leaves first_record empty.
void modelsheet_seen(FileRequest* request, int32_t status) {
  g_modelsheet_seen.calls += 1;
  g_modelsheet_seen.status = status;
  auto* head = reinterpret_cast<AttributeRecord*>(request->result);
  g_modelsheet_seen.kind = head->tag;
  if (AttributeRecord* first = attribute_record(head->next))
    g_modelsheet_seen.first_record.assign(attribute_data(first), attribute_data(first) + first->size);
}

// Steps the running background transfers as the program's idle polls do, until none is left.
void batches_finish() {
  // A load goes on in the background after its selector closes, so a test calls this before it
  // looks at the outcome. Each round hands the engine one idle message.
  MessageRecord idle{};
  idle.code = MSG_IDLE;
  while (file_batches_running()) file_engine_task(&idle);
}

TEST_F(RawDataFiles, AnObjectSavedThroughTheHandlersLoadsBackAsAModelSheet) {
  ASSERT_EQ(init_save(), STATUS_OK);
  // The zeroed record has an empty chain for attribute_add to extend. The object passes to the
  // save, which clears r.data.
  auto* object = static_cast<AttributeRecord*>(std::calloc(1, sizeof(AttributeRecord)));
  object->tag = 'P';
  AttributeRecord* h = attribute_add(&object->next, 5);
  h->tag = 'H';
  std::memcpy(attribute_data(h), "\1\2\3\4\5", 5);
  FileRequest r;
  chosen(&r, "object.tkd");
  r.data = object;
  object_save(&r, 0);
  EXPECT_EQ(r.data, nullptr);
  ASSERT_FALSE(bytes("object.tkd").empty());

  FileRequest where;
  chosen(&where, "object.tkd");
  data_location_exchange(&where, kLocationGeneral, 1);
  file_request_init(&r);
  r.done = modelsheet_seen;
  ASSERT_EQ(object_load_request(&r, 'P'), STATUS_OK);
  file_selector_confirm(&r, r.selector);
  // Closing the request does not stop the transfer: the item arrives during batches_finish, so r
  // has to stay alive until then.
  file_request_close(&r, 0);
  batches_finish();
  EXPECT_EQ(g_modelsheet_seen.calls, 1);
  EXPECT_EQ(g_modelsheet_seen.status, 0);
  EXPECT_EQ(g_modelsheet_seen.kind, 'P');
  EXPECT_EQ(g_modelsheet_seen.first_record, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  // A load whose request goes away while it runs ends without calling the request's caller.
  g_modelsheet_seen = ModelsheetSeen{};
  file_request_init(&r);
  r.done = modelsheet_seen;
  ASSERT_EQ(object_load_request(&r, 'P'), STATUS_OK);
  file_selector_confirm(&r, r.selector);
  file_request_close(&r, 0);
  ASSERT_NE(file_batches_running(), nullptr) << "the load runs in steps";
  // Closing alone would leave the batch running with a callback into r, so a request that is about
  // to go away needs this cancel as well.
  object_load_cancel(&r);
  EXPECT_EQ(file_batches_running(), nullptr);
  batches_finish();
  EXPECT_EQ(g_modelsheet_seen.calls, 0);
  exit_save();
}

TEST(ModelsheetFlags, EachKindLetterLoadsWithItsFlags) {
  // Each result is 0x10000 plus one bit for the kind: M adds 0x100, P 0x40, S 0x80 and X 0x200. N
  // shares 0x20 with letters that have no bit of their own, such as Z and a.
  const std::pair<uint8_t, uint32_t> cases[] = {{'M', 0x10100}, {'P', 0x10040}, {'S', 0x10080},
                                                {'X', 0x10200}, {'N', 0x10020}, {'Z', 0x10020},
                                                {'a', 0x10020}};
  for (const auto& c : cases) EXPECT_EQ(modelsheet_load_flags(c.first), c.second) << c.first;
}

TEST_F(RawDataFiles, TheFieldViewPrintDialogKeepsItsSizeAndPrintValues) {
  WindowRecord window{};
  // The option starts as true and the numbers as 0, unlike the values expected back, so each check
  // below sees a real write.
  FieldViewPrintValues v{&window, 0, true, 0};
  camera_window_geometry_exchange(&v, kGeometryRestore);
  DisplayGeometry d{};
  display_geometry_get(&d);
  // The width is 35 percent of the display's and the height a quarter, neither below 20: a display
  // of 1920 by 1080 gives 672 by 270.
  EXPECT_EQ(window.width, std::max(20, 70 * d.width / 200)) << "display " << d.width;
  EXPECT_EQ(window.height, std::max(20, 70 * d.height / 280)) << "display " << d.height;
  EXPECT_EQ(v.field_width, 1024u);
  EXPECT_EQ(v.resolution, 150u);
  EXPECT_FALSE(v.option);
  EXPECT_EQ(camera_state()->window_width, -1) << "marked as sized from the display";
  // Stored values come back; the word's bits 29-31 belong to others and stay.
  camera_state()->print_word = 0xA0000000u;
  window.width = 333, window.height = 222;
  // The field width given here is one bit too wide. Only its low 28 bits are stored, because bit
  // 28 of the word holds the option.
  v = FieldViewPrintValues{&window, 0x1FFFFFFF, true, 300};
  camera_window_geometry_exchange(&v, kGeometryStoreAll);
  EXPECT_EQ(camera_state()->print_word, 0xA0000000u | 0x0FFFFFFF | 0x10000000);
  WindowRecord again{};
  FieldViewPrintValues r{&again, 0, false, 0};
  camera_window_geometry_exchange(&r, kGeometryRestore);
  EXPECT_EQ(again.width, 333);
  EXPECT_EQ(again.height, 222);
  EXPECT_EQ(r.field_width, 0x0FFFFFFFu);
  EXPECT_TRUE(r.option);
  EXPECT_EQ(r.resolution, 300u);
  // Storing the size alone leaves the print values; a window of no size stores nothing.
  window.width = 0;
  v = FieldViewPrintValues{&window, 5, false, 6};
  camera_window_geometry_exchange(&v, kGeometryStoreSize);
  // A width of 0 is not stored, so 333 from the earlier store remains, and the 300 below shows
  // that a size-only store ignores the new resolution 6.
  EXPECT_EQ(camera_state()->window_width, 333);
  EXPECT_EQ(camera_state()->print_value2, 300u);
}

}  // namespace

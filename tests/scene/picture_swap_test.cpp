// The picture swap: use counting around the swap file, the file's exact layout, failures that
// keep a usable picture, and the proxy's size choice.
#include "scene/picture_header.h"
#include "scene/picture_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/path_buffer.h"
#include "foundation/temp_file_path.h"
#include "image/index_map_positions.h"
#include "scene/station.h"
#include "scene/temp_file_numbers.h"
#include "tests/scene/picture_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/thread_count.h"

namespace {

// Gives the path of a numbered swap file for the current station user, so tests can look at the
// file directly or tamper with it.
std::string swap_path(uint32_t number) {
  char path[kPathSize];
  EXPECT_EQ(temp_file_path(path, number, station_user_number()), STATUS_OK);
  return path;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Starts each test with one 64 x 48 picture that has not been swapped yet. The bytes of its chain
// are kept in full, the reference for what must come back from the file.
class PictureSwap : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    id = picture("pic", 64, 48, {stored_picture(busy_picture(64, 48), 64, 48)});
    header_of(chain_of(id))[6] = 0x80;  // pegs stored: read back unchanged
    full = chain_bytes(chain_of(id));
  }
  uint32_t number() { return slot_of(id)->swap[kSwapFileNumber]; }
  // The use word holds the count together with flag bits such as the pending release, so the count
  // has to be masked out.
  uint32_t uses() { return slot_of(id)->swap[kSwapUseWord] & kSwapUseCount; }

  ObjectId id = 0;
  std::vector<std::string> full;
};

TEST_F(PictureSwap, UnloadKeepsAProxyAndTheFileHoldsTheRecordsInChainOrder) {
  picture_unload(scene, id);
  ASSERT_NE(number(), 0u);
  EXPECT_TRUE(is_proxy(chain_of(id)));
  uint8_t* h = header_of(chain_of(id));
  // The proxy's header carries the reduced size in its first bytes and keeps the full size at
  // bytes 160 to 163, so the real size is known without reading the file.
  EXPECT_LT(be16_read(h), 64);
  EXPECT_EQ(be16_read(h + 160), 64);
  EXPECT_EQ(be16_read(h + 162), 48);
  // The file: per record a host-order length, then owner, tag, subtag, flags, size, data.
  int fd = open(swap_path(number()).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::string> read;
  for (;;) {
    uint32_t length = 0;
    // Fewer than four bytes mark the end of the file, since there is no record count in front.
    if (::read(fd, &length, 4) != 4) break;
    std::string bytes(length, '\0');
    ASSERT_EQ(::read(fd, bytes.data(), length), ssize_t(length));
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 4, 4);
    // The length covers the four single bytes and the size word as well as the data, hence the
    // difference of 8.
    EXPECT_EQ(size, length - 8);
    // The file has the owner first, while chain_bytes puts it last; the bytes are reordered so
    // that both can be compared.
    read.push_back(std::string{bytes[1], bytes[2], bytes[3], bytes[0], ':'} + bytes.substr(8));
  }
  close(fd);
  EXPECT_EQ(read, full);
}

TEST_F(PictureSwap, TwoUsesReadTheFileOnceAndDroppingThemKeepsTheFile) {
  picture_unload(scene, id);
  const uint32_t n = number();
  const std::vector<std::string> proxy = chain_bytes(chain_of(id));
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  // While the full picture is in use the proxy is kept beside it, and code that needs just the
  // small one can still get it.
  EXPECT_EQ(chain_bytes(picture_proxy_chain(scene, object_head(slot_of(id)))), proxy);
  // The second use does not read: the file may even be gone.
  const std::string path = swap_path(n);
  // With the file moved away, a second read would fail and leave something other than the full
  // chain.
  ASSERT_EQ(rename(path.c_str(), (path + ".aside").c_str()), 0);
  picture_swap_in(scene, id);
  EXPECT_EQ(uses(), 2u);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  ASSERT_EQ(rename((path + ".aside").c_str(), path.c_str()), 0);
  picture_release(scene, id, 0);
  EXPECT_EQ(chain_bytes(chain_of(id)), full) << "one use remains";
  picture_release(scene, id, 0);
  EXPECT_EQ(chain_bytes(chain_of(id)), proxy);
  // An unchanged picture needs no new file: the last release puts the kept proxy back and leaves
  // the number as it was.
  EXPECT_EQ(number(), n);
  EXPECT_TRUE(file_exists(path));
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full) << "read back again from the kept file";
  picture_release(scene, id, 0);
}

TEST_F(PictureSwap, APendingReleaseWritesTheChangedDataAndMakesANewProxy) {
  picture_unload(scene, id);
  const std::vector<std::string> old_proxy = chain_bytes(chain_of(id));
  picture_swap_in(scene, id);
  // The editor replaces the picture data.
  AttributeRecord* head = object_head(slot_of(id));
  chain_free(&head->next, 0);
  // The freed handle must not stay in the head record, where the following copy or a lookup could
  // follow it.
  head->next = 0;
  const std::vector<uint32_t> changed = stored_picture(busy_picture(64, 48, 77), 64, 48);
  ObjectId other = picture("other", 64, 48, {changed});
  // The copy gives the picture its own records, so the object "other" keeps its chain.
  chain_copy(&object_head(slot_of(other))->next, &head->next, 0);
  const std::vector<std::string> edited = chain_bytes(head->next);
  // The 1 says that the data changed. The old file and the old proxy are then both out of date and
  // have to be made again.
  picture_release(scene, id, 1);
  EXPECT_TRUE(is_proxy(chain_of(id)));
  EXPECT_NE(chain_bytes(chain_of(id)), old_proxy);
  EXPECT_EQ(slot_of(id)->swap[kSwapUseWord], 0u) << "pending cleared";
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), edited);
  picture_release(scene, id, 0);
}

TEST_F(PictureSwap, UnloadWhileInUseWaitsForTheLastRelease) {
  picture_swap_in(scene, id);  // never swapped: nothing to read
  // A user may still hold pointers into the chain, so the unload just sets the pending bit here.
  picture_unload(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  EXPECT_TRUE(slot_of(id)->swap[kSwapUseWord] & kSwapReleasePending);
  // No proxy has been made yet, so the object's own chain is given instead.
  EXPECT_EQ(picture_proxy_chain(scene, object_head(slot_of(id))), chain_of(id));
  // The release itself passes 0; the bit left by the unload is what makes it swap out.
  picture_release(scene, id, 0);
  EXPECT_TRUE(is_proxy(chain_of(id)));
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  picture_release(scene, id, 0);
}

// Once swapped out, the object's chain is the proxy. Writing that chain again would replace the
// full data in the file by the reduced picture.
TEST_F(PictureSwap, UnloadingASwappedOutPictureAgainKeepsItsFullData) {
  picture_unload(scene, id);
  picture_unload(scene, id);
  picture_release(scene, id, 1);  // an unbalanced release with the flag set
  picture_unload(scene, id);
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  // The extra release had no use to end, and the count must not have gone below zero: one swap-in
  // gives exactly 1.
  EXPECT_EQ(uses(), 1u);
  picture_release(scene, id, 0);
}

// Loading new data into a swapped-out object leaves a file that belongs to the former picture. The
// swap-in has to notice this and keep the new chain.
TEST_F(PictureSwap, AChainReplacedWhileSwappedOutIsNotOverwrittenByTheOldFile) {
  picture_unload(scene, id);
  AttributeRecord* head = object_head(slot_of(id));
  chain_free(&head->next, 0);
  ObjectId other = picture("other", 64, 48, {stored_picture(busy_picture(64, 48, 5), 64, 48)});
  chain_copy(&object_head(slot_of(other))->next, &head->next, 0);
  const std::vector<std::string> loaded = chain_bytes(head->next);
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), loaded);
  picture_release(scene, id, 0);
  EXPECT_EQ(chain_bytes(chain_of(id)), loaded);
  // Now the new data is written out, and the swap-in after it must return this picture and not the
  // first one.
  picture_unload(scene, id);
  EXPECT_TRUE(is_proxy(chain_of(id)));
  picture_swap_in(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), loaded);
  picture_release(scene, id, 0);
}

TEST_F(PictureSwap, NoSecondCacheSizeKeepsThePictureInMemoryAndDropsTheFile) {
  picture_unload(scene, id);
  const std::string path = swap_path(number());
  picture_swap_in(scene, id);
  // A second cache size of 0 turns swapping off in the middle of a use.
  cache_sizes(1000, 0);
  picture_release(scene, id, 1);
  // With swapping off the full chain stays in memory, and the file is deleted because nothing
  // would read it again.
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
  EXPECT_EQ(number(), 0u);
  EXPECT_FALSE(file_exists(path));
  picture_unload(scene, id);
  EXPECT_EQ(chain_bytes(chain_of(id)), full);
}

TEST_F(PictureSwap, AFailedWriteKeepsTheChangedPictureInMemory) {
  picture_unload(scene, id);
  const std::string path = swap_path(number());
  picture_swap_in(scene, id);
  // attribute_find returns the record's data; attribute_header goes back from there to the record
  // that holds the flags.
  AttributeRecord* f = attribute_header(attribute_find(chain_of(id), 'F', 0, nullptr));
  f->flags ^= 0x01;  // the editor changed the picture
  const std::vector<std::string> edited = chain_bytes(chain_of(id));
  // The new content cannot be written beside the file.
  const std::string beside = path + ".tmp" + std::to_string(getpid());
  // A folder under the name of the temporary file makes its creation fail, whatever rights the
  // test runs with.
  ASSERT_EQ(mkdir(beside.c_str(), 0700), 0);
  LogCapture log;
  picture_release(scene, id, 1);
  rmdir(beside.c_str());
  // The edited picture now exists in memory alone, so it must not be exchanged for a proxy. The
  // former file holds outdated data and is dropped with its number.
  EXPECT_EQ(chain_bytes(chain_of(id)), edited);
  EXPECT_EQ(number(), 0u);
  EXPECT_FALSE(file_exists(path));
  EXPECT_NE(log.text().find("cannot create a swap file"), std::string::npos);
  // With the folder writable again the picture swaps out normally.
  picture_unload(scene, id);
  EXPECT_TRUE(is_proxy(chain_of(id)));
}

// New content is written under a temporary name beside the file, and the file is replaced after
// that. A failure on the way therefore leaves the former content complete.
TEST_F(PictureSwap, ARewriteThatFailsLeavesTheFormerFileWhole) {
  picture_unload(scene, id);
  const uint32_t n = number();
  const std::string path = swap_path(n);
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string beside = path + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(mkdir(beside.c_str(), 0700), 0);
  // The chain passed here is the proxy, so a write that went through would show in the size and in
  // the records read back.
  EXPECT_EQ(picture_swap_out(chain_of(id), n), STATUS_IO);
  rmdir(beside.c_str());
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  MemHandle back = 0;
  ASSERT_EQ(picture_swap_read(n, &back), STATUS_OK);
  EXPECT_EQ(chain_bytes(back), full);
  chain_free(&back, 0);
}

// Each damaged file breaks a different check of the reader. In every case the proxy stays in place
// as a usable picture and the failure is logged.
TEST_F(PictureSwap, AFileThatCannotBeReadLeavesTheProxy) {
  picture_unload(scene, id);
  const std::vector<std::string> proxy = chain_bytes(chain_of(id));
  const std::string path = swap_path(number());
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } damaged[] = {
      {"cut in a length", {20, 0}},
      {"length beyond the file", {200, 0, 0, 0, 0, 'H', 0, 0, 4, 0, 0, 0}},
      {"size word disagrees", {12, 0, 0, 0, 0, 'H', 0, 0, 9, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const auto& d : damaged) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, d.bytes.data(), d.bytes.size()), ssize_t(d.bytes.size()));
    close(fd);
    LogCapture log;
    picture_swap_in(scene, id);
    EXPECT_EQ(chain_bytes(chain_of(id)), proxy) << d.what;
    EXPECT_NE(log.text().find("cannot read a swap file"), std::string::npos) << d.what;
    // The use is counted even though the read failed, so it needs its release, which must not
    // disturb the proxy either.
    picture_release(scene, id, 0);
    EXPECT_EQ(chain_bytes(chain_of(id)), proxy) << d.what;
  }
}

TEST_F(PictureSwap, RemovingTheObjectDeletesItsSwapFile) {
  picture_unload(scene, id);
  const std::string path = swap_path(number());
  // Swapped in, the object owns three things that have to go: the full chain, the kept proxy and
  // the file.
  picture_swap_in(scene, id);
  ASSERT_TRUE(file_exists(path));
  PathContext context = path_context_root(scene);
  object_create_at_path("pic", &context, 'S', 0);  // emptied for reuse as a sound
  EXPECT_FALSE(file_exists(path));
  EXPECT_EQ(slot_of(id)->swap[kSwapKeptChain], 0u);
  EXPECT_EQ(number(), 0u);
}

TEST_F(PictureSwap, OperationsOnNoPictureDoNothing) {
  ObjectId folder = make("folder", 'D');
  // The three ids stand for no object, an object that is not a picture, and an id whose page does
  // not exist.
  for (ObjectId none : {ObjectId(0), folder, ObjectId(0x8FF00000u)}) {
    picture_swap_in(scene, none);
    picture_unload(scene, none);
    picture_release(scene, none, 1);
  }
  EXPECT_EQ(object_slot_find(scene, folder)->swap[kSwapUseWord], 0u);
  // Without a scene the slot cannot be looked up, so the answer is the chain in the head record.
  EXPECT_EQ(picture_proxy_chain(nullptr, object_head(slot_of(id))), chain_of(id));
}

// An edit of the header while the picture is out goes to the proxy. With kSwapHeaderFromProxy set,
// the header read from the file takes over those fields, but keeps its own width and height.
TEST_F(PictureSwap, WithTheHeaderBitTheReadHeaderFollowsTheProxysHeader) {
  const struct {
    const char* what;
    uint8_t proxy_flags;  // byte 6 of the proxy's header before the read
    uint32_t size;        // of the read header afterwards
    uint8_t flags;        // its byte 6
    bool copied;          // bytes 4-23 come from the proxy
  } cases[] = {
      {"peg line", 0x80 | 0x40, 24, 0x80, true},
      {"long header", 0x20 | 0x40, 160, 0x20, true},
      {"neither", 0x40, 24, 0x00, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    ObjectId p = picture(("h" + std::to_string(n++)).c_str(), 64, 48,
                         {stored_picture(busy_picture(64, 48), 64, 48)});
    uint8_t* full_header = header_of(chain_of(p));
    // With both bits in the file's header, a bit missing afterwards shows that the proxy's flags
    // decided.
    full_header[6] = 0x80 | 0x20;  // the full picture had both
    picture_unload(scene, p);
    ASSERT_TRUE(is_proxy(chain_of(p))) << c.what;
    uint8_t* h = header_of(chain_of(p));
    h[6] = c.proxy_flags;
    // Byte 4 and bytes 8 to 23 get values the stored header does not have, which makes the copied
    // part recognisable later.
    h[4] = 0x12;
    for (int i = 8; i < 24; ++i) h[i] = uint8_t(i);
    attribute_header(h)->subtag = 9;
    ObjectSlot* slot = slot_of(p);
    slot->swap[kSwapUseWord] |= kSwapHeaderFromProxy;
    picture_swap_in(scene, p);
    uint8_t* read = header_of(chain_of(p));
    EXPECT_EQ(attribute_header(read)->size, c.size) << c.what;
    // The proxy's first bytes hold the reduced size, and copying them would give the full data
    // wrong dimensions.
    EXPECT_EQ(be16_read(read), 64) << c.what;
    EXPECT_EQ(be16_read(read + 2), 48) << c.what;
    // The proxy bit 0x40 does not come over: 0x80 | 0x40 becomes 0x80.
    EXPECT_EQ(read[6], c.flags) << c.what;
    EXPECT_EQ(read[4] == 0x12 && read[23] == 23, c.copied) << c.what;
    if (c.size == 160) EXPECT_EQ(attribute_header(read)->subtag, 9) << c.what;
    picture_release(scene, p, 0);
  }
}

// A header that holds both the peg line and the camera record is flagged 0x80 alone; when the
// read header follows the proxy's, it takes the proxy's camera record too (an editor may have
// changed it while the picture was out).
TEST_F(PictureSwap, APegLineHeaderOfFullLengthKeepsItsCameraRecord) {
  ObjectId p = picture("long", 64, 48, {stored_picture(busy_picture(64, 48), 64, 48)});
  AttributeRecord* head = object_head(slot_of(p));
  AttributeRecord* before = nullptr;
  uint8_t* old = header_of(head->next);
  // The fixture's 24-byte header is exchanged for one of 160 bytes, since a record's size is fixed
  // when it is added.
  attribute_remove(&head->next, attribute_header(old), before);
  AttributeRecord* header = attribute_add(&head->next, 160);
  header->tag = 'H';
  uint8_t* data = attribute_data(header);
  // Each byte holds its own index, so a byte that was lost or moved can be told from its value.
  for (int i = 0; i < 160; ++i) data[i] = uint8_t(i);
  be16_write(data, 64);
  be16_write(data + 2, 48);
  data[6] = 0x80;
  picture_unload(scene, p);
  ASSERT_TRUE(is_proxy(chain_of(p)));
  uint8_t* proxy = header_of(chain_of(p));
  proxy[6] = 0x80 | 0x40;
  proxy[100] = 0xAB;
  slot_of(p)->swap[kSwapUseWord] |= kSwapHeaderFromProxy;
  picture_swap_in(scene, p);
  uint8_t* read = header_of(chain_of(p));
  ASSERT_EQ(attribute_header(read)->size, 160u);
  EXPECT_EQ(read[6], 0x80);
  EXPECT_EQ(read[100], 0xAB) << "the proxy's camera record is taken";
  // Byte 159 is the last of the record and shows that the whole length came through.
  EXPECT_EQ(read[159], 159);
  picture_release(scene, p, 0);
}

// The peg line bit 0x80 takes the place of 0x20 when a header has both, and layers add 0x10: line,
// record and layers give 0x90. The camera record then has to be recognised by the header's length.
TEST(PictureHeaderFlags, EveryHeaderFormHasOneFlagByte) {
  struct Case {
    const char* form;
    bool record, line;
    uint8_t layers;
    uint8_t want;
    uint32_t size;
  } cases[] = {
      {"plain", false, false, 0, 0x00, 8},
      {"peg line", false, true, 0, 0x80, 24},
      {"camera record", true, false, 0, 0x20, 160},
      {"both", true, true, 0, 0x80, 160},
      {"both with layers", true, true, 0x0E, 0x90, 160},
      {"layers only", false, false, 0x01, 0x10, 8},
  };
  for (const Case& c : cases) {
    const uint8_t flags = picture_header_flag_byte(c.record, c.line, c.layers);
    EXPECT_EQ(flags, c.want) << c.form;
    uint8_t data[160] = {};
    data[6] = flags;
    EXPECT_EQ(picture_header_has_camera_record(data, c.size), c.record) << c.form;
  }
  uint8_t line_only[24] = {};
  line_only[6] = 0x80;
  // The flag 0x80 alone does not prove a camera record; at 24 bytes there is no room for one.
  EXPECT_FALSE(picture_header_has_camera_record(line_only, 24));
  EXPECT_FALSE(picture_header_has_camera_record(nullptr, 160));
}

// Tests the making of the proxy directly, without use counts or swap files.
class PictureProxy : public PictureTest {
 public:
  // The proxy's width and height, or {0, 0} when there is none.
  std::pair<int, int> proxy_size(ObjectId id, Status* status = nullptr) {
    MemHandle proxy = 0;
    // On STATUS_OK the new chain belongs to the caller, who frees it below. The object's own chain
    // is not replaced.
    Status s = picture_reduce_proxy(object_head(object_slot_find(scene, id)), &proxy);
    if (status) *status = s;
    if (s != STATUS_OK) return {0, 0};
    uint8_t* h = header_of(proxy);
    std::pair<int, int> size{be16_read(h), be16_read(h + 2)};
    // Every 'F' record of the proxy decodes at the proxy's size.
    for (AttributeRecord* r = attribute_record(proxy); r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      std::vector<uint32_t> out(size_t(size.first * size.second));
      EXPECT_GE(picture_decode(reinterpret_cast<uint32_t*>(attribute_data(r)), out.data(),
                               r->size / 4, size.first, size.second, "proxy"),
                0);
    }
    chain_free(&proxy, 0);
    return size;
  }
};

// STATUS_REFUSED means that the object needs no proxy or cannot have one, STATUS_DAMAGED that a
// picture lacks its header.
TEST_F(PictureProxy, AnswersWithoutAProxy) {
  ObjectId small = picture("small", 16, 16, {stored_picture(busy_picture(16, 16), 16, 16)});
  Status s = STATUS_OK;
  cache_sizes(100000, 100000);
  EXPECT_EQ(proxy_size(small, &s), std::make_pair(0, 0));
  EXPECT_EQ(s, STATUS_REFUSED) << "small enough";
  cache_sizes(1000, 0);
  proxy_size(small, &s);
  EXPECT_EQ(s, STATUS_REFUSED) << "swapping off";
  cache_sizes(1000, 10);
  ObjectId sound = make("sound", 'S');
  // The 'F' record leaves the object's kind as the reason for the refusal.
  attribute_add(&object_head(object_slot_find(scene, sound))->next, 4)->tag = 'F';
  proxy_size(sound, &s);
  EXPECT_EQ(s, STATUS_REFUSED) << "not a picture";
  ObjectId headless = make("headless", 'P');
  attribute_add(&object_head(object_slot_find(scene, headless))->next, 4)->tag = 'F';
  proxy_size(headless, &s);
  EXPECT_EQ(s, STATUS_DAMAGED);
}

// The byte budget of 1 cannot be met by any of these pictures, so the reduction runs until the
// lower limit for the sides stops it.
TEST_F(PictureProxy, SidesNeverGoBelowEight) {
  const struct {
    int w, h;
    uint32_t pixels, bytes;
  } cases[] = {{16, 16, 10, 1}, {16, 16, 1000, 1}, {16, 16, 100, 1}, {9, 200, 50, 1},
               {300, 12, 1000, 1}, {640, 480, 1000, 1}};
  for (const auto& c : cases) {
    cache_sizes(c.pixels, c.bytes);
    ObjectId id = picture(("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_" +
                           std::to_string(c.pixels)).c_str(),
                          c.w, c.h, {stored_picture(busy_picture(c.w, c.h), c.w, c.h)});
    auto [pw, ph] = proxy_size(id);
    // A side that starts below 8 is limited by its own length, hence the minimum.
    EXPECT_GE(pw, std::min(c.w, 8)) << c.w << "x" << c.h << " at " << c.pixels;
    EXPECT_GE(ph, std::min(c.h, 8)) << c.w << "x" << c.h << " at " << c.pixels;
    EXPECT_LE(pw, c.w);
    EXPECT_LE(ph, c.h);
  }
}

TEST_F(PictureProxy, APictureAboveThePixelBudgetIsHalvedUntilItFits) {
  // The byte budget is set high enough to leave the pixel budget as the one that decides.
  cache_sizes(10000, 1000000);
  ObjectId id = picture("big", 400, 300, {stored_picture(busy_picture(400, 300), 400, 300)});
  // 120,000 pixels: halving the height gives 60,000, both 30,000, then 15,000, then 7,500.
  EXPECT_EQ(proxy_size(id), std::make_pair(100, 75));
}

TEST_F(PictureProxy, ADamagedRecordIsMarkedAndItsProxyIsUniform) {
  std::vector<uint32_t> stored = stored_picture(busy_picture(40, 40), 40, 40);
  // Half of the coded data is missing, so decoding has to fail partway.
  stored.resize(stored.size() / 2);
  ObjectId id = picture("broken", 40, 40, {stored});
  cache_sizes(100, 1);
  LogCapture log;
  MemHandle proxy = 0;
  // Damage does not prevent a proxy: the picture can still be swapped and shows a uniform colour.
  ASSERT_EQ(picture_reduce_proxy(object_head(object_slot_find(scene, id)), &proxy), STATUS_OK);
  uint8_t* header = header_of(proxy);
  const int pw = be16_read(header), ph = be16_read(header + 2);
  AttributeRecord* reduced = attribute_header(attribute_find(proxy, 'F', 0, nullptr));
  std::vector<uint32_t> out(size_t(pw * ph));
  ASSERT_EQ(picture_decode_expand(reinterpret_cast<uint32_t*>(attribute_data(reduced)), out.data(),
                                  reduced->size / 4, pw, ph, "proxy"),
            STATUS_OK);
  EXPECT_EQ(out, std::vector<uint32_t>(out.size(), 0xFFFF0000u)) << "opaque red";
  chain_free(&proxy, 0);
  // The mark goes on the object's own record, not just on the proxy's, so later runs find it
  // there.
  AttributeRecord* f = attribute_header(attribute_find(object_head(object_slot_find(scene, id))->next, 'F', 0, nullptr));
  EXPECT_TRUE(f->flags & kPictureDamaged);
  EXPECT_FALSE(f->flags & kPictureChecked);
  EXPECT_NE(log.text().find("broken"), std::string::npos) << "reported under the object's name";
  LogCapture again;
  proxy_size(id);
  EXPECT_EQ(again.text().find("broken"), std::string::npos) << "reported once";
}

// Entries of a map are positions in the picture, so shrinking the grid means recalculating them as
// well as dropping some. An identity map must still be an identity on the smaller grid.
TEST_F(PictureProxy, AMapKeepsPointingAtTheSameSpotsOnTheReducedGrid) {
  // An identity map: every entry points at its own position, coded along the rows (mode 1),
  // and in the wide form (mode 2).
  const int w = 64, h = 32;
  for (uint8_t mode : {1, 2}) {
    std::vector<uint32_t> map(size_t(w * h));
    // Mode 1 keeps the position in the low 24 bits under a full top byte, mode 2 in 31 bits under
    // the top bit.
    for (int i = 0; i < w * h; ++i) map[size_t(i)] = (mode == 2 ? 0x80000000u : 0xFF000000u) | uint32_t(i);
    if (mode == 2) {
      indexmap_reduce_rows_wide(map.data(), w, h, 0, 0);
    } else {
      indexmap_reduce_rows(map.data(), w, h, 0, 0);
    }
    ObjectId id = picture(mode == 2 ? "wide" : "map", w, h, {stored_picture(map, w, h)}, 'X', mode);
    // 64 x 32 is 2048 pixels, and halving gives 1024, then 512, which fits into 600: the result is
    // 32 x 16.
    cache_sizes(600, 1000000);
    MemHandle proxy = 0;
    ASSERT_EQ(picture_reduce_proxy(object_head(object_slot_find(scene, id)), &proxy), STATUS_OK);
    uint8_t* header = header_of(proxy);
    const int pw = be16_read(header), ph = be16_read(header + 2);
    EXPECT_EQ(pw, 32);
    EXPECT_EQ(ph, 16);
    AttributeRecord* f = attribute_header(attribute_find(proxy, 'F', 0, nullptr));
    EXPECT_EQ(f->subtag & 3, mode);
    std::vector<uint32_t> out(size_t(pw * ph));
    ASSERT_EQ(picture_decode_expand(reinterpret_cast<uint32_t*>(attribute_data(f)), out.data(),
                                    f->size / 4, pw, ph, "map"),
              STATUS_OK);
    // The stored entries are coded along the rows, so they are turned back into plain positions
    // before the comparison.
    indexmap_positions_absolute(out.data(), pw, ph, mode);
    const uint32_t mask = mode == 2 ? 0x7FFFFFFF : 0xFFFFFF;
    for (int i = 0; i < pw * ph; ++i) ASSERT_EQ(out[size_t(i)] & mask, uint32_t(i)) << "mode " << int(mode);
    chain_free(&proxy, 0);
  }
}

TEST_F(PictureProxy, TheProxyDoesNotDependOnTheThreadCount) {
  const int w = 600, h = 400;
  std::vector<uint32_t> map(size_t(w * h));
  // Every seventh entry gets a different top byte, which keeps the map from being uniform. 240,000
  // positions fit into 24 bits.
  for (int i = 0; i < w * h; ++i) map[size_t(i)] = (i % 7 ? 0xFF000000u : 0x20000000u) | uint32_t(i);
  indexmap_reduce_rows(map.data(), w, h, 0, 0);
  const ObjectId ids[] = {picture("p", w, h, {stored_picture(busy_picture(w, h), w, h)}),
                          picture("x", w, h, {stored_picture(map, w, h)}, 'X', 1)};
  cache_sizes(5000, 4000);
  for (ObjectId id : ids) {
    std::vector<std::string> results[2];
    for (int run = 0; run < 2; ++run) {
      // The thread count holds for one pass of the loop, first 1 and then 4.
      Threads threads(run == 0 ? 1 : 4);
      MemHandle proxy = 0;
      ASSERT_EQ(picture_reduce_proxy(object_head(object_slot_find(scene, id)), &proxy), STATUS_OK);
      // Whole records are compared, with their flags and coded data, so the results must agree
      // byte for byte.
      results[run] = chain_bytes(proxy);
      chain_free(&proxy, 0);
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

// The full size of a header: a proxy's kept size only when the header is long enough and marked.
TEST(PictureHeaderFullSize, AProxyGivesItsKeptSizeAndOtherHeadersTheirOwn) {
  // The size is the length passed to the function, not that of the buffer, which lets one buffer
  // stand for headers of different lengths.
  struct Case {
    const char* name;
    uint32_t size;
    uint8_t flags;
    bool known;
    uint32_t width, height;
  } cases[] = {
      {"plain header", 8, 0, true, 40, 30},
      {"proxy", kProxyHeaderSize, kHeaderIsProxy, true, 640, 480},
      {"long header not marked", kProxyHeaderSize, kHeaderLong, true, 40, 30},
      {"marked but one byte short", kProxyHeaderSize - 1, kHeaderIsProxy, true, 40, 30},
      {"too short for a size", 3, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Every buffer holds both sizes, 40 x 30 in front and 640 x 480 at byte 160. Which one comes
    // back thus depends on the length and the flag alone.
    uint8_t h[kProxyHeaderSize] = {};
    be16_write(h, 40);
    be16_write(h + 2, 30);
    h[6] = c.flags;
    be16_write(h + 160, 640);
    be16_write(h + 162, 480);
    uint32_t w = 0, ht = 0;
    // On a refusal the outputs keep their zeros, as the 3-byte case expects.
    EXPECT_EQ(picture_header_full_size(h, c.size, &w, &ht), c.known) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(ht, c.height) << c.name;
  }
}

}  // namespace

// Movie settings files on a private movie database: what the writer puts into the file is read
// back by an independent struct parser (its CRC-16 checked with binascii.crc_hqx); a file saved
// from one movie and loaded into another carries format, finish values, gamma, lists and
// attribute records (replacing the target's records of the same kind); damaged records, bad
// headers, hostile sizes, refused rights and a wrong password leave the movie as it was.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "image/gamma_record.h"
#include "scene/attribute_chain.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/support/source_paths.h"
#include "windows/level/movie_settings_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct DialogSeen {
  MovieRecord* movie = nullptr;
  bool password_ok = true;
  uint32_t list_fields = kListFieldOwners | kListFieldReaders | kListFieldDisabled;
  std::vector<uint32_t> refusals;
};
DialogSeen g_dialog;

class MovieSettingsFileTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    g_dialog = DialogSeen{};
    MovieSettingsDialogHooks* h = movie_settings_dialog_hooks();
    h->current_movie = [](void*) { return g_dialog.movie; };
    h->password_matches = [](void*, const MovieRecord*) { return g_dialog.password_ok; };
    h->list_fields = [](void*) { return g_dialog.list_fields; };
    h->refused = [](void*, uint32_t id) { g_dialog.refusals.push_back(id); };
    folder_ = (data_root() + "/") + "settings";
    mkdir(folder_.c_str(), 0775);
  }
  void TearDown() override {
    *movie_settings_dialog_hooks() = MovieSettingsDialogHooks{};
    for (const std::string& name : extra_movies_) {
      if (MovieRecord* m = movie_find_by_name(name.c_str())) movie_delete(m->id);
    }
    SceneDialogFixture::TearDown();
  }
  MovieRecord* other_movie() {
    const std::string name = movie_name_ + "b";
    EXPECT_EQ(movie_create(name.c_str(), nullptr, nullptr, 0), STATUS_OK);
    extra_movies_.push_back(name);
    MovieRecord* m = movie_find_by_name(name.c_str());
    movie_load(m, 0);
    return m;
  }
  // An attribute record at the end of the movie's chain, written to its contents.
  static void record_add(MovieRecord* m, uint8_t tag, uint8_t subtag, const std::string& data) {
    MemHandle* link = &m->attributes;
    while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
    AttributeRecord* r = attribute_add(link, uint32_t(data.size()));
    ASSERT_NE(r, nullptr);
    r->owner = '0';
    r->tag = tag;
    r->subtag = subtag;
    r->flags = 0x11;
    std::memcpy(attribute_data(r), data.data(), data.size());
    m->flags |= kMovieContentsChanged;
    movie_contents_write(m);
  }
  static std::vector<std::string> records_of(MovieRecord* m) {
    std::vector<std::string> out;
    for (AttributeRecord* r = attribute_record(m->attributes); r; r = attribute_record(r->next)) {
      out.push_back(std::string(1, char(r->tag)) + std::to_string(r->subtag) + ":" +
                    std::string(reinterpret_cast<char*>(attribute_data(r)), r->size));
    }
    return out;
  }
  std::string path_of(const std::string& name) const { return folder_ + "/" + name; }
  // Writes the movie's record through the save request's completion, as a chosen file.
  void save(MovieRecord* m, const std::string& name) {
    uint32_t* block = nullptr;
    ASSERT_EQ(movie_settings_build(m, &block), STATUS_OK);
    EXPECT_TRUE(*block & kRawSettingsLocation) << "the settings-file location";
    FileRequest r;
    file_request_init(&r);
    std::snprintf(r.folder, sizeof r.folder, "%s", folder_.c_str());
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    r.data = block;
    generic_save(&r, 0);
  }
  void load(const std::string& name) {
    FileRequest r;
    file_request_init(&r);
    std::snprintf(r.folder, sizeof r.folder, "%s", folder_.c_str());
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    r.data = &g_dialog;
    movie_settings_load(&r, 0);
    EXPECT_EQ(r.data, nullptr);
  }
  Bytes bytes(const std::string& name) const {
    std::ifstream in(path_of(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const Bytes& b) const {
    std::ofstream(path_of(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // The independent parser's lines, or its complaint.
  std::vector<std::string> parsed(const std::string& name) const {
    const std::string out = path_of(name) + ".txt";
    const std::string command = "python3 '" + source_path("tests/windows/level/movie_settings_parse.py") +
                                "' '" + path_of(name) + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (status != 0) lines.insert(lines.begin(), "parser failed");
    return lines;
  }
  static std::string header_lines(uint32_t length, uint32_t flags, const MovieRecord* m, uint32_t count) {
    std::ostringstream s;
    s << "length " << length << "|flags " << flags << "|rate " << m->frame_rate << "|width "
      << m->width << "|height " << m->height << "|aspect " << m->aspect << "|sharpness "
      << int(m->render[0]) << "|options " << int(m->render[1]) << "|unfocus " << int(m->render[2])
      << "|noise " << int(m->render[3]) << "|interlace " << int(m->version[3]) << "|gamma_count "
      << count;
    return s.str();
  }
  static std::string joined(const std::vector<std::string>& lines, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < lines.size(); ++i) s += (i ? "|" : "") + lines[i];
    return s;
  }
  // A movie with every kind of content: format, finish values, gamma, lists and records.
  void fill(MovieRecord* m) {
    MovieSettings s{6137, 41943, 1920, 1080, {7, 0x3, 9, 11}, 13, 0};
    ASSERT_EQ(movie_rename(m, nullptr, nullptr, "ann bob", "carl", "dora", s), STATUS_OK);
    GammaRecord gamma;
    gamma_record_init(&gamma);
    gamma.flags = kGammaMovieOwn | kGammaSet1;
    gamma.curves[1][0] = 20;
    gamma.curves[1][9] = 99;
    ASSERT_EQ(movie_set_gamma(m, &gamma), STATUS_OK);
    record_add(m, 'P', 101, "page");
    record_add(m, '+', 1, "template");
  }

  std::string folder_;
  std::vector<std::string> extra_movies_;
};

TEST_F(MovieSettingsFileTest, ADefaultMovieGives32BytesAndTheParserReadsTheHeader) {
  save(movie, "plain.movs");
  const Bytes b = bytes("plain.movs");
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZEMBMOVS");
  EXPECT_EQ(joined(parsed("plain.movs"), 100), header_lines(32, 0, movie, 0));
}

TEST_F(MovieSettingsFileTest, OnlyTheGammaFlagWordDifferingGivesAOneByteBlock) {
  GammaRecord gamma;
  gamma_record_init(&gamma);
  gamma.flags = kGammaMovieOwn;
  ASSERT_EQ(movie_set_gamma(movie, &gamma), STATUS_OK);
  save(movie, "flag.movs");
  EXPECT_EQ(bytes("flag.movs").size(), 33u);
  EXPECT_EQ(joined(parsed("flag.movs"), 100),
            header_lines(33, kMovieSettingsGamma, movie, 1) + "|gamma_flags 32");
}

TEST_F(MovieSettingsFileTest, EveryPartIsWrittenAsTheLayoutSaysAndTheCrcsAreXmodem) {
  fill(movie);
  save(movie, "full.movs");
  const std::vector<std::string> lines = parsed("full.movs");
  const uint32_t length = 32 + 1 + 20 + 8 + 5 + 5 + (10 + 4) + (10 + 8) + 1;
  std::vector<std::string> expected = {
      "gamma_flags 33", "curve 0 0,128,255,0,128,255,0,128,255,0",
      "curve 1 20,128,255,0,128,255,0,128,255,99", "list owners ann bob", "list readers carl",
      "list disabled dora", "record P 101 17 70616765", "record + 1 17 74656d706c617465"};
  ASSERT_GE(lines.size(), 12u) << joined(lines, 100);
  EXPECT_EQ(joined(lines, 12), header_lines(length, 0x1F, movie, 3));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.end()), expected);
  EXPECT_EQ(crc16_buffer("123456789", 9), 0x31C3);
}

TEST_F(MovieSettingsFileTest, LoadingIntoAnotherMovieCopiesEverythingAndReplacesRecordsOfTheSameKind) {
  fill(movie);
  save(movie, "full.movs");
  MovieRecord* target = other_movie();
  record_add(target, 'P', 101, "old page");
  record_add(target, 'P', 102, "kept");
  g_dialog.movie = target;
  load("full.movs");
  EXPECT_TRUE(g_dialog.refusals.empty());
  EXPECT_EQ(target->frame_rate, 6137u);
  EXPECT_EQ(target->aspect, 41943u);
  EXPECT_EQ(target->width, 1920);
  EXPECT_EQ(target->height, 1080);
  EXPECT_EQ(std::vector<uint8_t>(target->render, target->render + 4), (std::vector<uint8_t>{7, 3, 9, 11}));
  EXPECT_EQ(target->version[3], 13);
  EXPECT_EQ(gamma_settings_compare(&movie->gamma, &target->gamma), 0);
  EXPECT_STREQ(target->owners, "ann bob");
  EXPECT_STREQ(target->readers, "carl");
  EXPECT_STREQ(target->disabled, "dora");
  EXPECT_EQ(records_of(target), (std::vector<std::string>{"P101:page", "+1:template", "P102:kept"}));
  // Loading the same file into its own movie changes nothing.
  save(movie, "again.movs");
  g_dialog.movie = movie;
  load("full.movs");
  save(movie, "after.movs");
  EXPECT_EQ(bytes("again.movs"), bytes("after.movs"));
}

TEST_F(MovieSettingsFileTest, ListsTheDialogDoesNotShowStayAsTheyWere) {
  fill(movie);
  save(movie, "full.movs");
  MovieRecord* target = other_movie();
  MovieSettings s{target->frame_rate, target->aspect, target->width, target->height, {}, 0, 0};
  ASSERT_EQ(movie_rename(target, nullptr, nullptr, "zed", nullptr, nullptr, s), STATUS_OK);
  g_dialog.movie = target;
  g_dialog.list_fields = kListFieldReaders;
  load("full.movs");
  EXPECT_STREQ(target->owners, "zed");
  EXPECT_STREQ(target->readers, "carl");
  EXPECT_EQ(target->disabled, nullptr);
}

TEST_F(MovieSettingsFileTest, ARefusedRightOrPasswordLeavesTheMovieUnchanged) {
  fill(movie);
  save(movie, "full.movs");
  MovieRecord* target = other_movie();
  g_dialog.movie = target;
  g_dialog.password_ok = false;
  load("full.movs");
  EXPECT_EQ(g_dialog.refusals, std::vector<uint32_t>{kTextMoviePasswordNeeded});
  EXPECT_EQ(target->frame_rate, 6400u);
  EXPECT_TRUE(records_of(target).empty());
  EXPECT_EQ(target->owners, nullptr);
}

TEST_F(MovieSettingsFileTest, DamagedFilesAreRefusedOrReadUpToTheDamage) {
  fill(movie);
  save(movie, "full.movs");
  const Bytes good = bytes("full.movs");
  const size_t records = 32 + 21 + 8 + 5 + 5;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool refused;            // read_error, nothing applied
    uint32_t rate;           // the rate afterwards
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"short", [](Bytes& b) { b.resize(31); }, true, 6400, {}},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, true, 6400, {}},
      {"kind", [](Bytes& b) { b[7] = 'X'; }, true, 6400, {}},
      {"gamma count 6", [](Bytes& b) { b[31] = 6; }, true, 6400, {}},
      {"gamma flag with count 0", [](Bytes& b) { b[31] = 0; }, true, 6400, {}},
      {"second record's CRC", [&](Bytes& b) { b[records + 14 + 10] ^= 1; }, false, 6137, {"P101:page"}},
      {"first record's CRC", [&](Bytes& b) { b[records + 9] ^= 1; }, false, 6137, {}},
      {"record longer than the file", [&](Bytes& b) { be32_write(&b[records + 4], 0x7FFFFFF0u); },
       false, 6137, {}},
      {"record cut short", [&](Bytes& b) { b.resize(records + 14 + 12); }, false, 6137, {"P101:page"}},
      {"list without its end", [&](Bytes& b) { b.resize(32 + 21 + 3); }, false, 6137, {}},
      {"gamma block past the end", [](Bytes& b) { b.resize(40); }, false, 6137, {}},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    write("bad.movs", b);
    MovieRecord* target = other_movie();
    g_dialog.movie = target;
    messages_clear();
    load("bad.movs");
    EXPECT_EQ(target->frame_rate, c.rate) << c.what;
    EXPECT_EQ(records_of(target), c.records) << c.what;
    EXPECT_EQ(seen_ids(), c.refused ? std::vector<uint32_t>{kCannotLoadText} : std::vector<uint32_t>{})
        << c.what;
    movie_delete(target->id);
  }
  // A missing file is named, not read.
  messages_clear();
  g_dialog.movie = movie;
  load("missing.movs");
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kNotFoundText});
}

TEST_F(MovieSettingsFileTest, RecordsPastTheFirst8187BytesAreReadOnFromTheFile) {
  record_add(movie, 'Q', 1, std::string(9000, 'q'));
  record_add(movie, 'Q', 2, "tail");
  save(movie, "long.movs");
  ASSERT_GT(bytes("long.movs").size(), 9000u);
  EXPECT_EQ(parsed("long.movs").size(), 14u) << joined(parsed("long.movs"), 3);
  MovieRecord* target = other_movie();
  g_dialog.movie = target;
  load("long.movs");
  const std::vector<std::string> got = records_of(target);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "Q1:" + std::string(9000, 'q'));
  EXPECT_EQ(got[1], "Q2:tail");
}

TEST_F(MovieSettingsFileTest, AListOf160BytesEndsTheListReadingThere) {
  MovieSettings s{movie->frame_rate, movie->aspect, movie->width, movie->height, {}, 0, 0};
  const std::string owners(160, 'o');
  ASSERT_EQ(movie_rename(movie, nullptr, nullptr, owners.c_str(), "carl", nullptr, s), STATUS_OK);
  record_add(movie, 'P', 7, "x");
  save(movie, "list.movs");
  MovieRecord* target = other_movie();
  g_dialog.movie = target;
  load("list.movs");
  EXPECT_EQ(target->owners, nullptr);
  EXPECT_EQ(target->readers, nullptr) << "the lists after it are not read";
  EXPECT_TRUE(records_of(target).empty()) << "records tried from the list's place find no mark";
}

}  // namespace

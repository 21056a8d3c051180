// Image sequences read back by ImageMagick's identify: each format with its size and count, the
// list file's lines, held frames written once, as copies or as links, the clapper options, the
// DPX depth of each "Pixel depth:" label, File-cell passes into sub-folders, names taken from
// the scene that would leave the output folder, and the names of frame files.
#include "tests/formats/timeline_fixture.h"  // first: gtest before the X headers

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "codecs/dpx_handler.h"
#include "codecs/jpeg_handler.h"
#include "codecs/png_handler.h"
#include "display/png_glue.h"
#include "formats/image_sequence.h"
#include "formats/quick_export.h"
#include "formats/sibm_module.h"
#include "formats/tga_handler.h"
#include "foundation/fd_io.h"
#include "foundation/class_registry.h"

namespace {

constexpr int32_t kSequenceW = 16, kSequenceH = 12;

// Shared fixture for the sequence tests. Each test lays drawings on the timeline, exports them
// through export_sequence into the fixture's folder, then reads the result back with lines (the
// list), tree (the names on disk) and identify (the pictures). Where single steps matter, a test
// skips export_sequence and calls a handler's create, run and destroy itself.
class ImageSequence : public TimelineTest {
 public:
  void SetUp() override {
    TimelineTest::SetUp();
    // The option records live outside the fixture and so outlast a test; setting them up afresh
    // here keeps one test's choices from reaching the next.
    for (HandlerOptions* o : {&bmps_options, &tgas_options, &dpxs_options, &jpgs_options, &pngs_options}) {
      handler_options_init(o);
    }
    // PNG is optional. Without its library png_ stays false, the PNG handler is not registered,
    // the loops over formats pass over PNG and TearDown has nothing to unload.
    png_ = png_library_load() == STATUS_OK;
    ASSERT_EQ(file_handler_register(&records_[0], &kDpxHandler, "dpx"), STATUS_OK);
    ASSERT_EQ(file_handler_register(&records_[1], &kJpegHandler, "jpeg"), STATUS_OK);
    if (png_) {
      ASSERT_EQ(file_handler_register(&records_[2], &kPngHandler, "png"), STATUS_OK);
    }
    format(kSequenceW, kSequenceH, square(kSequenceW, kSequenceH), 6400);
  }
  void TearDown() override {
    // TearDown undoes SetUp in reverse: handlers leave the registry first, then the PNG library
    // they use goes, then the base fixture. GoogleTest calls it even after a failed ASSERT in
    // SetUp. Since records_ starts zeroed, a record never registered has a null link and is
    // skipped.
    for (ClassRecord& r : records_) {
      if (r.link) class_unregister(&r);
    }
    if (png_) png_library_unload();
    TimelineTest::TearDown();
  }

  // Twelve frames on level 0: eight single drawings and one held for four frames (frames 3-6).
  void twelve_frames() {
    std::vector<ExposureRun> runs;
    for (int i = 0; i < 9; ++i) {
      // Each drawing gets a name of its own by length ("dx", "dxx" and so on) and a red value 20
      // higher than the last. The third, for example, has red 40 and so the colour 0xFF284080.
      const std::string name = "d" + std::string(size_t(i + 1), 'x');
      const ObjectId id = solid(name.c_str(), kSequenceW, kSequenceH, 0xFF000000u | uint32_t(20 * i) << 16 | 0x4080);
      runs.push_back({i == 2 ? 4u : 1u, id});
    }
    expose(0, runs);
  }

  // Exports the timeline with one handler and answers the final status. The flags are added to
  // those the request already has, while quality, option word and pattern replace its values. The
  // default quality of 255 leaves TGA and TIFF uncompressed and gives 10 bits for DPX.
  Status export_sequence(const FileHandler* handler, const std::string& list, uint32_t flags = 0,
                         int32_t quality = 255, uint32_t option_word = 0,
                         const char* pattern = nullptr) {
    return export_to(handler, list, [&](FileTransfer& t) {
      t.flags |= flags;
      t.quality_word = quality;
      t.option_word = option_word;
      // Width goes in the upper half and height in the lower: 16 by 12 gives 0x0010000C.
      t.frame_size_word = kSequenceW << 16 | kSequenceH;
      t.name_pattern = pattern;
      std::snprintf(t.path, sizeof t.path, "%s", file(list).c_str());
    });
  }

  // A final newline adds no empty entry, so a list with its title, the blank line and nine frames
  // counts 11. A list that cannot be opened gives no lines at all.
  std::vector<std::string> lines(const std::string& list) {
    std::ifstream in(file(list));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Every regular file and link under the folder, relative paths, sorted; links marked "@".
  std::vector<std::string> tree(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      // lstat looks at the link itself. With stat, a linked frame would look like a plain file,
      // and a link to a folder would be walked into.
      lstat((dir + "/" + name).c_str(), &st);
      if (S_ISDIR(st.st_mode)) {
        for (const std::string& sub : tree(dir + "/" + name, prefix + name + "/")) out.push_back(sub);
      } else {
        // The "@" lets tests count links by the last character of a name. Folders are never listed
        // themselves, so an empty one leaves no trace in the result.
        out.push_back(prefix + name + (S_ISLNK(st.st_mode) ? "@" : ""));
      }
    }
    closedir(d);
    // readdir promises no order. Sorting is by byte value, so digits come before capitals and
    // capitals before small letters, and the expected lists in the tests must follow that.
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string identify(const std::string& path, const char* format = "%m %w %h") {
    // The doubled backslash passes a literal \n on to identify, which ends its answer with a
    // newline. The loop below strips it, so callers can compare with the bare text.
    std::string out = command_output(std::string("identify -format '") + format + "\\n' '" + path + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  bool png_ = false;
  ClassRecord records_[3]{};
};

TEST_F(ImageSequence, EveryFormatWritesFramesIdentifyReads) {
  if (!tool_present("identify")) GTEST_SKIP() << "identify missing";
  twelve_frames();
  struct Case {
    const FileHandler* handler;
    const char* list;
    const char* label;
    const char* magick;
  } cases[] = {
      {&kBmpsHandler, "s.btx", "BMP", "BMP3"}, {&kTgasHandler, "s.ttx", "TGA", "TGA"},
      {&kTifsHandler, "s.ftx", "TIF", "TIFF"}, {&kDpxsHandler, "s.dtx", "DPX", "DPX"},
      {&kJpgsHandler, "s.jtx", "JPG", "JPEG"}, {&kPngsHandler, "s.ptx", "PNG", "PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.handler == &kPngsHandler && !png_) continue;
    // The formats use the same folder and the checks count every file in it, so what the format
    // before wrote has to go first.
    shell("rm -rf '" + folder + "'/*");
    ASSERT_EQ(export_sequence(c.handler, c.list), STATUS_OK);
    std::vector<std::string> list = lines(c.list);
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], std::string("Tamlo ") + c.label + " file sequence output");
    EXPECT_EQ(list[1], "");
    std::vector<std::string> files = tree(folder);
    EXPECT_EQ(files.size(), 10u);  // nine frames and the list
    for (size_t i = 2; i < list.size(); ++i) {
      // The name follows the first ": ", so "7<TAB>: A0000007.bmp" gives "A0000007.bmp".
      const std::string name = list[i].substr(list[i].find(": ") + 2);
      EXPECT_EQ(identify(file(name)), std::string(c.magick) + " 16 12") << name;
    }
    EXPECT_EQ(list[2].substr(0, 3), "1\t:");
    // Two heading lines come first, so index 5 is the fourth entry. The entries before it are
    // frames 1, 2 and 3, and the hold makes the next number 7.
    EXPECT_EQ(list[5].substr(0, 3), "7\t:") << "the held drawing stands for frames 3 to 6";
    // Read by Python as text: the header, an empty line, then "number<TAB>: name" lines whose
    // files all lie beside the list.
    EXPECT_EQ(command_output("/usr/bin/python3 -c \"import os,sys; p=sys.argv[1]; "
                             "t=open(p,encoding='utf-8').read(); L=t.split(chr(10)); "
                             "e=[l.split(chr(9)+': ') for l in L[2:] if l]; "
                             "print(L[0], L[1]=='', t.endswith(chr(10)), len(e), "
                             "all(os.path.isfile(os.path.join(os.path.dirname(p),*x[1:])) for x in e), "
                             "' '.join(x[0] for x in e))\" '" + file(c.list) + "'"),
              std::string("Tamlo ") + c.label + " file sequence output True True 9 True 1 2 3 7 8 9 10 11 12\n")
        << "the frame numbers are those of the lines above";
  }
}

// The option web: handler options against the files they write, read back by identify.
TEST_F(ImageSequence, OptionsAgainstTheFilesWritten) {
  if (!tool_present("identify")) GTEST_SKIP() << "identify missing";
  twelve_frames();
  // One row for each option. In flags, 0x2000000 writes held frames as copies, 0x4000000 asks for
  // alpha, 0x20000000 adds a clapper and 0x80000000 writes the clapper alone. The same 0x80000000
  // in option_word means links instead, so the two columns must not be swapped.
  const struct Case {
    const char* what;
    const FileHandler* handler;
    const char* list;
    uint32_t flags;
    int32_t quality;
    uint32_t option_word;
    const char* pattern;
    const char* first;   // the first frame file
    const char* read;    // identify's "%m %C %[channels]" of it
    // Lines leaves out the two heading lines, and files leaves out the list but counts links. With
    // links, the twelve-frame timeline gives 9 lines, 12 files and 3 links, because frames 4, 5
    // and 6 point at frame 3 and get no line of their own.
    size_t lines, files, links;
  } cases[] = {
      {"BMP", &kBmpsHandler, "a.btx", 0, 255, 0, nullptr, "A0000001.bmp", "BMP3 None srgb", 9, 9, 0},
      {"BMP copies", &kBmpsHandler, "a.btx", 0x2000000, 255, 0, nullptr, "A0000001.bmp", "BMP3 None srgb", 12, 12, 0},
      {"TGA links", &kTgasHandler, "a.ttx", 0, 255, 0x80000000u, nullptr, "A0000001.tga", "TGA None srgb", 9, 12, 3},
      {"TGA compressed", &kTgasHandler, "a.ttx", 0, 0, 0, nullptr, "A0000001.tga", "TGA RLE srgb", 9, 9, 0},
      {"TGA with alpha", &kTgasHandler, "a.ttx", 0x4000000, 255, 0, nullptr, "A0000001.tga", "TGA None srgba", 9, 9, 0},
      {"TIF", &kTifsHandler, "a.ftx", 0, 255, 0, nullptr, "A0000001.tif", "TIFF None srgb", 9, 9, 0},
      {"TIF compressed", &kTifsHandler, "a.ftx", 0, 0, 0, nullptr, "A0000001.tif", "TIFF None srgb", 9, 9, 0},
      {"TIF with alpha", &kTifsHandler, "a.ftx", 0x4000000, 255, 0, nullptr, "A0000001.tif", "TIFF None srgba", 9, 9, 0},
      {"JPEG", &kJpgsHandler, "a.jtx", 0, 200, 0, nullptr, "A0000001.jpg", "JPEG JPEG srgb", 9, 9, 0},
      {"JPEG ignores alpha", &kJpgsHandler, "a.jtx", 0x4000000, 200, 0, nullptr, "A0000001.jpg", "JPEG JPEG srgb", 9, 9, 0},
      {"PNG with alpha", &kPngsHandler, "a.ptx", 0x4000000, 6, 0, nullptr, "A0000001.png", "PNG Zip srgba", 9, 9, 0},
      {"DPX 10 bits", &kDpxsHandler, "a.dtx", 0, 255, 0, nullptr, "A0000001.dpx", "DPX Undefined rgb", 9, 9, 0},
      {"added clapper", &kBmpsHandler, "a.btx", 0x20000000, 255, 0, nullptr, "A0000001.bmp", "BMP3 None srgb", 10, 10, 0},
      {"clappers only", &kBmpsHandler, "a.btx", 0x80000000u, 255, 0, nullptr, "A0000000.bmp", "BMP3 RLE srgb", 1, 1, 0},
      {"name pattern", &kTgasHandler, "a.ttx", 0x2000000, 255, 0, "shot_<0000>.<X>", "shot_0001.tga", "TGA None srgb", 12, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.handler == &kPngsHandler && !png_) continue;
    shell("rm -rf '" + folder + "'/*");
    ASSERT_EQ(export_sequence(c.handler, c.list, c.flags, c.quality, c.option_word, c.pattern), STATUS_OK);
    EXPECT_EQ(lines(c.list).size(), 2 + c.lines);
    const std::vector<std::string> files = tree(folder);
    EXPECT_EQ(files.size(), 1 + c.files);  // the list besides
    EXPECT_EQ(size_t(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.back() == '@'; })),
              c.links);
    EXPECT_EQ(identify(file(c.first), "%m %C %[channels]"), c.read);
  }
}

// Uniform colours of distinct channels do not shrink under PackBits (written plain above); grey
// drawings do, and "Compressed" chooses grey samples for them (identify names PackBits "RLE").
TEST_F(ImageSequence, CompressedTiffFramesOfGreyDrawings) {
  if (!tool_present("identify")) GTEST_SKIP() << "identify missing";
  std::vector<ExposureRun> grey;
  for (int i = 0; i < 3; ++i) {
    // Equal channels of 40, 100 and 160 make true greys; the first drawing is 0xFF282828. The same
    // drawings are exported at both qualities below, so the quality alone decides between PackBits
    // grey and plain RGB.
    const uint32_t g = uint32_t(40 + 60 * i);
    const std::string name = "g" + std::string(size_t(i + 1), 'x');
    grey.push_back({1, solid(name.c_str(), kSequenceW, kSequenceH, 0xFF000000u | g << 16 | g << 8 | g)});
  }
  expose(0, grey);
  for (const auto& [quality, read] : {std::pair<int32_t, const char*>{0, "TIFF RLE gray"}, {255, "TIFF None srgb"}}) {
    shell("rm -rf '" + folder + "'/*");
    ASSERT_EQ(export_sequence(&kTifsHandler, "g.ftx", 0, quality), STATUS_OK);
    EXPECT_EQ(identify(file("A0000001.tif"), "%m %C %[channels]"), read) << quality;
  }
}

TEST_F(ImageSequence, PreviewShowsTheLastFrameFileOrAnswersWhyNot) {
  expose(0, {{1, solid("p", kSequenceW, kSequenceH, 0xFF336699)}, {1, solid("qq", kSequenceW, kSequenceH, 0xFF993311)}});
  // The test drives the handler step by step, so it opens the list file itself and must later call
  // destroy and close, in that order, so that the file is still open while the handler lets go of
  // its state.
  const int fd = open(file("v.dtx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  ASSERT_GE(fd, 0);
  FileTransfer t = request(&kDpxsHandler, fd);
  t.quality_word = 0;  // "8 bits"
  t.frame_size_word = kSequenceW << 16 | kSequenceH;
  std::snprintf(t.path, sizeof t.path, "%s", file("v.dtx").c_str());
  ASSERT_EQ(kDpxsHandler.create(&t), STATUS_OK);
  std::vector<uint32_t> pixels(size_t(kSequenceW) * kSequenceH, 0);
  EXPECT_EQ(sequence_preview(&t, pixels.data(), kSequenceW, kSequenceH, 0, 0), STATUS_DAMAGED) << "no frame yet";
  // The second frame composed but its file not yet written: the first frame is shown.
  struct stat st;
  while (stat(file("A0000001.dpx").c_str(), &st) != 0) ASSERT_EQ(kDpxsHandler.run(&t), STATUS_CONTINUE);
  // One further step composes the second picture but does not write it. The ASSERT after it proves
  // that this in-between state was really reached; otherwise the preview check would show nothing.
  ASSERT_EQ(kDpxsHandler.run(&t), STATUS_CONTINUE);
  ASSERT_NE(stat(file("A0000002.dpx").c_str(), &st), 0) << "the second frame was written in its compose step";
  EXPECT_EQ(sequence_preview(&t, pixels.data(), kSequenceW, kSequenceH, 0, 0), STATUS_OK);
  // Index 16 * 12 / 2 = 96 is the first pixel of row 6, in the middle of the picture's height. The
  // mask drops the alpha byte, so just the colour is compared.
  EXPECT_EQ(pixels[size_t(kSequenceW) * kSequenceH / 2] & 0xFFFFFF, 0x336699u) << "the frame written whole last";
  Status status;
  while ((status = kDpxsHandler.run(&t)) == STATUS_CONTINUE) {
  }
  EXPECT_EQ(status, STATUS_OK);
  EXPECT_EQ(sequence_preview(&t, pixels.data(), kSequenceW, kSequenceH, 0, 0), STATUS_OK);
  EXPECT_EQ(pixels[size_t(kSequenceW) * kSequenceH / 2] & 0xFFFFFF, 0x993311u) << "the last frame written";
  // Taking the file away shows that the preview reads the frame back from disk and reports its
  // loss, where before the first frame it answered STATUS_DAMAGED.
  ASSERT_EQ(unlink(file("A0000002.dpx").c_str()), 0);
  EXPECT_EQ(sequence_preview(&t, pixels.data(), kSequenceW, kSequenceH, 0, 0), STATUS_IO) << "the frame file is gone";
  kDpxsHandler.destroy(&t);
  close(fd);
}

TEST_F(ImageSequence, HeldFramesOnceAsCopiesOrAsLinks) {
  twelve_frames();
  ASSERT_EQ(export_sequence(&kTgasHandler, "once.ttx"), STATUS_OK);
  EXPECT_EQ(lines("once.ttx").size(), 2u + 9);
  EXPECT_EQ(tree(folder).size(), 1u + 9);
  shell("rm -rf '" + folder + "'/*");
  ASSERT_EQ(export_sequence(&kTgasHandler, "copies.ttx", 0x2000000), STATUS_OK);
  EXPECT_EQ(lines("copies.ttx").size(), 2u + 12);
  std::vector<std::string> files = tree(folder);
  EXPECT_EQ(files.size(), 1u + 12);
  // The copies of the held picture carry the same pixel data after a header of their own.
  std::vector<uint8_t> third = file_bytes(file("A0000003.tga")), fifth = file_bytes(file("A0000005.tga"));
  EXPECT_EQ(third, fifth);
  // Two files that could not be read would both be empty and so equal; this check rules that out.
  EXPECT_FALSE(third.empty());
  shell("rm -rf '" + folder + "'/*");
  ASSERT_EQ(export_sequence(&kTgasHandler, "links.ttx", 0, 255, 0x80000000u), STATUS_OK);
  EXPECT_EQ(lines("links.ttx").size(), 2u + 9);
  files = tree(folder);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.back() == '@'; }), 3);
  EXPECT_EQ(files.size(), 1u + 12);
  char target[256] = {};
  // readlink adds no end mark. The zeroed buffer and the length of one less than its size keep the
  // target a proper string.
  ASSERT_GT(readlink(file("A0000006.tga").c_str(), target, sizeof target - 1), 0);
  // Frame 6 links straight to the first file of the hold, not to frame 5. The target is a bare
  // name without a folder, so the links still work when the whole folder is moved.
  EXPECT_STREQ(target, "A0000003.tga");
}

TEST_F(ImageSequence, TiffCopiesRepeatHeaderDataAndDirectory) {
  twelve_frames();
  ASSERT_EQ(export_sequence(&kTifsHandler, "t.ftx", 0x2000000), STATUS_OK);
  std::vector<uint8_t> a = file_bytes(file("A0000003.tif")), b = file_bytes(file("A0000004.tif"));
  ASSERT_GE(a.size(), 8u);
  EXPECT_EQ(a, b);
  // The bytes 49 49 2A 00 are TIFF's little-endian mark "II" and the number 42.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0x49, 0x49, 0x2A, 0}));
  const uint32_t data = uint32_t(kSequenceW) * kSequenceH * 3;  // uncompressed RGB
  // The word at byte 4 is the offset of the directory, which follows the 8-byte header and the
  // pixels, padded to an even place. Here 16 * 12 * 3 = 576 bytes of data put it at 584.
  EXPECT_EQ(le32_read(b.data() + 4), 8 + data + (data & 1));
}

TEST_F(ImageSequence, ALinkThatCannotBeMadeFailsTheExport) {
  twelve_frames();
  const struct {
    const FileHandler* handler;
    const char* ext;
  } cases[] = {{&kBmpsHandler, "bmp"}, {&kTgasHandler, "tga"}, {&kTifsHandler, "tif"},
               {&kDpxsHandler, "dpx"}, {&kJpgsHandler, "jpg"}, {&kPngsHandler, "png"}};
  for (const auto& c : cases) {
    if (c.handler == &kPngsHandler && !png_) continue;
    const FileHandler* handler = c.handler;
    const std::string ext = c.ext;
    shell("rm -rf '" + folder + "'/*");
    // Frame 4 is the first repeat of the held drawing, so it is the first link to be made. A
    // folder already has its name, and the file inside keeps that folder from being replaced as an
    // empty one could be. The export has to answer STATUS_IO rather than leave the frame out.
    ASSERT_EQ(mkdir(file("A0000004." + ext).c_str(), 0775), 0);
    ASSERT_EQ(shell("touch '" + file("A0000004." + ext) + "/keep'"), 0);
    EXPECT_EQ(export_sequence(handler, "l.txt", 0, 255, 0x80000000u), STATUS_IO) << ext;
  }
}

TEST_F(ImageSequence, ClappersOnlyAndAddedClapper) {
  twelve_frames();
  char* own_name = scene->name;
  // The digits of "sc012" become the prefix "12-" of the file names, in place of the "A" seen
  // elsewhere. The literal is only lent to the scene, and its own name is put back at the end.
  scene->name = const_cast<char*>("sc012");
  ASSERT_EQ(export_sequence(&kBmpsHandler, "clap.btx", 0x80000000u), STATUS_OK);
  EXPECT_EQ(lines("clap.btx"), (std::vector<std::string>{"Tamlo BMP file sequence output", "", "(clap)\t: 12-00000.bmp"}));
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"12-00000.bmp", "clap.btx"}));
  shell("rm -rf '" + folder + "'/*");
  ASSERT_EQ(export_sequence(&kTgasHandler, "add.ttx", 0x20000000u), STATUS_OK);
  std::vector<std::string> list = lines("add.ttx");
  ASSERT_EQ(list.size(), 12u);
  // A clapper added to the frames is marked "C", while a clapper written alone takes the number
  // 00000. It stands first in the list, which makes 2 + 1 + 9 = 12 lines.
  EXPECT_EQ(list[2], "(clap)\t: 12-C.tga");
  EXPECT_EQ(list[3], "1\t: 12-00001.tga");
  scene->name = own_name;
}

TEST_F(ImageSequence, EachDpxDepthLabelGivesItsDepth) {
  if (!tool_present("identify")) GTEST_SKIP() << "identify missing";
  ObjectId p = solid("p", kSequenceW, kSequenceH, 0xFF336699);
  expose(0, {{1, p}});
  // Without the option the quality byte chooses the level: "8 bits", "12 bits", "16 bits",
  // "10 bits".
  const struct {
    // The values lie 64 apart, one in each quarter of the byte. The depths do not rise with them:
    // the last quarter gives 10 bits, not the deepest.
    int32_t quality;
    const char* depth;
  } cases[] = {{0, "8"}, {64, "12"}, {128, "16"}, {192, "10"}};
  for (const auto& c : cases) {
    shell("rm -rf '" + folder + "'/*");
    ASSERT_EQ(export_sequence(&kDpxsHandler, "d.dtx", 0, c.quality), STATUS_OK);
    EXPECT_EQ(identify(file("A0000001.dpx"), "%z"), c.depth) << c.quality;
    const std::string verbose = command_output("identify -verbose '" + file("A0000001.dpx") + "'");
    EXPECT_NE(verbose.find(std::string("Depth: ") + c.depth + "/"), std::string::npos) << c.quality;
  }
}

TEST_F(ImageSequence, FileCellPassesWriteIntoSubFoldersInsideTheOutputFolder) {
  ObjectId p = solid("p", kSequenceW, kSequenceH, 0xFF336699), q = solid("qq", kSequenceW, kSequenceH, 0xFF993311);
  expose(0, {{4, p}});
  expose(1, {{4, q}});
  // Level 1 joins group 5, and the cell on level 2 at frame 3 carries the same 5 in bits 16 and
  // up: 0x5F050009. That sends frame 3 to the group's sub-folder while the other frames stay
  // beside the list.
  level(1)->groups[0] |= 1u << 5;
  expose(2, {{2, 0}, {1, 0x5F000009u | 5u << 16}, {1, 0}});
  // The names tried for group 5. An empty name, one that climbs out with ".." and one with a slash
  // all fall back to the number, "05"; "ok" is used as it stands.
  for (const char* name : {"", "../x", "a/b", "ok"}) {
    SCOPED_TRACE(name);
    shell("rm -rf '" + folder + "'/*");
    if (name[0]) {
      auto* text = static_cast<char*>(scene_attribute_add(scene, uint32_t(std::strlen(name) + 1), '*', 5));
      std::strcpy(text, name);
    }
    // The export goes one folder deep so that a name such as "../x" would still land inside the
    // tested folder, where tree would show it.
    mkdir(file("out").c_str(), 0775);
    ASSERT_EQ(export_sequence(&kBmpsHandler, "out/f.btx"), STATUS_OK);
    const std::string sub = std::string(name) == "ok" ? "ok" : "05";
    std::vector<std::string> list = lines("out/f.btx");
    // Two heading lines and three entries, for frames 1, 3 and 4. Frame 2 repeats frame 1 and gets
    // no entry, but the pass at frame 3 breaks the hold, so frame 4 is written anew.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3], "3\t: " + sub + "\t: A0000003.bmp");
    std::vector<std::string> want = {"out/" + sub + "/A0000003.bmp", "out/A0000001.bmp",
                                     "out/A0000004.bmp", "out/f.btx"};
    // The place of the sub-folder depends on its name: "out/05" sorts before the frames, "out/ok"
    // after the list.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(tree(folder), want) << "every file under the output folder";
    if (name[0]) {
      // The attribute goes before the next round, so that each name is tried alone. attribute_find
      // supplies the record before it, which attribute_remove takes to unhook it from the chain.
      AttributeRecord* previous = nullptr;
      attribute_find(scene->attributes, '*', 5, &previous);
      attribute_remove(&scene->attributes, attribute_header(scene_attribute_find(scene, '*', 5)), previous);
    }
  }
}

TEST_F(ImageSequence, NamePatternsThatLeaveTheFolderAreRefused) {
  ObjectId p = solid("p", kSequenceW, kSequenceH, 0xFF336699);
  expose(0, {{2, p}});
  ASSERT_EQ(export_sequence(&kBmpsHandler, "n.btx", 0, 255, 0, "shot_<0000>.<X>"), STATUS_OK);
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"n.btx", "shot_0001.bmp"}));
  shell("rm -rf '" + folder + "'/*");
  // The folder can be left in two ways: by the pattern's own text, or, below, through <N>, which
  // brings in the scene's name. Both must be refused, and the check at the end finds nothing but
  // the list in the folder.
  EXPECT_EQ(export_sequence(&kBmpsHandler, "n.btx", 0, 255, 0, "../<0000>.<X>"), STATUS_IO);
  char* own_name = scene->name;
  scene->name = const_cast<char*>("../up");
  EXPECT_EQ(export_sequence(&kBmpsHandler, "n.btx", 0, 255, 0, "<N><0000>.<X>"), STATUS_IO);
  scene->name = own_name;
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"n.btx"}));
}

TEST_F(ImageSequence, QuickExportWritesEveryFrameAndTheSoundtrack) {
  ObjectId held = solid("held", kSequenceW, kSequenceH, 0xFF204060);
  std::vector<ExposureRun> runs;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "s" + std::string(size_t(i + 1), 'z');
    runs.push_back({1, solid(name.c_str(), kSequenceW, kSequenceH, 0xFF000000u | uint32_t(i * 20))});
  }
  runs.push_back({3, held});
  runs.push_back({9, solid("tail", kSequenceW, kSequenceH, 0xFFFFFFFF)});
  expose(0, runs);
  expose(1, {{22, sound("tone", {sine(22050, 40, 5000)}, 22050)}});
  // The range counts from 0 and its end is not included: 10 to 20 gives files 11 to 20. The held
  // drawing covers the first three of them, frames 11 to 13.
  xsheet_export_frames(xsheet, file("take.btx").c_str(), 0, 10, 20);
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"take.btx"})) << "the frames follow in the background";
  EXPECT_GE(background_finish(), 10) << "a frame a step, held frames included";
  std::vector<std::string> want = {"a0000011.bmp", "a0000012.bmp", "a0000013.bmp", "a0000014.bmp",
                                   "a0000015.bmp", "a0000016.bmp", "a0000017.bmp", "a0000018.bmp",
                                   "a0000019.bmp", "a0000020.bmp", "sndtrack.wav", "take.btx"};
  EXPECT_EQ(tree(folder), want);
  EXPECT_EQ(lines("take.btx"), (std::vector<std::string>{"Tamlo BMP file sequence output", ""}));
  EXPECT_EQ(file_bytes(file("a0000011.bmp")), file_bytes(file("a0000013.bmp"))) << "the held drawing";
  if (tool_present("soxi")) {
    const std::string wav = file("sndtrack.wav");
    // Rate, channels and samples. Ten frames at 25 to the second last 0.4 seconds, and 22050 * 0.4
    // = 8820, so the sound is cut to the exported range and not written for all 22 frames.
    EXPECT_EQ(command_output("(soxi -r '" + wav + "'; soxi -c '" + wav + "'; soxi -s '" + wav + "')"),
              "22050\n1\n8820\n");
  }
  // Without the list extension a folder of that name holds the list; JPEG, no soundtrack.
  xsheet_export_frames(xsheet, file("shot").c_str(), 2 | 0x80, 0, 2);
  background_finish();
  EXPECT_EQ(tree(folder + "/shot"), (std::vector<std::string>{"a0000001.jpg", "a0000002.jpg", "shot.jtx"}));
  if (tool_present("identify")) {
    EXPECT_EQ(identify(folder + "/shot/a0000001.jpg"), "JPEG 16 12");
  }
}

// Stopped part-way through a held drawing, the export leaves whole frames up to the stop, its
// list, no soundtrack and nothing written beside a frame.
TEST_F(ImageSequence, AStoppedQuickExportKeepsTheFramesWrittenAndWritesNoSoundtrack) {
  expose(0, {{2, solid("a", kSequenceW, kSequenceH, 0xFF102030)},
             {8, solid("held", kSequenceW, kSequenceH, 0xFF405060)}});
  expose(1, {{10, sound("tone", {sine(22050, 40, 5000)}, 22050)}});
  xsheet_export_frames(xsheet, file("take.btx").c_str(), 0, 0, 0);
  // The test sends the idle messages itself, one step each, so it can stop the export at a known
  // point. Eight steps are too few for ten frames.
  MessageRecord idle{};
  idle.code = MSG_IDLE;
  // A composed frame is written in the step after the one that composed it.
  for (int i = 0; i < 8 && file_batches_running(); ++i) file_engine_task(&idle);
  ASSERT_NE(file_batches_running(), nullptr) << "the export ran to its end within eight steps";
  file_transfer_cancel(file_batches_running());
  EXPECT_EQ(file_batches_running(), nullptr);
  const std::vector<std::string> written = tree(folder);
  // Three frames and the list are the least that reaches the held drawing, which starts at frame
  // 3. The last check compares written[2], its first file, with the last frame written, so a
  // shorter list would make it meaningless.
  ASSERT_GE(written.size(), 4u);
  EXPECT_LT(written.size(), 11u) << "frames after the stop were written";
  EXPECT_EQ(written.back(), "take.btx");
  for (size_t i = 0; i + 1 < written.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%07zu.bmp", i + 1);
    EXPECT_EQ(written[i], name) << "the frames up to the stop, in order, nothing beside them";
  }
  EXPECT_EQ(file_bytes(file(written[2])), file_bytes(file(written[written.size() - 2])))
      << "the held drawing's copies are whole";
}

// In these cases the prefix, a dash and the frame digits share eight characters. A count of 20000
// needs five digits and leaves two, so 123 becomes 23; 200000 leaves one, 3. With no room, no
// digits, a number of zero or a null name the answer is "A". Leading zeros are dropped, and in
// "a7b99" the first run of digits counts.
TEST(SequenceNames, NumberPrefixKeepsTheLastDigitsTheRangeAllows) {
  const struct {
    const char* name;
    uint32_t count;
    const char* prefix;
  } cases[] = {{"take 123", 300, "123"},  {"take 123", 20000, "23"}, {"take 123", 200000, "3"},
               {"sc012", 300, "12"},      {"scene", 300, "A"},       {"take 123", 100000000, "A"},
               {"sc000", 300, "A"},       {nullptr, 10, "A"},        {"a7b99", 10, "7"}};
  for (const auto& c : cases) {
    char out[16];
    sequence_number_prefix(c.name, c.count, out);
    EXPECT_STREQ(out, c.prefix) << (c.name ? c.name : "null") << " " << c.count;
  }
}

TEST(SequenceNames, PathComponentsFromOutsideAreChecked) {
  // Two dots are refused even inside a name, as in "x..y", and so are control characters. Spaces,
  // single dots and the UTF-8 bytes of accented letters pass.
  for (const char* bad : {"", "..", "../x", "a/b", "x..y", "tab\there", "\x7f"}) EXPECT_FALSE(path_component_safe(bad)) << bad;
  for (const char* good : {"05", "lip sync", "a.b", "été"}) EXPECT_TRUE(path_component_safe(good)) << good;
}


// A frame file larger than the piece one step writes: each frame takes several steps (its
// compose, its encoding, its pieces), and every file, the held frame's copies too, holds byte
// for byte what the Targa writer gives for the whole picture written at once.
TEST_F(ImageSequence, FramesWrittenInPiecesOverStepsAreTheWholeFile) {
  constexpr int32_t w = 1024, h = 768;
  format(w, h, square(w, h), 6400);
  const uint32_t colours[] = {0xFF2050A0u, 0xFFC08010u};
  const ObjectId a = solid("big-a", w, h, colours[0]), b = solid("big-b", w, h, colours[1]);
  expose(0, {{1, a}, {2, b}});
  int runs = 0;
  const int fd = open(file("big.ttx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  ASSERT_GE(fd, 0);
  FileTransfer t = request(&kTgasHandler, fd);
  t.flags |= 0x2000000;  // held frames as copies
  t.frame_size_word = w << 16 | h;
  std::snprintf(t.path, sizeof t.path, "%s", file("big.ttx").c_str());
  ASSERT_EQ(run(&t, &runs), STATUS_OK);
  close(fd);
  const int64_t bytes = int64_t(w) * h * 3;
  ASSERT_GT(bytes, 2 * kSequencePieceBytes);
  // Three files, each of three pieces at least, and a step for each picture composed.
  EXPECT_GE(runs, 3 * 3 + 2);
  EXPECT_EQ(tree(folder).size(), 1u + 3);

  const char* names[] = {"A0000001.tga", "A0000002.tga", "A0000003.tga"};
  const uint32_t shown[] = {colours[0], colours[1], colours[1]};
  // The expected bytes come from tga_encode, given the whole picture in one call. Its comparison
  // file is made after the folder was counted and removed in each round.
  for (int i = 0; i < 3; ++i) {
    std::vector<uint32_t> pixels(size_t(w) * h, shown[i]);
    TgaImage whole{};
    whole.mode = kTgaEncodeGiven;
    whole.width = w;
    whole.height = h;
    whole.pixel_count = int64_t(w) * h;
    whole.pixels = pixels.data();
    whole.type = kTgaTrueColour;
    whole.depth = 24;
    const std::string at_once = file("at-once.tga");
    whole.fd = open(at_once.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    ASSERT_GE(whole.fd, 0);
    ASSERT_EQ(tga_encode(&whole), STATUS_OK);
    ASSERT_EQ(fd_write_all(whole.fd, whole.output, size_t(whole.output_length)), STATUS_OK);
    close(whole.fd);
    // The encoder hands its output buffer over to the caller, who frees it once it is written.
    std::free(whole.output);
    const std::vector<uint8_t> written = file_bytes(file(names[i])), expected = file_bytes(at_once);
    EXPECT_EQ(written.size(), expected.size()) << names[i];
    // Comparing inside EXPECT_TRUE keeps a failure from printing more than two million bytes; the
    // sizes are checked separately above.
    EXPECT_TRUE(written == expected) << names[i] << " differs from the picture written at once";
    unlink(at_once.c_str());
  }
}

// A save stopped while a frame file is written in pieces leaves no part of that file: the
// frames before stay whole, the one begun is removed with the file beside it.
TEST_F(ImageSequence, AStopInsideAFrameFileLeavesOnlyWholeFrames) {
  constexpr int32_t w = 1024, h = 768;
  format(w, h, square(w, h), 6400);
  const ObjectId a = solid("big-a", w, h, 0xFF2050A0u), b = solid("big-b", w, h, 0xFFC08010u);
  expose(0, {{1, a}, {1, b}});
  const int fd = open(file("stop.ttx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  ASSERT_GE(fd, 0);
  FileTransfer t = request(&kTgasHandler, fd);
  t.frame_size_word = w << 16 | h;
  std::snprintf(t.path, sizeof t.path, "%s", file("stop.ttx").c_str());
  ASSERT_EQ(t.handler->create(&t), STATUS_OK);
  // Until the first frame file is whole, then one step into the second.
  struct stat st;
  while (stat(file("A0000001.tga").c_str(), &st) != 0) ASSERT_EQ(t.handler->run(&t), STATUS_CONTINUE);
  // The first of these two steps composes the second picture, and the next starts on its file.
  // destroy then comes with the export unfinished, and it has to clear away the begun file while
  // keeping frame 1 and the list.
  ASSERT_EQ(t.handler->run(&t), STATUS_CONTINUE);
  ASSERT_EQ(t.handler->run(&t), STATUS_CONTINUE);
  t.handler->destroy(&t);
  close(fd);
  const std::vector<std::string> left = tree(folder);
  EXPECT_EQ(left, (std::vector<std::string>{"A0000001.tga", "stop.ttx"}));
}

}  // namespace

// PNG reading and writing through the run-time loaded libpng, checked against pngcheck and
// ImageMagick as independent readers, and against files built by Python as independent writer.
#include "display/png_glue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The directory is made anew at each call, and mkdir -p accepts one that is already there, so
// callers can use the path at once. A failed mkdir marks the test failed but the path is still
// answered. The path stands between single quotes in the shell commands, so TAMLO_TEST_OUTPUT must
// not contain one.
std::string out_dir() {
  const char* out = std::getenv("TAMLO_TEST_OUTPUT");
  std::string dir = std::string(out ? out : "/tmp") + "/png";
  std::string make = "mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(make.c_str()), 0);
  return dir;
}

// Collects what the command prints on standard output; callers that also want its error text add
// 2>&1 themselves. The code is the raw wait status from pclose, not the exit code: 0 still means
// success, but an exit code of 1 arrives as 256.
std::string run(const std::string& command, int* code = nullptr) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The pipe is read to its end first, because closing it early could stop a command that is still
  // printing.
  int status = pclose(pipe);
  if (code) *code = status;
  return text;
}

// The library is loaded before each test body and unloaded after it, so a PngState must be
// finished with step 2 inside the body. The helpers write and read drive the glue through its
// steps: 0 starts, 1 carries the pixels, 2 ends.
class PngGlue : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no step runs without the library.
  void SetUp() override { ASSERT_EQ(png_library_load(), STATUS_OK); }
  void TearDown() override { png_library_unload(); }

  // Writes pixels as a PNG file and answers its path ("" on failure).
  std::string write(const std::string& name, std::vector<uint32_t> pixels, int32_t w, int32_t h,
                    uint32_t aspect = 0, uint32_t forced_type = 0) {
    HandlerImage image{};
    image.width = w;
    image.height = h;
    // Widening w before the multiplication keeps the product out of 32-bit overflow.
    image.pixel_count = int64_t(w) * h;
    image.aspect = aspect;
    // pixels is this function's own copy, so the pointer holds until step 2 has returned.
    image.source = pixels.data();
    PngState state{};
    // The forced type goes in at step 0; the later calls pass 0 for it. Step 0 must answer
    // STATUS_CONTINUE before step 1 may follow.
    Status status = png_write_file(&state, &image, forced_type, 255, 0);
    EXPECT_EQ(status, STATUS_CONTINUE);
    if (status == STATUS_CONTINUE) {
      EXPECT_EQ(png_write_file(&state, &image, 0, 0, 1), STATUS_OK);
    }
    std::string path = out_dir() + "/" + name + ".png";
    std::ofstream file(path, std::ios::binary);
    // position is taken as the length of the whole file, spread over the chain of blocks. With a
    // length of two blocks and 10 bytes, the loop writes two full blocks and then 10 bytes of the
    // third.
    uint64_t left = state.position;
    for (PngBlock* b = state.head; b && left; b = b->next) {
      size_t n = left < kPngBlockBytes ? size_t(left) : kPngBlockBytes;
      file.write(reinterpret_cast<const char*>(b->data), std::streamsize(n));
      left -= n;
    }
    // Step 2 comes after the copying, since the loop above still reads the blocks held by state.
    // It also runs when step 0 failed.
    EXPECT_EQ(png_write_file(&state, &image, 0, 0, 2), STATUS_OK);
    return status == STATUS_CONTINUE ? path : "";
  }

  struct Read {
    // rows keeps its -1 when the header step does not answer STATUS_CONTINUE, as the row step is
    // then skipped.
    Status header = -1, rows = -1;
    int steps = 0;  // the row steps the read took
    HandlerImage image{};
    // image.destination points into this buffer, so a copied Read would still point at the pixels
    // of the one it was copied from.
    std::vector<uint32_t> pixels;
  };
  Read read(const std::string& path) {
    Read r;
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    uint8_t head[12] = {};
    // The :: picks the system call over this class's own read. A file shorter than 12 bytes is
    // accepted here and leaves zeros in head. The descriptor now stands behind the bytes that head
    // holds, and the glue gets both.
    EXPECT_GE(::read(fd, head, 12), 0);
    PngState state{};
    r.header = png_read_file(&state, &r.image, head, fd, 0);
    if (r.header == STATUS_CONTINUE) {
      // The size is known only after the header step, so the buffer is made here, before the first
      // row step needs a destination.
      r.pixels.assign(size_t(r.image.pixel_count), 0);
      r.image.destination = r.pixels.data();
      // STATUS_CONTINUE asks for another call. The limit ends a read that makes no progress; rows
      // then stays STATUS_CONTINUE and fails the caller's check for STATUS_OK.
      do {
        r.rows = png_read_file(&state, &r.image, head, fd, 1);
        ++r.steps;
      } while (r.rows == STATUS_CONTINUE && r.steps <= 1000);
    }
    // Step 2 runs whatever the earlier steps answered, and before the descriptor is closed.
    EXPECT_EQ(png_read_file(&state, &r.image, head, fd, 2), STATUS_OK);
    close(fd);
    return r;
  }
};

// Pixels as ImageMagick decodes them, as 0xAARRGGBB with alpha 0 reported as the transparent
// pixel.
std::vector<uint32_t> magick_pixels(const std::string& path) {
  // The txt format prints one line per pixel, row by row, with the colour as hex digits behind a
  // hash sign.
  std::istringstream text(run("convert '" + path + "' -depth 8 txt:- 2>&1"));
  std::vector<uint32_t> pixels;
  std::string line;
  while (std::getline(text, line)) {
    size_t hash = line.find('#');
    // The heading line starts with a hash sign, and a message without one carries no pixel.
    if (line[0] == '#' || hash == std::string::npos) continue;
    size_t end = line.find_first_not_of("0123456789ABCDEFabcdef", hash + 1);
    std::string hex = line.substr(hash + 1, end - hash - 1);
    // Opaque pictures print six digits, so 102030 becomes 102030FF and both forms end in the alpha
    // byte.
    uint32_t rgba = uint32_t(std::stoul(hex.size() == 8 ? hex : hex + "FF", nullptr, 16));
    uint32_t a = rgba & 0xFF;
    // Moves alpha from the lowest byte to the highest: 0x10203080 becomes 0x80102030. With alpha 0
    // the colour is dropped, so that comparisons do not depend on what hides in invisible pixels.
    pixels.push_back(a ? a << 24 | rgba >> 8 : 0x0000FFFF);
  }
  return pixels;
}

// The signature takes 8 bytes, the chunk length and name 4 each, width and height 4 each and the
// depth 1, which puts the colour type at offset 25. A file that is too short reads as 0, the same
// as grey.
uint8_t file_colour_type(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char header[26] = {};
  file.read(header, 26);
  return uint8_t(header[25]);
}

// No type is forced, so the writer has to find the smallest fitting one from the pixels. Each file
// is then judged by its type byte, by pngcheck, by ImageMagick and by the glue's own reader.
TEST_F(PngGlue, WrittenFilesPassPngcheckAndReadBackExactly) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;
    // The colour type as PNG numbers it: 0 grey, 2 colour, 4 grey with alpha, 6 colour with alpha.
    uint8_t type;
  };
  const Case cases[] = {
      {"colour", {0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFFABCDEF, 0xFF800000, 0xFF00FF00}, 2},
      {"colour_alpha", {0x80102030, 0x0000FFFF, 0xFF000000, 0x01ABCDEF, 0xFF800000, 0xFE00FF00}, 6},
      {"grey", {0xFF000000, 0xFF111111, 0xFF808080, 0xFFFEFEFE, 0xFFFFFFFF, 0xFF010101}, 0},
      // Colour only hides in the invisible pixels: still grey, with alpha.
      {"grey_alpha", {0x80404040, 0x0000FFFF, 0xFF000000, 0x20202020, 0xFFFFFFFF, 0x0000FFFF}, 4},
  };
  for (const Case& c : cases) {
    std::string path = write(c.name, c.pixels, 3, 2);
    ASSERT_FALSE(path.empty()) << c.name;
    EXPECT_EQ(file_colour_type(path), c.type) << c.name;
    int code = -1;
    std::string report = run("pngcheck '" + path + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << c.name << ": " << report;
    EXPECT_EQ(magick_pixels(path), c.pixels) << c.name;
    Read r = read(path);
    EXPECT_EQ(r.header, STATUS_CONTINUE) << c.name;
    EXPECT_EQ(r.rows, STATUS_OK) << c.name;
    EXPECT_EQ(r.image.width, 3);
    EXPECT_EQ(r.image.height, 2);
    EXPECT_EQ(r.pixels, c.pixels) << c.name;
  }
}

TEST_F(PngGlue, LargerPictureSpansSeveralOutputBlocks) {
  const int32_t w = 300, h = 200;
  std::vector<uint32_t> pixels(size_t(w) * h);
  uint32_t seed = 12345;
  for (uint32_t& p : pixels) {
    // The arithmetic wraps at 32 bits, and the fixed seed gives the same picture on each run.
    // Noise hardly compresses, so the 60000 pixels of three bytes stay near 180000 bytes in the
    // file.
    seed = seed * 1103515245 + 12345;
    p = 0xFF000000 | (seed >> 8);
  }
  std::string path = write("noise", pixels, w, h);
  int code = -1;
  run("pngcheck -q '" + path + "' 2>&1", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read(path).pixels, pixels);
}

TEST_F(PngGlue, FrameAspectTravelsInThePhysChunk) {
  std::vector<uint32_t> pixels(size_t(640) * 480, 0xFF336699);
  // 4:3 pictures of square pixels carry equal densities, which read as no aspect.
  EXPECT_EQ(read(write("square", pixels, 640, 480, 37449)).image.aspect, 0u);
  EXPECT_EQ(read(write("shown_square", pixels, 640, 480, 32767)).image.aspect, 32767u);
  // This inspects the file written by the line before, so the two must stay in this order.
  std::string run_phys = run("pngcheck -v '" + out_dir() + "/shown_square.png' 2>&1");
  // Shown square, 640 x 480 pixels are narrower than high: 3/4 as many a metre down.
  EXPECT_NE(run_phys.find("11811x8858"), std::string::npos) << run_phys;
  EXPECT_EQ(read(write("no_aspect", pixels, 640, 480, 0)).image.aspect, 0u);
}

// Builds PNG files with Python's zlib as an independent writer: colour type, depth, raw
// scanline bytes (filter bytes included), and optional PLTE and tRNS chunk data as hex.
std::string python_png(const std::string& name, int w, int h, int type, int depth,
                       const std::string& rows_hex, const std::string& plte = "",
                       const std::string& trns = "", const std::string& size_override = "") {
  // The hex arguments may hold spaces, which bytes.fromhex skips. An empty plte or trns leaves its
  // chunk out. The script puts PLTE before tRNS and both before IDAT, the order PNG demands.
  std::string path = out_dir() + "/" + name + ".png";
  std::string script =
      "import struct,zlib,sys\n"
      "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
      "w,h=" + std::to_string(w) + "," + std::to_string(h) + "\n" + size_override +
      "out=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h," +
      std::to_string(depth) + "," + std::to_string(type) + ",0,0,0))\n"
      "if '" + plte + "': out+=chunk(b'PLTE',bytes.fromhex('" + plte + "'))\n"
      "if '" + trns + "': out+=chunk(b'tRNS',bytes.fromhex('" + trns + "'))\n"
      "out+=chunk(b'IDAT',zlib.compress(bytes.fromhex('" + rows_hex + "')))+chunk(b'IEND',b'')\n"
      "open('" + path + "','wb').write(out)\n";
  std::string script_path = path + ".py";
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before python3 starts.
  std::ofstream(script_path) << script;
  EXPECT_EQ(std::system(("python3 '" + script_path + "'").c_str()), 0);
  return path;
}

TEST_F(PngGlue, ReadsTheFormsOtherWritersProduce) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<uint32_t> expected;
  };
  // The leading 00 of the rows is the filter byte for no filter. In palette_trns the indexes 0, 1,
  // 2 meet the alphas ff, 00, 80, so the middle pixel becomes the transparent pixel 0x0000FFFF
  // instead of a green one with alpha 0.
  const Case cases[] = {
      // 1-bit grey: 0b10100000 over four pixels.
      {"grey1", python_png("grey1", 4, 1, 0, 1, "00a0"),
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      // Palette with transparency: entry 1 fully transparent, entry 2 half.
      {"palette_trns", python_png("palette_trns", 3, 1, 3, 8, "00000102", "ff0000 00ff00 0000ff",
                                  "ff0080"),
       {0xFFFF0000, 0x0000FFFF, 0x800000FF}},
      // 16-bit RGBA reads as its high bytes.
      {"rgba16", python_png("rgba16", 2, 1, 6, 16, "00 1234 5678 9abc ffff 0000 0000 0000 0000"),
       {0xFF12569A, 0x0000FFFF}},
      // Grey with alpha.
      {"grey_alpha8", python_png("grey_alpha8", 2, 1, 4, 8, "00 40 80 ff 00"),
       {0x80404040, 0x0000FFFF}},
  };
  for (const Case& c : cases) {
    Read r = read(c.path);
    EXPECT_EQ(r.header, STATUS_CONTINUE) << c.name;
    EXPECT_EQ(r.rows, STATUS_OK) << c.name;
    EXPECT_EQ(r.pixels, c.expected) << c.name;
  }
}

// A tall picture, plain and interlaced as ImageMagick writes it, reads a band of rows a step
// (every pass of an interlaced file reads every row) and comes out as ImageMagick decodes it.
TEST_F(PngGlue, ATallPictureReadsInBandsOfRows) {
  // Three full bands and a last one of 5 rows make 4 steps. An interlaced PNG has 7 passes over
  // the rows, hence 7 * 4 = 28.
  const int32_t height = 3 * kPngRowsPerStep + 5;
  struct Case {
    const char* name;
    const char* interlace;
    int steps;
  } cases[] = {{"plain", "None", 4}, {"interlaced", "PNG", 7 * 4}};
  for (const Case& c : cases) {
    const std::string path = out_dir() + "/tall_" + c.name + ".png";
    run("convert -size 33x" + std::to_string(height) + " gradient:red-blue -fill white -draw 'circle 16,90 16,80' "
        "-depth 8 -interlace " + c.interlace + " '" + path + "'");
    Read r = read(path);
    EXPECT_EQ(r.header, STATUS_CONTINUE) << c.name;
    EXPECT_EQ(r.rows, STATUS_OK) << c.name;
    EXPECT_EQ(r.steps, c.steps) << c.name;
    // Comparing the whole picture also catches a band that lands at the wrong row.
    EXPECT_EQ(r.pixels, magick_pixels(path)) << c.name;
  }
}

TEST_F(PngGlue, RefusesBadFilesWithTheirStatus) {
  // 32768 is one more than a signed 16-bit number holds. The header step refuses it, so the row
  // data may be just a filter byte.
  Read wide = read(python_png("wide", 32768, 1, 2, 8, "00"));
  EXPECT_EQ(wide.header, STATUS_NONE);
  Read bad_type = read(python_png("bad_type", 1, 1, 5, 8, "000000"));
  EXPECT_EQ(bad_type.header, STATUS_IO);  // libpng itself rejects the header
  std::string text = out_dir() + "/text.png";
  std::ofstream(text) << "not a picture file at all";
  EXPECT_EQ(read(text).header, STATUS_REFUSED);
}

TEST_F(PngGlue, ShortFileStopsWithAReadFailure) {
  std::vector<uint32_t> pixels(size_t(64) * 64, 0xFF204060);
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
  std::string path = write("whole", pixels, 64, 64);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The PNG signature and IHDR chunk take 33 bytes. So 20 cuts inside IHDR and 40 inside the
  // length and name of the next chunk. The closing IEND chunk takes 12 bytes, so leaving off 13
  // also removes the last checksum byte of the chunk before it.
  for (size_t keep : {size_t(20), size_t(40), bytes.size() / 2, bytes.size() - 13}) {
    std::string cut = out_dir() + "/cut.png";
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(keep));
    Read r = read(cut);
    EXPECT_TRUE(r.header == STATUS_IO || r.rows == STATUS_IO) << keep;
  }
}

// A zeroed state has not been through step 0, so step 1 is refused for reading and writing alike.
// Step 2 on such a state is fine, which the fixture's helpers rely on when step 0 fails.
TEST_F(PngGlue, StepsAreRefusedOutOfOrder) {
  PngState state{};
  HandlerImage image{};
  EXPECT_EQ(png_read_file(&state, &image, nullptr, -1, 1), STATUS_DAMAGED);
  EXPECT_EQ(png_write_file(&state, &image, 0, 0, 1), STATUS_DAMAGED);
  EXPECT_EQ(png_write_file(&state, &image, 0, 0, 2), STATUS_OK);
}

TEST(ZlibInflate, WholeStreamsOnly) {
  std::string text(5000, 'x');
  for (size_t i = 0; i < text.size(); i += 3) text[i] = char('a' + i % 26);
  std::vector<uint8_t> packed(compressBound(uLong(text.size())));
  // Goes in as the room in packed and comes back as the length of the stream.
  uLongf packed_size = uLongf(packed.size());
  ASSERT_EQ(compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()),
                     uLong(text.size())),
            Z_OK);
  std::vector<uint8_t> out(text.size());
  const uint32_t n = uint32_t(packed_size), size = uint32_t(text.size());
  EXPECT_EQ(zlib_inflate(packed.data(), out.data(), n, size), int64_t(size));
  EXPECT_EQ(std::string(out.begin(), out.end()), text);
  // One byte too little room fails instead of giving a shortened text.
  EXPECT_EQ(zlib_inflate(packed.data(), out.data(), n, size - 1), -1);
  // The stream ends in a 4-byte checksum, so 5 bytes less also cuts into the compressed data.
  EXPECT_EQ(zlib_inflate(packed.data(), out.data(), n - 5, size), -1);
  // Empty input is no error: it answers 0 bytes.
  EXPECT_EQ(zlib_inflate(packed.data(), out.data(), 0, size), 0);
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(zlib_inflate(junk, out.data(), 5, size), -1);
}

}  // namespace

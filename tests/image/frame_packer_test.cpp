// The frame packer: whole and difference frames round-trip, a difference is stored whole when it
// would not be smaller, and damaged or foreign data is refused without writing.
#include <gtest/gtest.h>

#include <vector>

#include "image/frame_packer.h"

namespace {

struct Frames {
  int32_t wpr, rows;
  int64_t stride;  // bytes, with two words of pad per row
  std::vector<uint32_t> a, b, out, packed;
  FramePacker packer{};
  Frames(int32_t w, int32_t h)
      : wpr(w), rows(h), stride(int64_t(w + 2) * 4), a(size_t((w + 2) * h)), b(a.size()),
        out(a.size(), 0xDEADBEEF), packed(size_t(w * h + 4)) {
    frame_packer_init(&packer);
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = uint32_t(i * 2654435761u);
  }
  ~Frames() { frame_packer_free(&packer); }
  int32_t pack(std::vector<uint32_t>& current, const std::vector<uint32_t>* previous) {
    packer.current = current.data();
    packer.previous = previous ? previous->data() : nullptr;
    packer.packed = packed.data();
    packer.words_per_row = wpr;
    packer.rows = rows;
    packer.row_stride = stride;
    return frame_pack(&packer);
  }
  Status unpack() {
    packer.current = out.data();
    packer.packed = packed.data();
    return frame_unpack(&packer);
  }
  bool same(const std::vector<uint32_t>& frame) const {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < wpr; ++x)
        if (out[size_t(y * (wpr + 2) + x)] != frame[size_t(y * (wpr + 2) + x)]) return false;
    return true;
  }
};

TEST(FramePacker, WholeAndDifferenceRoundTrip) {
  Frames f(50, 20);
  EXPECT_EQ(f.pack(f.a, nullptr), 50 * 20 + 2);
  ASSERT_EQ(f.unpack(), STATUS_OK);
  EXPECT_TRUE(f.same(f.a));
  // A few changed words, scattered and in runs, also at row ends.
  for (size_t i : {0u, 1u, 3u, 49u, 52u * 5 + 10, 52u * 19 + 49}) f.b[i] ^= 0xFFu;
  int32_t n = f.pack(f.b, &f.a);
  EXPECT_LT(n, 40);
  ASSERT_EQ(f.unpack(), STATUS_OK);
  EXPECT_TRUE(f.same(f.b));
  // An unchanged frame packs to almost nothing.
  EXPECT_EQ(f.pack(f.b, &f.b), 3);
}

TEST(FramePacker, DifferenceThatIsNotSmallerIsStoredWhole) {
  Frames f(8, 4);
  for (size_t i = 0; i < f.b.size(); i += 2) f.b[i] ^= 1;
  EXPECT_EQ(f.pack(f.b, &f.a), 8 * 4 + 2);
  ASSERT_EQ(f.unpack(), STATUS_OK);
  EXPECT_TRUE(f.same(f.b));
}

TEST(FramePacker, DamagedOrForeignDataIsRefused) {
  Frames f(16, 8);
  f.b[20] ^= 1;
  f.pack(f.b, &f.a);
  std::vector<uint32_t> good = f.packed;
  struct Damage {
    size_t word;
    uint32_t value;
  };
  for (Damage d : {Damage{0, 0x12345678u}, Damage{1, (16u << 16) | 9}, Damage{2, 16 * 8},
                   Damage{3, 0}, Damage{3, 17}}) {
    f.packed = good;
    f.packed[d.word] = d.value;
    std::vector<uint32_t> before = f.out;
    EXPECT_EQ(f.unpack(), STATUS_DAMAGED) << d.word << " " << d.value;
    EXPECT_EQ(f.out, before);
  }
  // A list of runs without its end is refused too.
  f.packed.assign(f.packed.size(), 0);
  f.packed[0] = good[0];
  f.packed[1] = good[1];
  for (size_t i = 2; i + 2 < f.packed.size(); i += 3) {
    f.packed[i] = uint32_t((i - 2) / 3);
    f.packed[i + 1] = 1;
  }
  EXPECT_EQ(f.unpack(), STATUS_DAMAGED);
}

}  // namespace

// The capture tables built from the parameters, and the per-device parameter memory.
#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace {

// True only when each of the 256 entries equals its own index. The pointer must reach 256 readable
// bytes, as no length is passed.
bool identity(const uint8_t* t) {
  for (int i = 0; i < 256; ++i) {
    if (t[i] != i) return false;
  }
  return true;
}

bool all(const uint8_t* t, uint8_t v) {
  for (int i = 0; i < 256; ++i) {
    if (t[i] != v) return false;
  }
  return true;
}

TEST(CaptureTables, TransparencyZeroLeavesTheChannelsAloneOnEitherPaper) {
  for (int white : {0, 1}) {
    for (int colour : {0, 1}) {
      CaptureWindow w;
      w.parameter(kCapTransparency) = 0;
      w.parameter(kCapQuantize) = 255;
      w.parameter(kCapWhitePaper) = white;
      w.parameter(kCapColourMode) = colour;
      w.build();
      const CaptureTables& t = w.capture->tables;
      EXPECT_TRUE(identity(t.red) && identity(t.green) && identity(t.blue)) << white << colour;
      EXPECT_TRUE(all(t.alpha, 255)) << "an opaque capture";
    }
  }
}

TEST(CaptureTables, DefaultGreyCaptureCarriesTheDrawingInAlpha) {
  for (int white : {0, 1}) {
    CaptureWindow w;
    w.parameter(kCapQuantize) = 255;
    w.parameter(kCapWhitePaper) = white;
    w.build();
    const CaptureTables& t = w.capture->tables;
    EXPECT_TRUE(all(t.red, white ? 0 : 255) && all(t.green, white ? 0 : 255) && all(t.blue, white ? 0 : 255));
    for (int i = 0; i < 256; ++i) {
      // Dark on white paper: opacity from darkness; the cut (240) drops the paper's own greys.
      const int coverage = white ? 255 - i : i;
      // On white paper grey 240 has coverage 15 and is kept, while grey 241 has 14 and becomes 0.
      // On dark paper the same limit keeps grey 15 and drops grey 14.
      EXPECT_EQ(t.alpha[i], coverage < 15 ? 0 : coverage) << "grey " << i << " white " << white;
    }
  }
}

TEST(CaptureTables, ContrastBendsTheToneCurve) {
  CaptureWindow flat;
  flat.parameter(kCapTransparency) = 0;
  flat.parameter(kCapQuantize) = 255;
  flat.parameter(kCapContrast) = 0;
  flat.build();
  EXPECT_TRUE(all(flat.capture->tables.red, 128));

  CaptureWindow step;
  step.parameter(kCapTransparency) = 0;
  step.parameter(kCapQuantize) = 255;
  step.parameter(kCapContrast) = 512;
  step.build();
  const uint8_t* r = step.capture->tables.red;
  // Entry 128 is the turning point and may take any value. The loop alone would also pass a
  // reversed step, so the four checks after it fix which side is 0.
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(r[i] == 0 || r[i] == 255 || i == 128) << i;
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[127], 0);
  EXPECT_EQ(r[129], 255);
  EXPECT_EQ(r[255], 255);
}

TEST(CaptureTables, ZeroGainFillsByPaperWhateverTheCurve) {
  for (int white : {0, 1}) {
    CaptureWindow w;
    w.parameter(kCapWhitePaper) = white;
    w.parameter(kCapGreen) = 0;
    w.parameter(kCapContrast) = 100;
    w.build();
    EXPECT_TRUE(all(w.capture->tables.green, white ? 255 : 0));
  }
}

TEST(CaptureTables, HalfGainRampsToTheGainAfterTheTransparency) {
  // Colour capture ignores the transparency in the ramp: q[k] = floor(k * step / 256).
  CaptureWindow w;
  w.parameter(kCapColourMode) = 1;
  w.parameter(kCapWhitePaper) = 0;
  w.parameter(kCapQuantize) = 255;
  w.parameter(kCapRed) = 128;
  w.build();
  // Integer division gives 32768 / 255 = 128, so the ramp stays just below the gain: k = 254
  // yields (254 * 128) >> 8 = 127.
  const int step = 128 * 256 / 255;
  for (int k = 0; k < 255; ++k) EXPECT_EQ(w.capture->tables.red[k], (k * step) >> 8) << k;
  // The last entry is checked apart because the formula would give (255 * 128) >> 8 = 127, whereas
  // the table ends on the gain itself.
  EXPECT_EQ(w.capture->tables.red[255], 128);
  // White paper mirrors the ramp: q'[k] = 255 - q[255 - k].
  w.parameter(kCapWhitePaper) = 1;
  w.build();
  EXPECT_EQ(w.capture->tables.red[0], 255 - 128);
  EXPECT_EQ(w.capture->tables.red[255], 255);
  EXPECT_EQ(w.capture->tables.red[100], 255 - ((155 * step) >> 8));
}

TEST(CaptureTables, QuantizeStepsUpAtTheLevelBoundaries) {
  // A quantize value n gives n + 1 levels above 0, and an input rises to the nearest level at or
  // above it. For n = 2 the levels are 85, 170 and 255, so 85 stays while 86 becomes 170. Input 0
  // stays 0 even for n = 0, where input 1 already gives 255.
  struct Case {
    int quantize;
    int input, output;
  } cases[] = {{0, 0, 0}, {0, 1, 255}, {0, 255, 255}, {1, 1, 127}, {1, 127, 127}, {1, 128, 255}, {2, 85, 85},
               {2, 86, 170}, {2, 171, 255}, {254, 200, 200}};
  for (const Case& c : cases) {
    CaptureWindow w;
    w.parameter(kCapTransparency) = 0;
    w.parameter(kCapQuantize) = c.quantize;
    w.build();
    EXPECT_EQ(w.capture->tables.red[c.input], c.output) << "quantize " << c.quantize << " input " << c.input;
  }
  // Quantisation reaches the alpha table too.
  CaptureWindow a;
  a.parameter(kCapWhitePaper) = 0;
  a.parameter(kCapCutToPaper) = 255;
  a.parameter(kCapQuantize) = 1;
  a.build();
  EXPECT_EQ(a.capture->tables.alpha[100], 127);
  EXPECT_EQ(a.capture->tables.alpha[200], 255);
}

// The negative reverses the order of the finished staircase, r[i] = q[255 - i], instead of
// subtracting its values from 255. Entry 254 tells the two apart: the reversal reads q[1] = 127,
// while the subtraction would give 255 - 255 = 0.
TEST(CaptureTables, NegativeReversesAfterQuantisation) {
  CaptureWindow w;
  w.parameter(kCapTransparency) = 0;
  w.parameter(kCapQuantize) = 1;
  w.parameter(kCapNegative) = 1;
  w.build();
  const uint8_t* r = w.capture->tables.red;
  EXPECT_EQ(r[255], 0);
  EXPECT_EQ(r[254], 127);  // entry 1 of the staircase
  EXPECT_EQ(r[128], 127);
  EXPECT_EQ(r[127], 255);
  EXPECT_EQ(r[0], 255);
}

TEST(CaptureTables, FilterAndPaperTables) {
  CaptureWindow w;
  w.parameter(kCapFilter) = 100;
  w.parameter(kCapSubtractPaper) = 128;
  w.build();
  // The filter table is indexed by a signed difference from -255 to 255, so the pointer is moved
  // to the middle entry, where difference 0 sits.
  const int32_t* f = w.capture->tables.filter + 255;
  for (int d : {-255, -7, -3, 0, 3, 7, 255}) {
    // The magnitude is scaled before the sign is applied, so both sides round towards 0: 7 gives
    // 700 / 256 = 2 and the entry -2, while -7 gives 2.
    const int g = (d < 0 ? -d : d) * 100 / 256;
    EXPECT_EQ(f[d], d < 0 ? g : -g) << d;
  }
  EXPECT_EQ(w.capture->tables.paper[255], 127);
  EXPECT_EQ(w.capture->tables.paper[3], 1);
}

TEST(CaptureParameterMemory, LookupKeepsTheMostRecentlyUsedFirst) {
  CaptureParameterMemory m;
  capture_memory_init(&m);
  const Tag a = make_tag("AAAA"), b = make_tag("BBBB"), c = make_tag("CCCC"), d = make_tag("DDDD");
  // Each lookup moves its tag to the front, so three calls leave the order c, b, a. Write through
  // the returned pointer straight away, since a later lookup can move the sets.
  capture_parameter_set_lookup(&m, a)->banks[0][1] = 11;
  capture_parameter_set_lookup(&m, b)->banks[0][1] = 22;
  capture_parameter_set_lookup(&m, c)->banks[0][1] = 33;
  EXPECT_EQ(m.tags[0], c);
  EXPECT_EQ(m.tags[1], b);
  EXPECT_EQ(m.tags[2], a);
  // The second set swaps with the first.
  EXPECT_EQ(capture_parameter_set_lookup(&m, b)->banks[0][1], 22u);
  EXPECT_EQ(m.tags[0], b);
  EXPECT_EQ(m.tags[1], c);
  // A fourth device takes the least recently used set (a's) with its old values.
  CaptureParameterSet* set = capture_parameter_set_lookup(&m, d);
  // The set is handed over without being cleared, so a new device starts from the values of the
  // one it replaces.
  EXPECT_EQ(set->banks[0][1], 11u);
  EXPECT_EQ(m.tags[0], d);
  EXPECT_EQ(m.tags[1], b);
  EXPECT_EQ(m.tags[2], c);
  EXPECT_EQ(m.sets[2].banks[0][1], 33u);
}

TEST(CaptureParameterMemory, StartUpClampsTheFirstSet) {
  CaptureParameterMemory m;
  capture_memory_init(&m);
  m.sets[0].banks[0][kCapInput] = 20000;
  m.sets[0].banks[1][kCapBrightness] = 9000;
  m.sets[0].banks[0][kCapGamma] = 128;
  capture_memory_clamp(&m);
  EXPECT_EQ(m.sets[0].banks[0][kCapInput], 9999u);
  EXPECT_EQ(m.sets[0].banks[1][kCapBrightness], 512u);
  EXPECT_EQ(m.sets[0].banks[0][kCapGamma], 128u);
}

TEST(CaptureParameterMemory, RememberedValues) {
  CaptureWindow w;
  w.capture->stored_field_aspect = 43690;
  w.capture->device_tag = make_tag("GPHO");
  w.capture->input_count = 2;
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapFieldAspect), 43590);
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapTransparency), 255);
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapResolution), 4000);
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapNegative), 0);
  // The reads above answer for a tag with nothing stored yet. From here on the set has values of
  // its own, and those are what the next reads return.
  capture_parameter_set_lookup(&w.capture->memory, make_tag("GPHO"))->banks[0][kCapInput] = 5;
  capture_parameter_set_lookup(&w.capture->memory, make_tag("GPHO"))->banks[0][kCapContrast] = 300;
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapInput), 2) << "clamped to the inputs";
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapContrast), 300);
  // Capturing from the items looks up the feedback set instead.
  w.capture->feedback = 1;
  EXPECT_EQ(capture_parameter_remembered(w.state.get(), kCapContrast), 256);
  // Reading a remembered value is itself a lookup, so it reorders the memory and brings the
  // feedback tag to the front.
  EXPECT_EQ(w.capture->memory.tags[0], kCaptureFeedbackTag);
}

}  // namespace

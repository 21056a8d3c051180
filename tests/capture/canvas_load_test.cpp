// Loading a picture item into the canvas: sublayers composed in list order with their state,
// opacity and blend mode, checked against a reference compose written here in floating point;
// the tints and colour views, stereo mode 3, items without a header and damaged chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/picture_undo.h"
#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_modes.h"
#include "tests/support/log_capture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"

namespace {

using Words = std::vector<uint32_t>;

// Stored picture data of a raw picture.
std::vector<uint32_t> stored_form(Words raw, int32_t w, int32_t h) {
  // The three steps work in place on the by-value copy, each on the result of the one before. The
  // last returns the size in words, to which the buffer is then cut.
  compress_runs(raw.data(), w, h);
  const int64_t packed = picture_pack(raw.data(), w, h);
  raw.resize(size_t(picture_encode(raw.data(), packed)));
  return raw;
}

// A scene with one picture item; chunks are appended in the order given.
struct CanvasItem {
  SceneRecord* scene = nullptr;
  AttributeRecord* head = nullptr;
  std::unique_ptr<PictureWindowState> state = std::make_unique<PictureWindowState>();
  int32_t w, h;

  // With header false no 'H' record is added, so a test can load an item without one or append its
  // own. If the scene or object cannot be made, the rest is left unset.
  CanvasItem(int32_t width, int32_t height, bool header = true) : w(width), h(height) {
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    if (!xsheet) return;
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    head = object_create_at_path("drawing", &context, 'P', 0);
    if (!head) return;
    if (header) {
      AttributeRecord* r = append(8, 'H', 0);
      uint8_t* d = attribute_data(r);
      // Width and height are 16-bit big-endian: 320 is stored as 01 40.
      d[0] = uint8_t(w >> 8), d[1] = uint8_t(w), d[2] = uint8_t(h >> 8), d[3] = uint8_t(h);
      // Bytes 4 and 5 are the aspect, 0x9249 = 37449, the value the tests also expect in
      // picture_aspect.
      d[4] = 0x92, d[5] = 0x49, d[6] = d[7] = 0;
    }
    PictureWindowState* s = state.get();
    s->scene = scene;
    // The head record's size field carries the item's id above its low 12 bits, which are masked
    // off here.
    s->current_item_id = head->size & ~0xFFFu;
    s->tint_colour = 0xFFFFFFFF;
    sublayer_state_init(s);
  }
  ~CanvasItem() {
    // What the state holds is freed first, as it still points at the scene; the scene goes last.
    canvas_state_free(state.get());
    sublayer_state_free(state.get());
    if (scene) scene_release(scene);
  }
  AttributeRecord* append(uint32_t size, uint8_t tag, uint8_t subtag) {
    // Follows the links to the empty one at the end, so records lie in the order of the calls.
    // That order is also the order in which sublayers are laid over each other.
    MemHandle* link = &head->next;
    while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
    AttributeRecord* r = attribute_add(link, size);
    r->tag = tag;
    r->subtag = subtag;
    return r;
  }
  AttributeRecord* chunk(uint32_t layer, uint32_t mode, const Words& raw) {
    const std::vector<uint32_t> stored = stored_form(raw, w, h);
    // The subtag packs the layer above the three mode bits: layer 3 with mode 1 is 3 x 8 + 1 = 25.
    // The record size is in bytes, four for each stored word.
    AttributeRecord* r = append(uint32_t(stored.size() * 4), 'F', uint8_t(layer << 3 | mode));
    std::copy(stored.begin(), stored.end(), reinterpret_cast<uint32_t*>(attribute_data(r)));
    return r;
  }
  // Builds the list and selects the first sublayer of the draw layer.
  void list(int32_t draw_layer) {
    // To be called after the chunks are appended and the slot masks are set, since the rows are
    // made from both.
    draw_layer_select(state.get(), draw_layer);
    sublayer_list_build(state.get());
    sublayer_list_refresh(state.get(), 0);
  }
  Words canvas(int32_t half = 0) const {
    // In stereo mode 3 the buffer holds two pictures, the second starting w x h words in. The size
    // used is the item's own, so it must equal the size of the loaded canvas.
    const uint32_t* b = state->canvas_map.buffer + int64_t(half) * w * h;
    return Words(b, b + int64_t(w) * h);
  }
};

// The reference compose: non-premultiplied colours laid over in turn, plainly or in squared
// light.
struct Rgba {
  // Alpha runs from 0 to 1, the colours from 0 to 255.
  double a, r, g, b;
};
Rgba rgba(uint32_t p) {
  // A clear pixel is stored as 0xFFFF, whose low bits are no colour. Zeroing it keeps them out of
  // the mix.
  if (p >> 24 == 0) return {0, 0, 0, 0};
  return {(p >> 24) / 255.0, double(p >> 16 & 255), double(p >> 8 & 255), double(p & 255)};
}
Rgba over(Rgba d, Rgba s, bool linear) {
  // Two half-opaque layers give an alpha of 0.5 + 0.5 x 0.5 = 0.75, and k = 0.5 / 0.75 = 2/3.
  // Laying 255 over 0 then gives 170 plainly, but sqrt(255 x 255 x 2/3) = 208 in squared light.
  const double na = d.a + (1 - d.a) * s.a;
  // Both clear: returning here avoids a division by zero in k.
  if (na <= 0) return {0, 0, 0, 0};
  const double k = s.a / na;
  auto mix = [&](double dc, double sc) {
    return linear ? std::sqrt(dc * dc + (sc * sc - dc * dc) * k) : dc + (sc - dc) * k;
  };
  if (d.a == 0) return s;
  return {na, mix(d.r, s.r), mix(d.g, s.g), mix(d.b, s.b)};
}

struct RefLayer {
  // The uncompressed pixels as they were handed to the chunk, so the reference never goes through
  // the stored form.
  Words pixels;
  uint32_t opacity;  // 0 ... 255
  bool linear;
};

// The picture's channels are within 1 of the reference for each layer drawn: every layer's
// alpha scaling and every over of byte pictures may move a channel by one.
void expect_near_reference(const Words& got, const std::vector<RefLayer>& layers, const std::string& what) {
  // Colours may drift by one for each layer, while alpha is held to 1 however many there are.
  const double tolerance = std::max<double>(1, double(layers.size()));
  for (size_t i = 0; i < got.size(); ++i) {
    Rgba acc{0, 0, 0, 0};
    for (const RefLayer& l : layers) {
      // Every intermediate picture is stored in bytes, cut down to them.
      Rgba s = rgba(l.pixels[i]);
      // Opacity scales alpha by the raster operations' byte rule, (o + 1) x a / 256.
      s.a = std::floor((l.opacity + 1) * std::round(s.a * 255) / 256) / 255;
      acc = over(acc, s, l.linear);
      // The small addend is for alphas such as 128 / 255, which times 255 can come out just under
      // 128; floor would then lose a whole step.
      acc = {std::floor(acc.a * 255 + 1e-9) / 255, std::floor(acc.r), std::floor(acc.g), std::floor(acc.b)};
    }
    const Rgba g = rgba(got[i]);
    // Where the reference is clear, colour has no meaning, so just the alpha is checked.
    if (acc.a * 255 < 0.5) {
      EXPECT_LE(got[i] >> 24, 1u) << what << " pixel " << i;
      continue;
    }
    // Both sides as bytes: the reference rounded, the picture within 1 of it.
    auto byte = [](double v) { return double(std::lround(v)); };
    EXPECT_NEAR(std::round(g.a * 255), byte(acc.a * 255), 1.0) << what << " alpha, pixel " << i;
    if (acc.a * 255 < 8) continue;  // colours of nearly clear pixels carry little
    EXPECT_NEAR(g.r, byte(acc.r), tolerance) << what << " red, pixel " << i;
    EXPECT_NEAR(g.g, byte(acc.g), tolerance) << what << " green, pixel " << i;
    EXPECT_NEAR(g.b, byte(acc.b), tolerance) << what << " blue, pixel " << i;
  }
}

// Small pictures with runs, partial alpha and transparency.
Words picture_of(int32_t w, int32_t h, uint32_t seed) {
  Words p(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // x / 2 gives each pair of neighbours the same pixel, so rows contain runs to compress. The
      // unsigned arithmetic wraps in a defined way, and a seed gives the same picture everywhere.
      const uint32_t v = (uint32_t(x / 2) * 2654435761u + uint32_t(y) * 40503u + seed * 97u) >> 7;
      // Clear, half and low alpha all occur, and 255 is listed twice so that opaque pixels are the
      // most frequent kind.
      const uint32_t alphas[5] = {0, 255, 128, 40, 255};
      const uint32_t a = alphas[(v + seed) % 5];
      // Clear pixels are written as 0xFFFF, the same word a clear canvas holds, so tests can
      // compare them directly.
      p[size_t(y) * w + x] = a == 0 ? 0xFFFFu : a << 24 | (v * 0x9E3779B1u & 0xFFFFFF);
    }
  }
  return p;
}

struct ComposeCase {
  // The four lists run in parallel: index k is one sublayer in each. The first is the bottom one,
  // and later ones are laid over it.
  const char* name;
  std::vector<uint32_t> layers;  // layer numbers, chain order (falling)
  std::vector<uint32_t> modes;
  std::vector<uint32_t> states;  // kSublayerOn, kSublayerInactive or 0
  std::vector<uint32_t> opacities;
};

TEST(CanvasCompose, SublayersMatchTheReferenceCompose) {
  const ComposeCase cases[] = {
      {"one layer", {3}, {0}, {kSublayerOn}, {255}},
      {"two plain", {5, 2}, {0, 0}, {kSublayerOn, kSublayerOn}, {255, 255}},
      {"light-correct over", {6, 1}, {0, 1}, {kSublayerOn, kSublayerOn}, {255, 255}},
      {"opacity", {4, 3, 0}, {0, 0, 0}, {kSublayerOn, kSublayerOn, kSublayerOn}, {255, 100, 200}},
      {"inactive at half", {7, 2}, {0, 0}, {kSublayerOn, kSublayerInactive}, {255, 255}},
      {"off skipped", {7, 5, 2}, {0, 1, 0}, {kSublayerOn, 0, kSublayerOn}, {255, 255, 180}},
      {"shared layer", {3, 3, 1}, {0, 1, 0}, {kSublayerOn, kSublayerOn, kSublayerOn}, {255, 150, 255}},
  };
  // Each case's layers and result, for the numpy model after the loop.
  std::string json = "{\"cases\": [";
  std::vector<std::pair<std::string, Words>> results;
  for (const ComposeCase& c : cases) {
    // Each case gets an item of its own, and the odd width keeps the last pixel of a row out of
    // the pairs.
    CanvasItem item(37, 9);
    std::vector<RefLayer> ref;
    for (size_t k = 0; k < c.layers.size(); ++k) {
      // The seed depends on the position as well as the layer, so two sublayers on one layer still
      // differ: in "shared layer" they get 3 and 10.
      Words p = picture_of(item.w, item.h, uint32_t(k * 7 + c.layers[k]));
      item.chunk(c.layers[k], c.modes[k], p);
      // An inactive sublayer counts at half opacity: 255 becomes 127, and an alpha of 255 is then
      // scaled to 128 x 255 / 256, cut to 127.
      const uint32_t o = c.states[k] == kSublayerInactive ? c.opacities[k] >> 1 : c.opacities[k];
      // A sublayer that is Off stays in the item but is left out of the reference, so drawing it
      // would show up as a difference.
      if (c.states[k]) ref.push_back({p, o, c.modes[k] == 1});
    }
    PictureWindowState* s = item.state.get();
    draw_layer_select(s, 0);
    sublayer_list_build(s);
    // The states and opacities go through the slots, as the panel sets them.
    uint32_t k = 0;
    for (SublayerEntry* e = s->sublayers; e; e = e->next) {
      // The list can also hold rows that are not stored sublayers. Skipping them keeps k in step
      // with the chunks.
      if (!row_is_sublayer(e)) continue;
      // Bits 5 and 6 hold the state and bits 8 to 15 the opacity, so 100 goes in as 0x6400. The
      // other bits of kind are kept.
      e->kind = (e->kind & ~(0x60u | 0xFF00u)) | c.states[k] | c.opacities[k] << 8;
      ++k;
    }
    // The order matters: this takes the rows' settings into the slots, and the second build makes
    // the rows from the slots again. The load therefore tests that the settings survive a rebuild.
    sublayer_masks_update(s);
    sublayer_list_build(s);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    ASSERT_NE(s->canvas_map.buffer, nullptr) << c.name;
    EXPECT_EQ(s->canvas_width, item.w);
    expect_near_reference(item.canvas(), ref, c.name);
    std::string name = c.name;
    // The name becomes part of the key looked up later, as in "compose 1 two_plain".
    for (char& ch : name) ch = ch == ' ' ? '_' : ch;
    json += std::string(results.empty() ? "" : ",") + "{\"name\": \"" + name + "\", \"layers\": [";
    for (size_t k = 0; k < ref.size(); ++k) {
      json += std::string(k ? "," : "") + "{\"pixels\": " + json_list(ref[k].pixels) +
              ", \"opacity\": " + std::to_string(ref[k].opacity) + ", \"linear\": " + (ref[k].linear ? "true" : "false") + "}";
    }
    json += "]}";
    results.emplace_back(name, item.canvas());
  }
  json += "]}";
  // The skip comes after the loop, so the comparison with the reference above has run even where
  // numpy is not installed.
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  // The same compose from an independent numpy model: within 1 for alpha, and within 1 a layer
  // drawn for the colours of pixels that are not nearly clear.
  const ModelResults model = run_numpy_models(source_path("tests/capture/compose_model.py"), json);
  for (size_t n = 0; n < results.size(); ++n) {
    const auto& [name, got] = results[n];
    const auto it = model.find("compose " + std::to_string(n) + " " + name);
    ASSERT_NE(it, model.end()) << name;
    // The model gives four numbers for each pixel: alpha, red, green and blue.
    ASSERT_EQ(it->second.size(), got.size() * 4) << name;
    const double tolerance = std::max<double>(1, double(cases[n].layers.size()));
    for (size_t i = 0; i < got.size(); ++i) {
      const double a = it->second[4 * i];
      if (a < 0.5) {
        EXPECT_LE(got[i] >> 24, 1u) << name << " pixel " << i;
        continue;
      }
      EXPECT_NEAR(double(got[i] >> 24), std::round(a), 1.0) << name << " alpha, pixel " << i;
      if (a < 8) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const double want = std::round(it->second[4 * i + 1 + ch]);
        // Channels 0, 1 and 2 are red, green and blue, at shifts of 16, 8 and 0.
        EXPECT_NEAR(double(got[i] >> (16 - 8 * ch) & 255), want, tolerance) << name << " channel " << ch << ", pixel " << i;
      }
    }
  }
}

TEST(CanvasCompose, StatesStayWithTheirSlotsAcrossRebuilds) {
  // Both sublayers are opaque, so the canvas shows just the topmost one that is drawn, which tells
  // which slot was turned off.
  CanvasItem item(8, 4);
  item.chunk(3, 0, Words(32, 0xFF102030));
  item.chunk(3, 0, Words(32, 0xFF405060));
  item.list(3);
  PictureWindowState* s = item.state.get();
  // The second layer-3 sublayer has slot 11.
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 1u << 11;
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  EXPECT_EQ(item.canvas(), Words(32, 0xFF102030));
  // Now the first is Off and the second must come back, so a state follows its slot and not the
  // previous selection.
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 1u << 3;
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  EXPECT_EQ(item.canvas(), Words(32, 0xFF405060));
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 1u << 3 | 1u << 11;
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  EXPECT_EQ(item.canvas(), Words(32, 0xFFFF)) << "all Off: transparent, nothing left over";
}

// The tint of a sublayer that is not selected, by alpha: opaque 111, else alpha / 8 + 63.
uint32_t tinted(uint32_t pixel, uint32_t colour) {
  const uint32_t a = pixel >> 24;
  if (a == 0) return pixel;
  // The pixel's own colour is replaced and only its alpha counts: 40 gives 68, 128 gives 79 and
  // opaque gives 111.
  return (a == 255 ? 111u : a / 8 + 63) << 24 | (colour & 0xFFFFFF);
}

TEST(CanvasCompose, ViewsTintTheOtherSublayersAndColourTheSelectedOne) {
  struct Case {
    const char* name;
    uint32_t tint_colour;
    bool fixed;
    uint32_t single;
  };
  // Unless the tint is fixed, each channel of the colour is divided by 4, inverted within six bits
  // and added to 00C0C0. For 8040C0 that is 1F, 2F and 0F, which gives 1FEFCF. White adds nothing,
  // black adds 3F to each channel, and no channel can overflow, as C0 + 3F = FF.
  const Case cases[] = {
      {"fixed", 0x12345678, true, 0xFF00C0C0},
      {"derived from white", 0xFFFFFFFF, false, 0xFF00C0C0},
      {"derived from black", 0xFF000000, false, 0xFF00C0C0 + 0x3F3F3F},
      {"derived from a colour", 0xFF8040C0, false, 0xFF00C0C0 + (~(0xFF8040C0u >> 2) & 0x3F3F3F)},
  };
  for (const Case& c : cases) {
    CanvasItem item(16, 3);
    Words top = picture_of(16, 3, 5);
    item.chunk(6, 0, top);
    PictureWindowState* s = item.state.get();
    item.list(2);  // the placeholder of layer 2 is selected, after layer 6
    s->layer_view_mode = 1;
    s->tint_colour = c.tint_colour;
    // With the flag set, tint_colour has no influence; the case gives it an odd value to show
    // that.
    if (c.fixed) s->flags |= kPictureFlagFixedTint;
    EXPECT_EQ(canvas_tints(s).single, c.single) << c.name;
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    const Words got = item.canvas();
    for (size_t i = 0; i < got.size(); ++i) {
      // The placeholder draws nothing, so the canvas is the tinted layer alone and can be compared
      // exactly, clear pixels included.
      ASSERT_EQ(got[i], tinted(top[i], c.single)) << c.name << " pixel " << i;
    }
  }
}

TEST(CanvasCompose, TwoToneTintAfterTheSelectionOnTheFillPage) {
  CanvasItem item(16, 3);
  Words low = picture_of(16, 3, 9);
  item.chunk(6, 0, Words(48, 0xFF00FF00));
  item.chunk(1, 0, low);
  PictureWindowState* s = item.state.get();
  // Layer 6 is selected and lies below; layer 1 comes after the selection in the list and is the
  // one that gets the two tones.
  item.list(6);
  s->layer_view_mode = 3;
  s->colour_slots[0] = 0xFF123456;
  s->tool_page = 2;
  s->fill_tolerance = 100;
  s->sublayer_not_on_mask = 0;
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  // The selected layer 6 takes the colour-usage view: an opaque direct colour of no class.
  const CanvasTints t = canvas_tints(s);
  Words expected(48);
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint32_t a = low[i] >> 24;
    const uint32_t lower = a == 0 ? 0xFFFFu : (a == 255 ? 111u : a / 8 + 63) << 24 | (t.two_tone_low & 0xFFFFFF);
    // The fill tolerance of 100 divides the tones: alphas 128 and 255 get the high tone at alpha
    // 0x7F, while 40 gets the low tone at 40 / 8 + 63 = 68. Clear pixels stay clear.
    const uint32_t l = a > 100 ? (0x7Fu << 24 | (t.two_tone_high & 0xFFFFFF)) : lower;
    expected[i] = l;
  }
  // Layer 1 lies over the selected layer 6, which shows the view's colour of direct colours
  // wherever layer 1 is clear.
  const Words got = item.canvas();
  for (size_t i = 0; i < got.size(); ++i) {
    // Where layer 1 has any alpha, its tone is blended with the opaque view below, so the bare
    // tone must not appear on the canvas.
    if (low[i] == 0xFFFF) ASSERT_EQ(got[i], (0xFFu << 24) | (t.direct & 0xFFFFFF)) << i;
    else ASSERT_NE(got[i], expected[i]) << "the tint is laid over the view, pixel " << i;
  }
  // Without the selected layer on top, the two tones show.
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 1u << 6;
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  EXPECT_EQ(item.canvas(), expected);
}

TEST(CanvasCompose, StereoModeThreePutsOddLayersFirstAndEvenSecond) {
  CanvasItem item(10, 2);
  item.chunk(0, 0, Words(20, 0xFF0000FF));
  PictureWindowState* s = item.state.get();
  s->stereo_mode = 3;
  item.list(4);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  // Layer 0 is even and belongs to the second half, so the first half must be cleared rather than
  // left as it was.
  EXPECT_EQ(item.canvas(0), Words(20, 0xFFFF));
  EXPECT_EQ(item.canvas(1), Words(20, 0xFF0000FF));

  CanvasItem two(10, 2);
  Words odd = picture_of(10, 2, 3), even = picture_of(10, 2, 4), even2 = picture_of(10, 2, 8);
  two.chunk(5, 0, odd);
  two.chunk(2, 1, even);
  two.chunk(0, 0, even2);
  two.state->stereo_mode = 3;
  // Layer 7 has no chunk, so the selected row adds nothing to either half.
  two.list(7);
  picture_load_to_canvas(two.state.get(), kCanvasLoadNoEnsure);
  // Each half is composed by itself: layer 5 alone in the first, layer 2 and then layer 0 over it
  // in the second.
  expect_near_reference(two.canvas(0), {{odd, 255, false}}, "first half");
  expect_near_reference(two.canvas(1), {{even, 255, true}, {even2, 255, false}}, "second half");
}

TEST(CanvasLoad, ItemWithoutHeaderOpensTransparentAtTheDefaultSize) {
  CanvasItem item(4, 4, false);
  PictureWindowState* s = item.state.get();
  s->canvas_width = 4;
  s->canvas_height = 4;
  // One byte for each pixel of the old 4 x 4 canvas. It comes from malloc because the load is
  // expected to free it.
  s->selection_mask = static_cast<uint8_t*>(std::malloc(16));
  s->flags |= kPictureFlagSelectionActive;
  item.list(0);
  picture_load_to_canvas(s, kCanvasLoadNoEnsure);
  EXPECT_EQ(s->canvas_width, 320);
  EXPECT_EQ(s->canvas_height, 240);
  EXPECT_EQ(s->picture_aspect, 37449);
  EXPECT_EQ(s->selection_mask, nullptr) << "a new size frees the selection masks";
  EXPECT_FALSE(s->flags & kPictureFlagSelectionActive);
  // Read straight from the buffer, since canvas() would take the item's 4 x 4 size instead of the
  // default 320 x 240.
  for (uint32_t p : Words(s->canvas_map.buffer, s->canvas_map.buffer + 320 * 240)) ASSERT_EQ(p, 0xFFFFu);
}

TEST(CanvasLoad, ANewSizeDropsTheSelectionStepsButKeepsTheRampSteps) {
  for (const bool resized : {true, false}) {
    CanvasItem item(320, 240, false);
    PictureWindowState* s = item.state.get();
    // The item opens at 320 x 240 either way, so only the run that starts from 8 x 8 changes size.
    // The aspect already matches in both.
    s->canvas_width = resized ? 8 : 320;
    s->canvas_height = resized ? 8 : 240;
    s->picture_aspect = 37449;
    s->xsheet = item.scene->xsheets;
    item.scene->xsheets->undo_key = undo_key_next(item.scene);
    const uint32_t values[5] = {};
    uint32_t swap = 0;
    // Recorded in rising order. The journal is read from its newest step, so the expected lists
    // below are falling.
    for (uint32_t kind : {259u, 264u, 267u, 268u, 269u}) {
      ASSERT_NE(picture_step_record(s, picture_selection_key(s), values, kind, 4, &swap), nullptr);
    }
    item.list(0);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    std::vector<uint32_t> kinds;
    for (MemHandle h = item.scene->undo.first; h;) {
      auto* r = static_cast<UndoRecord*>(mem4_translate(h));
      kinds.push_back(r->step);
      h = r->next;
    }
    // A new size drops 259, 264 and 267, and steps 268 and 269 stay.
    const std::vector<uint32_t> kept = resized ? std::vector<uint32_t>{269, 268}
                                               : std::vector<uint32_t>{269, 268, 267, 264, 259};
    EXPECT_EQ(kinds, kept) << "resized " << resized;
  }
}

TEST(CanvasLoad, SameSizeKeepsTheSelectionAndPegbarNeedsTheFlagAndLength) {
  struct Case {
    uint32_t length;
    uint8_t flags;
    bool pegbar;
  };
  // The pegbar needs both the 0x80 flag and the full 24 bytes; each of the middle cases lacks one
  // of the two.
  for (const Case& c : {Case{24, 0x80, true}, Case{24, 0x00, false}, Case{20, 0x80, false}, Case{8, 0, false}}) {
    CanvasItem item(6, 2, false);
    AttributeRecord* r = item.append(c.length, 'H', 0);
    uint8_t* d = attribute_data(r);
    std::fill(d, d + c.length, 0);
    d[1] = 6, d[3] = 2, d[4] = 0x92, d[5] = 0x49, d[6] = c.flags;
    // Written only if the record is long enough. The word FFFE0000 is -131072 and is read as -1.0,
    // so one unit is 131072.
    if (c.length >= 12) d[8] = 0xFF, d[9] = 0xFE, d[10] = 0, d[11] = 0;  // x = -1
    PictureWindowState* s = item.state.get();
    // Size and aspect are set to those of the header beforehand, so the load sees no change and
    // must leave the mask pointer alone.
    s->canvas_width = 6, s->canvas_height = 2, s->picture_aspect = 0x9249;
    uint8_t* mask = static_cast<uint8_t*>(std::malloc(12));
    s->selection_mask = mask;
    item.list(0);
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    EXPECT_EQ(s->selection_mask, mask);
    EXPECT_EQ(bool(s->canvas_pegbar_valid), c.pegbar) << c.length << " " << int(c.flags);
    if (c.pegbar) {
      EXPECT_DOUBLE_EQ(s->canvas_pegbar.x0, -1.0);
      // The remaining pegbar bytes are zero, and this is what they give.
      EXPECT_DOUBLE_EQ(s->canvas_pegbar.placement.a, 1.0);
    }
    std::free(mask);
    // The test has freed its own mask, so the pointer is cleared before the item's destructor
    // frees the state.
    s->selection_mask = nullptr;
  }
}

TEST(CanvasLoad, DamagedChunkShowsOverRedAndIsReportedOnce) {
  CanvasItem item(8, 3);
  AttributeRecord* good = item.chunk(4, 0, Words(24, 0x80102030));
  AttributeRecord* bad = item.chunk(2, 0, Words(24, 0xFF00FF00));
  // A run count far past the row end.
  reinterpret_cast<uint32_t*>(attribute_data(bad))[0] = 0x7FFF7FFF;
  reinterpret_cast<uint32_t*>(attribute_data(bad))[1] = 0x7FFF7FFF;
  PictureWindowState* s = item.state.get();
  // Layer 7 is selected, so neither chunk is the edited one and both are read from their stored
  // form.
  item.list(7);
  int reports = 0;
  // Three loads of the same item: the damage has to show every time but be reported just once.
  for (int load = 0; load < 3; ++load) {
    LogCapture log;
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    const std::string text = log.text();
    for (size_t at = text.find("Damaged picture"); at != std::string::npos; at = text.find("Damaged picture", at + 1)) {
      ++reports;
    }
    // The damaged layer 2 lies over layer 4: opaque everywhere, red where it cannot be read.
    const Words got = item.canvas();
    // Layer 4 alone would leave an alpha of 0x80, so full alpha everywhere shows that the damaged
    // layer covers the whole canvas.
    for (uint32_t p : got) ASSERT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ(got.back(), 0xFFFF0000u);
  }
  EXPECT_EQ(reports, 1);
  // The result is kept in flags on the record itself, so later loads can tell that the damage is
  // known.
  EXPECT_TRUE(bad->flags & kPictureDamaged);
  EXPECT_FALSE(bad->flags & kPictureChecked);
  EXPECT_TRUE(good->flags & kPictureChecked) << "a clean decode allows the fast decoder";
}

}  // namespace

namespace {

// A pending edit: the coverage mask full over the rectangle, written in the pen colour.
struct PendingEdit {
  std::vector<uint8_t> mask;
  PictureWindowState* state;
  PendingEdit(PictureWindowState* s, int32_t w, int32_t h, Rect r) : mask(size_t(w) * h, 0), state(s) {
    // The rectangle's right and lower edges are exclusive: 1 to 3 covers columns 1 and 2.
    for (int32_t y = r.y1; y < r.y2; ++y)
      for (int32_t x = r.x1; x < r.x2; ++x) mask[size_t(y) * w + x] = 255;
    // The state borrows the vector's memory. Declare the edit after the item, so that it is
    // destroyed first and the pointer is null when the item frees its state.
    s->coverage_mask = mask.data();
    s->pending_rect = r;
    s->pen_mode = kPenWrite;
    s->pen_colour = 0xFF00FF00;
    s->flags |= kPictureFlagPendingEdit;
  }
  // The mask is the test's own: the state does not free it.
  ~PendingEdit() { state->coverage_mask = nullptr; }
};

TEST(CanvasPendingEdit, ShowsOnTheSelectedSublayerWithoutStoringIt) {
  struct Case {
    const char* name;
    int32_t draw_layer;
    uint32_t off_slots;  // slots set Off
    uint32_t outside;    // what the canvas shows outside the edit
  };
  // The edit shows in each case, even with its layer Off. Outside it the canvas shows the top
  // layer still on: blue without layer 2, red with it, blue again with layer 2 Off, and clear with
  // both Off.
  const Case cases[] = {
      {"placeholder over layer 6", 2, 0, 0xFF0000FF},
      {"stored layer 2 over layer 6", 2, 0, 0xFFFF0000},
      {"layer 2 Off shows only the edit", 2, 1u << 2, 0xFF0000FF},
      {"layer 6 under the edit on layer 2 Off", 2, 1u << 2 | 1u << 6, 0xFFFF},
  };
  for (const Case& c : cases) {
    CanvasItem item(4, 2);
    AttributeRecord* blue = item.chunk(6, 0, Words(8, 0xFF0000FF));
    // The case's name decides whether layer 2 gets a chunk, so renaming the first case changes the
    // set-up.
    AttributeRecord* red = std::string(c.name) == "placeholder over layer 6" ? nullptr : item.chunk(2, 0, Words(8, 0xFFFF0000));
    const std::vector<uint8_t> stored_blue(attribute_data(blue), attribute_data(blue) + blue->size);
    PictureWindowState* s = item.state.get();
    s->canvas_width = 4, s->canvas_height = 2;
    // Set before the list is built, as the rows take their states from the masks.
    s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = c.off_slots;
    item.list(c.draw_layer);
    PendingEdit edit(s, 4, 2, Rect{1, 0, 3, 2});
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    const Words got = item.canvas();
    for (int32_t i = 0; i < 8; ++i) {
      const bool inside = i % 4 == 1 || i % 4 == 2;
      EXPECT_EQ(got[size_t(i)], inside ? 0xFF00FF00u : c.outside) << c.name << " pixel " << i;
    }
    // The edit must be on the canvas only: the stored layers keep their data.
    EXPECT_EQ(std::vector<uint8_t>(attribute_data(blue), attribute_data(blue) + blue->size), stored_blue);
    if (red) EXPECT_EQ(reinterpret_cast<uint32_t*>(attribute_data(red))[0], stored_form(Words(8, 0xFFFF0000), 4, 2)[0]);
  }
}

TEST(CanvasPendingEdit, WithoutHeaderInStereoModeThreeTheDrawLayerParityChoosesTheHalf) {
  for (int32_t layer = 0; layer < 8; ++layer) {
    CanvasItem item(320, 240, false);
    PictureWindowState* s = item.state.get();
    s->stereo_mode = 3;
    // Already the default size of an item without a header, so the load does not change it.
    s->canvas_width = 320, s->canvas_height = 240, s->picture_aspect = 37449;
    item.list(layer);
    PendingEdit edit(s, 320, 240, Rect{10, 10, 12, 11});
    picture_load_to_canvas(s, kCanvasLoadNoEnsure);
    // "Change to..." holds the draw layer + 1: odd values draw into the first half.
    const int32_t edited = (layer + 1) % 2 == 1 ? 0 : 1;
    for (int32_t half = 0; half < 2; ++half) {
      const Words got = item.canvas(half);
      // Draw layer 0 gives 1, which is odd, so its edit lands in the first half; layer 1 gives 2
      // and lands in the second. Pixel 10 is inside the edit and pixel 12 is just past its
      // exclusive right edge.
      EXPECT_EQ(got[10 * 320 + 10], half == edited ? 0xFF00FF00u : 0xFFFFu) << layer << " " << half;
      EXPECT_EQ(got[10 * 320 + 12], 0xFFFFu);
    }
  }
}

TEST(SublayerRefresh, HighDepthWarningOncePerSublayer) {
  // Static, because the hook is a plain function pointer and its lambda cannot capture. It is set
  // to 0 separately so that a repeated run starts afresh.
  static int warnings;
  warnings = 0;
  PictureWindowHooks hooks{};
  hooks.high_depth_warning = [](PictureWindowState*) { ++warnings; };
  CanvasItem item(4, 2);
  item.chunk(3, 0, Words(8, 0xFF102030));
  // The 'K' record comes after the chunk and carries the same layer in its subtag, which ties it
  // to that sublayer.
  item.append(4, 'K', 3 << 3);
  item.state->hooks = &hooks;
  for (int k = 0; k < 3; ++k) {
    // Put back in each pass so that every refresh meets the same sublayer. The first pass has no
    // list and gives no warning, the second warns, and the third must stay silent.
    item.state->sublayer_index = 0;
    item.state->sublayer_list_row = 0;
    draw_layer_select(item.state.get(), 3);
    sublayer_list_refresh(item.state.get(), 0);
    if (k == 0) EXPECT_EQ(warnings, 0) << "no list built yet";
    if (k == 0) sublayer_list_build(item.state.get());
  }
  EXPECT_EQ(warnings, 1);
}

}  // namespace

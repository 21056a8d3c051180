// The level commands. Each treats its level arguments in the order given; a level exists when
// its slot shows a picture or when it is the level the target work picture holds.
#include "vector/level_commands.h"

#include <algorithm>

#include "image/run_coded_image.h"
#include "raster/turns_mirrors.h"
#include "scene/attribute_chain.h"
#include "vector/command_args.h"
#include "vector/shader_map.h"
#include "vector/shader_over.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

uint32_t slot_of(uint32_t word) { return (word >> 8) & 15; }

bool level_exists(const ShaderProgram* program, uint32_t word) {
  const uint32_t k = slot_of(word);
  return k < 10 && (program->slot_records[k] || program->target_slot == k);
}

// Stops at the first word that is not a level, so options behind the levels never reach fn; a null
// list does nothing. The first failure is returned at once, and levels treated before it stay
// changed.
template <class F>
Status each_level(const uint32_t* words, F fn) {
  for (const uint32_t* w = words; w && shader_is_level(*w); ++w) {
    if (Status s = fn(*w)) return s;
  }
  return STATUS_OK;
}

// Brightness of a true colour for NORM: green weighs most, blue least.
uint32_t norm_brightness(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return ((g + (g >> 2)) >> 1) + (r >> 2) + (b >> 3);
}

// Normalises the rows first, first + 2, ... (every row when step is 1) to mean brightness m.
void norm_field(uint32_t* pixels, int32_t width, int32_t height, int32_t first, int32_t step,
                uint32_t m) {
  uint64_t total = 0;
  int64_t rows = 0;
  for (int32_t y = first; y < height; y += step, ++rows) {
    const uint32_t* row = pixels + int64_t(y) * width;
    uint64_t sum = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (row[x] >> 24) sum += norm_brightness(row[x]);
    }
    // The sum is divided by the full width although only true colours were added, so transparent
    // pixels and palette references count as black and raise the gain for the others.
    total += sum / uint64_t(width);
  }
  // A field without rows (a picture one row high) has nothing to measure.
  if (rows == 0) return;
  // Gain with 9 fraction bits. The 1 added to the mean keeps a black field from dividing by zero.
  // With m = 128 and a mean of 63 this is 65536 / 64 = 1024, which doubles.
  const uint64_t f = (uint64_t(m) * 512) / (total / uint64_t(rows) + 1);
  for (int32_t y = first; y < height; y += step) {
    uint32_t* row = pixels + int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      if (!(p >> 24)) continue;
      uint32_t out = p & 0xFF000000u;
      for (int shift = 16; shift >= 0; shift -= 8) {
        // At a gain of 1024 a channel of 100 becomes 200, while 200 would become 400 and is cut to
        // 255 so that it cannot spill into the next channel.
        const uint64_t c = std::min<uint64_t>(255, ((p >> shift) & 0xFF) * f >> 9);
        out |= uint32_t(c) << shift;
      }
      row[x] = out;
    }
  }
}

// PATCHER's class of a pixel: 10 for a true colour, 32 for a transparent one, else its tags.
uint32_t patch_class(PaletteTagTable* const* tables, uint32_t p) {
  if (p >= 0x1000000) return kMapColoured | kMapTrueColour;
  if (!(p >> 16)) return kMapTransparent;
  // The rest are palette references: page in bits 8 to 15, index in the low byte. The page's table
  // is needed here, hence kLoadPalettes in level_patcher.
  return tables[(p >> 8) & 0xFF]->tag[p & 0xFF];
}

// One line of a PATCHER pass: n pixels from first, step words apart.
void patch_line(uint32_t* first, int64_t n, int64_t step, uint32_t limit, const uint32_t* key,
                PaletteTagTable* const* tables) {
  uint32_t count = 0;
  bool fill_known = false;
  uint32_t fill = 0;
  for (int64_t i = 0; i + 1 < n; ++i) {
    const uint32_t p = first[i * step], q = first[(i + 1) * step];
    if (p == q) {
      ++count;
      continue;
    }
    // count holds equal neighbours, not pixels: a run of 4 pixels adds 3. With limit 2 such a run
    // becomes the new fill, and once a fill is known, runs of 1 to 3 pixels are painted over.
    if (count > limit) {
      fill = p;
      fill_known = true;
      count = 0;
    } else if (fill_known) {
      // A short run whose class the key refuses stays and also cancels the fill, so nothing more
      // is painted until a new fill is found.
      if (key && !shader_key_match(key, patch_class(tables, p))) {
        fill_known = false;
      } else {
        for (int64_t j = i - count; j <= i; ++j) first[j * step] = fill;
      }
      count = 0;
    }
  }
}

}  // namespace

Status level_clear(ShaderProgram* program, ShaderNode* group) {
  return each_level(group ? group->words : nullptr, [&](uint32_t word) -> Status {
    if (!level_exists(program, word)) return STATUS_OK;
    if (shader_level_load(program, word, kLoadTarget | kLoadClaimOnly)) return STATUS_NO_MEMORY;
    runs_put_uniform(program->target.buffer, kShaderTransparent, program->width, program->height);
    return STATUS_OK;
  });
}

Status level_swap(ShaderProgram* program, ShaderNode* group) {
  return each_level(group ? group->words : nullptr, [&](uint32_t word) -> Status {
    const uint32_t k = slot_of(word);
    if (k > 9) return STATUS_OK;
    if (program->overlay_slot == k) program->overlay_slot = kShaderNoSlot;
    // The target picture is stored before the records change places, while slot k still stands for
    // the level it was made from.
    if (program->target_slot == k && shader_target_store(program)) return STATUS_NO_MEMORY;
    // Entries 0 to 9 belong to the levels and 10 to 19 to their spares, so slot 3 trades with
    // entry 13.
    std::swap(program->pending_records[k], program->pending_records[k + 10]);
    if (program->pending_records[k]) {
      program->slot_records[k] = attribute_record(program->pending_records[k]);
    } else {
      // Without a pending record, slots 0 to 7 fall back to what shader_item_level supplies; slots
      // 8 and 9 have no such source and become empty.
      program->slot_records[k] = k < 8 ? shader_item_level(program, k) : nullptr;
    }
    return STATUS_OK;
  });
}

Status level_over(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  if (!command_level(words, 0)) {
    program->error_text = "target level missing";
    return STATUS_DAMAGED;
  }
  if (!command_level(words, 1)) {
    program->error_text = "overlay level missing";
    return STATUS_DAMAGED;
  }
  const bool light = shader_option(program, 'L', words, 0) != 0;
  if (shader_level_load(program, words[0], kLoadTarget)) return STATUS_NO_MEMORY;
  // Overlays go on in argument order, each onto the result of those before it, so changing the
  // order can change the picture.
  for (const uint32_t* w = words + 1; shader_is_level(*w); ++w) {
    if (shader_level_load(program, *w, 0)) return STATUS_NO_MEMORY;
    if (light) {
      shader_over_runs_light(program->target.buffer, program->overlay.buffer, program->width,
                             program->height);
    } else {
      shader_over_runs(program->target.buffer, program->overlay.buffer, program->width,
                       program->height);
    }
  }
  return STATUS_OK;
}

Status level_norm(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  const bool odd = shader_option(program, 'E', words, 0) != 0;
  const bool even = shader_option(program, 'O', words, 0) != 0;
  // B defaults to 1, so a command without options treats the picture as a whole. E or O overrides
  // B, and then each chosen field is measured and scaled by itself.
  const bool whole = shader_option(program, 'B', words, 1) != 0;
  const uint32_t mean = shader_option(program, 'M', words, 128);
  if (!odd && !even && !whole) return STATUS_OK;
  return each_level(words, [&](uint32_t word) -> Status {
    if (!level_exists(program, word)) return STATUS_OK;
    if (shader_level_load(program, word, kLoadTarget | kLoadExpanded)) return STATUS_NO_MEMORY;
    uint32_t* pixels = program->target.buffer;
    const int32_t w = program->width, h = program->height;
    if (!odd && !even) norm_field(pixels, w, h, 0, 1, mean);
    if (even) norm_field(pixels, w, h, 0, 2, mean);
    if (odd) norm_field(pixels, w, h, 1, 2, mean);
    return STATUS_OK;
  });
}

Status level_mirror(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  // H defaults to 1, so V = 1 alone turns the picture over both ways. A plain upside-down flip
  // needs H = 0 as well.
  const bool rows = shader_option(program, 'H', words, 1) != 0;
  const bool upside_down = shader_option(program, 'V', words, 0) != 0;
  if (!rows && !upside_down) return STATUS_OK;
  return each_level(words, [&](uint32_t word) -> Status {
    if (!level_exists(program, word)) return STATUS_OK;
    if (shader_level_load(program, word, kLoadTarget | kLoadExpanded)) return STATUS_NO_MEMORY;
    uint32_t* pixels = program->target.buffer;
    // Reversing the whole array exchanges both axes at once: in a 3 by 2 picture pixel 0 goes to
    // 5, the opposite corner.
    if (rows && upside_down) reverse_pixels(pixels, program->pixel_count);
    else if (rows) mirror_rows(pixels, program->width, program->height);
    else flip_rows(pixels, program->width, program->height);
    return STATUS_OK;
  });
}

Status level_patcher(ShaderProgram* program, ShaderNode* group) {
  const CommandArgs args = command_args(group);
  // A counts in sixteenths: A = 16 gives limit 2, and A below 16 still gives 1, so the command
  // works without the option.
  const uint32_t limit = (shader_option(program, 'A', args.words, 0) >> 4) + 1;
  return each_level(args.words, [&](uint32_t word) -> Status {
    if (shader_level_load(program, word, kLoadTarget | kLoadExpanded | kLoadPalettes)) {
      return STATUS_NO_MEMORY;
    }
    uint32_t* pixels = program->target.buffer;
    PaletteTagTable* const* tables = program->target_in_use;
    const int64_t w = program->width, h = program->height;
    // Passes run right, left, down and up, each on the result of the one before. The backward ones
    // can reach short runs that lie before the first long run, where the forward pass has no fill
    // yet.
    for (int64_t y = 0; y < h; ++y) patch_line(pixels + y * w, w, 1, limit, args.key, tables);
    for (int64_t y = 0; y < h; ++y) patch_line(pixels + y * w + w - 1, w, -1, limit, args.key, tables);
    for (int64_t x = 0; x < w; ++x) patch_line(pixels + x, h, w, limit, args.key, tables);
    for (int64_t x = 0; x < w; ++x) patch_line(pixels + (h - 1) * w + x, h, -w, limit, args.key, tables);
    return STATUS_OK;
  });
}

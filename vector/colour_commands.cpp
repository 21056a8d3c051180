// The colour commands. The first level argument is the target (the target work picture); a
// second one is the source (the overlay work picture), else the target is its own source.
#include "vector/colour_commands.h"

#include <cstring>
#include <vector>

#include "image/palette_chunk.h"
#include "image/run_coded_image.h"
#include "vector/command_args.h"
#include "vector/level_runs.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

// A pixel word with a nonzero top byte carries its own colour, with alpha in bits 24-31. Smaller
// words are palette references: strength in bits 16-23, page in bits 8-15, index in bits 0-7.
bool is_true_colour(uint32_t p) { return p >= 0x1000000; }

// A word that a translation left below the pixel range (a transparent pixel given an index but
// no strength) would read as a run count: it stays transparent instead.
uint32_t pixel_or_transparent(uint32_t p) { return p < 0x10000 ? kShaderTransparent : p; }

Status target_missing(ShaderProgram* program) {
  program->error_text = "target level missing";
  return STATUS_DAMAGED;
}

// The tables a true colour's tags come from: the default table for every page.
struct DefaultTables {
  // The entries point into the program, so the struct must not outlive it. Filling all 256 lets a
  // lookup by page land on the default table whatever the page bits hold.
  PaletteTagTable* pages[256];
  explicit DefaultTables(ShaderProgram* program) {
    for (PaletteTagTable*& t : pages) t = &program->default_table;
  }
};

// Loads the target and, when a second level is given, the source; answers the source's words
// and tables through the out parameters.
Status load_pair(ShaderProgram* program, const uint32_t* words, uint32_t mode,
                 const uint32_t** source, PaletteTagTable* const** source_tables) {
  // The caller must already have checked that words[0] names a level. Either load failing is
  // answered as no memory, and the out parameters are then left unset.
  if (shader_level_load(program, words[0], mode | kLoadTarget)) return STATUS_NO_MEMORY;
  const uint32_t second = command_level(words, 1);
  // Without a second level the source pointer is the target buffer itself, so callers must cope
  // with reading and writing the same words.
  if (second) {
    if (shader_level_load(program, second, mode & ~kLoadColours)) return STATUS_NO_MEMORY;
    *source = program->overlay.buffer;
    *source_tables = program->overlay_in_use;
  } else {
    *source = program->target.buffer;
    *source_tables = program->target_in_use;
  }
  return STATUS_OK;
}

// The target takes the source's runs and row repeats, and every pixel word goes through fn.
template <class F>
void rewrite_runs(ShaderProgram* program, const uint32_t* source, F fn) {
  uint32_t* target = program->target.buffer;
  // With one level the runs are already in place and the copy is skipped. With two, the target's
  // own picture is overwritten here before fn sees any word.
  if (source != target) runs_copy(source, target, program->width, program->height);
  runs_pixel_words(target, program->width, program->height, [&](uint32_t& w) { w = fn(w); });
}

}  // namespace

// Translates each visible source word through the translator and writes the result as the target.
// It works on run-coded words, so the load does not ask for expansion. Without a translator it
// succeeds before loading anything.
Status colour_recolor(ShaderProgram* program, ShaderNode* group) {
  const CommandArgs args = command_args(group);
  if (!command_level(args.words, 0)) return target_missing(program);
  if (!args.translator) return STATUS_OK;
  const uint32_t* source;
  PaletteTagTable* const* tables;
  if (Status s = load_pair(program, args.words, kLoadPalettes, &source, &tables)) return s;
  PaletteTagTable* const* destination = program->target_in_use;
  const DefaultTables defaults(program);
  const uint8_t page_now = program->sliders[kSliderPalettePage];
  // True colours are looked up in other tables than palette words, yet both can give the same key:
  // 0x80FF0000 is reduced to 0x800000, which is also the palette word of strength 0x80, page 0,
  // index 0. Separate memos keep one answer from serving the other.
  TranslateMemo memo{}, true_memo{};
  rewrite_runs(program, source, [&](uint32_t p) -> uint32_t {
    if (p == kShaderTransparent) return p;
    const bool true_colour = is_true_colour(p);
    // Only the alpha of a true colour reaches the translator, moved down to where a palette word
    // holds its strength.
    const uint32_t c = true_colour ? (p >> 24) << 16 : p;
    const uint32_t flags = shader_colour_class(tables, p);
    uint32_t out;
    const int outcome = shader_translate_memo_between(
        true_colour ? &true_memo : &memo, args.translator, true_colour ? defaults.pages : tables,
        destination, page_now, flags, c, &out);
    switch (outcome) {
      case kTranslateKept:
      case kTranslateKeptEqual:
        // A kept palette word may still move to another page: 0xFF0205 with an answer on page 3
        // becomes 0xFF0305, its index and strength untouched.
        return ((out ^ c) & 0xFF00u) ? (p & ~0xFF00u) | (out & 0xFF00u) : p;
      case kTranslateTransparent: return kShaderTransparent;
      case kTranslateChanged: return pixel_or_transparent(out);
      default: return p;
    }
  });
  return STATUS_OK;
}

// Recolours the visible source pixels from the map: the cell at the pixel, or a filled one near
// it, gives the colour, the pixel gives the strength, and the translator decides what is written.
// Pixels that are transparent or fail the key leave the target as it is.
Status colour_remap(ShaderProgram* program, ShaderNode* group) {
  const CommandArgs args = command_args(group);
  if (!program->map.buffer) {
    program->error_text = "undefined map";
    return STATUS_DENIED;
  }
  if (!command_level(args.words, 0)) return target_missing(program);
  if (!args.translator) return STATUS_OK;
  const int32_t radius = int32_t(shader_option(program, 'R', args.words, 5));
  const int32_t w = program->width, h = program->height;
  std::vector<int32_t> offsets(size_t(shader_disc_count(radius)) * 16 + 2);
  // The offsets come as x, y pairs, and their order matters because the search below stops at the
  // first filled cell.
  const int32_t offset_count = shader_disc_offsets(radius, offsets.data());
  const uint32_t* source;
  PaletteTagTable* const* tables;
  // Expanded words allow indexing by y * w + x. Only source[i] is read before target[i] is
  // written, and neighbours come from the map, so working in place feeds no changed word to a
  // later pixel.
  if (Status s = load_pair(program, args.words, kLoadPalettes | kLoadExpanded, &source, &tables)) {
    return s;
  }
  PaletteTagTable* const* destination = program->target_in_use;
  const uint8_t page_now = program->sliders[kSliderPalettePage];
  const MapCell* cells = shader_map_cells(program);
  uint32_t* target = program->target.buffer;
  TranslateMemo memo{};
  bool class_valid = false, class_passes = false;
  uint32_t last_class = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      const uint32_t s = source[i];
      if (s == kShaderTransparent) continue;
      if (args.key) {
        const uint32_t k = shader_colour_class(tables, s);
        // The key is tested again only when the class changes from the last one tested. The valid
        // flag is needed because the first class may itself be 0.
        if (!class_valid || k != last_class) {
          class_passes = shader_key_match(args.key, k);
          last_class = k;
          class_valid = true;
        }
        if (!class_passes) continue;
      }
      MapCell cell = cells[i];
      // A cell with no flag beyond the border one counts as empty and borrows from the disc around
      // it. If nothing in the disc is filled, the cell is used as it stands.
      if (!(cell.flags & ~kMapBorder)) {
        for (int32_t j = 0; j < offset_count; ++j) {
          const int32_t nx = x + offsets[size_t(2 * j)], ny = y + offsets[size_t(2 * j + 1)];
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const MapCell& other = cells[int64_t(ny) * w + nx];
          if (other.flags & ~kMapBorder) {
            cell = other;
            break;
          }
        }
      }
      const uint32_t strength = shader_strength(s);
      const uint32_t m = cell.colour;
      if (m < 0x1000000) {
        // The map's own strength gives way to the pixel's: colour 0xFF0203 on a pixel of strength
        // 0x80 becomes 0x800203.
        const uint32_t a = (m & ~0xFF0000u) | strength << 16;
        uint32_t out;
        switch (shader_translate_memo_between(&memo, args.translator, tables, destination,
                                              page_now, cell.flags, a, &out)) {
          case kTranslateKept:
            target[i] = ((out ^ a) & 0xFF00u) ? (s & ~0xFF00u) | (out & 0xFF00u) : s;
            break;
          // Here the map's colour itself is the result, while the kept case above holds on to the
          // source word and takes at most a new page.
          case kTranslateKeptEqual: target[i] = pixel_or_transparent(a); break;
          case kTranslateTransparent: target[i] = kShaderTransparent; break;
          case kTranslateChanged: target[i] = pixel_or_transparent(out); break;
          default: break;
        }
      } else {
        // A true map colour takes the strength as its alpha and skips the table translation; the
        // cell's flags alone choose the outcome.
        const uint32_t d = (m & 0xFFFFFFu) | strength << 24;
        switch (shader_translate_destinations(args.translator, cell.flags)) {
          case kTranslateKept: target[i] = s; break;
          case kTranslateKeptEqual: target[i] = d; break;
          case kTranslateTransparent: target[i] = kShaderTransparent; break;
          default: break;
        }
      }
    }
  }
  return STATUS_OK;
}

// The source acts as a gate: its class must match the key, if there is one, before the target's
// word at the same place is translated. Pixels that do not pass keep their target word.
Status colour_filter(ShaderProgram* program, ShaderNode* group) {
  const CommandArgs args = command_args(group);
  if (!command_level(args.words, 0)) return target_missing(program);
  if (!args.translator) return STATUS_OK;
  const uint32_t* source;
  PaletteTagTable* const* source_tables;
  if (Status s = load_pair(program, args.words, kLoadPalettes | kLoadExpanded, &source,
                           &source_tables)) {
    return s;
  }
  PaletteTagTable* const* tables = program->target_in_use;
  const DefaultTables defaults(program);
  const uint8_t page_now = program->sliders[kSliderPalettePage];
  uint32_t* target = program->target.buffer;
  TranslateMemo memo{}, true_memo{};
  bool class_valid = false;
  uint32_t passed_class = 0;
  for (int64_t i = 0; i < program->pixel_count; ++i) {
    const uint32_t s = source[i];
    if (args.key) {
      const uint32_t k = shader_colour_class(source_tables, s);
      if (!class_valid || k != passed_class) {
        // A failing class is not remembered, so it is tested again at the next pixel; only a
        // passed class is skipped over.
        if (!shader_key_match(args.key, k)) continue;
        passed_class = k;
        class_valid = true;
      }
    }
    const uint32_t t = target[i];
    const bool true_colour = is_true_colour(t);
    const uint32_t c = true_colour ? (t >> 24) << 16 : t;
    // Transparent target words are translated too, unlike in colour_recolor, and share the default
    // tables and the memo with true colours.
    const bool default_tags = true_colour || t == kShaderTransparent;
    uint32_t out;
    switch (shader_translate_memo_between(default_tags ? &true_memo : &memo, args.translator,
                                          default_tags ? defaults.pages : tables, tables, page_now,
                                          shader_colour_class(tables, t), c, &out)) {
      // This is the one outcome that brings the source's word into the target; with a single level
      // it changes nothing.
      case kTranslateKeptEqual: target[i] = s; break;
      case kTranslateKept:
        if ((out ^ c) & 0xFF00u) target[i] = (t & ~0xFF00u) | (out & 0xFF00u);
        break;
      case kTranslateTransparent: target[i] = kShaderTransparent; break;
      case kTranslateChanged: target[i] = pixel_or_transparent(out); break;
      default: break;
    }
  }
  return STATUS_OK;
}

// Replaces palette references by the colours they stand for, with strength folded into alpha.
// Without a translator every reference is converted, whereas the other commands then do nothing.
Status colour_unpalette(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  if (!command_level(words, 0)) return target_missing(program);
  const ShaderNode* translator = group->second;
  const uint32_t* source;
  PaletteTagTable* const* tables;
  if (Status s = load_pair(program, words, kLoadPalettes | kLoadColours, &source, &tables)) {
    return s;
  }
  const ColourPageTable* colours = program->level_colours;
  rewrite_runs(program, source, [&](uint32_t p) -> uint32_t {
    // Words that are not palette references pass through unchanged.
    if (!word_is_palette_reference(p)) return p;
    if (translator) {
      const uint32_t k = shader_colour_class(tables, p);
      const ShaderNode* g = translator;
      // The first group without a key, or with a matching one, lets the pixel be converted.
      // Reaching a group without rules first, or the end of the list, leaves the reference alone.
      for (; g; g = g->next) {
        if (!shader_group_has_rules(g)) return p;
        if (!g->key || shader_key_match(g->key, k)) break;
      }
      if (!g) return p;
    }
    const uint32_t page = (p >> 8) & 0xFF, index = p & 0xFF;
    const uint32_t* colour_page = colours ? colours->pages[page] : nullptr;
    // A page with no colours loaded reads as opaque black.
    uint32_t argb = colour_page ? colour_page[index] : 0xFF000000u;
    const uint32_t strength = (p >> 16) & 0xFF;
    if (strength < 255) {
      // Adding one makes full strength neutral: (255 + 1) * alpha >> 8 is alpha again. Strength
      // 127 on alpha 255 gives 32640, so alpha 127; strength 0 gives 255, below 256, so the pixel
      // becomes transparent.
      const uint32_t scaled = (strength + 1) * (argb >> 24);
      if (scaled < 256) return kShaderTransparent;
      argb = (argb & 0xFFFFFFu) | (scaled >> 8) << 24;
    }
    // A colour of no alpha at all is no visible pixel word: it becomes transparent.
    return argb < 0x1000000 ? kShaderTransparent : argb;
  });
  return STATUS_OK;
}

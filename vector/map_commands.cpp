// The map commands: each reads its levels through the run's work pictures and its options
// through shader_option, and edits the map cell by cell.
#include "vector/map_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "paint/mask_morphology.h"
#include "vector/level_runs.h"
#include "vector/shader_map.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

// With this mask a cell that carries nothing but the border flag still counts as free, so the fill
// and outline commands may use it.
constexpr uint32_t kNotBorder = ~kMapBorder;

Status map_ready(ShaderProgram* program) {
  return program->map.buffer ? STATUS_OK : shader_map_create(program);
}

const uint32_t* group_key(const ShaderNode* group) { return group ? group->key : nullptr; }

uint32_t brightness(uint32_t p) {
  return ((p >> 16) & 0xFF) + 2 * ((p >> 8) & 0xFF) + (p & 0xFF);
}

bool is_reference(uint32_t p) { return p >= 0x10000 && p < 0x1000000; }

// Compares colour without strength: references by page and index, true colours by their low 24
// bits. 0x00400105 and 0x00FF0105 are the same, whereas a reference and a true colour always
// differ.
bool same_for_edges(uint32_t p, uint32_t q) {
  if (p == 0xFFFF && q == 0xFFFF) return true;
  if (is_reference(p) && is_reference(q)) return ((p ^ q) & ~0xFF0000u) == 0;
  if (p >= 0x1000000 && q >= 0x1000000) return ((p ^ q) & 0xFFFFFFu) == 0;
  return false;
}

struct EdgeOptions {
  uint32_t a, s, l;
  const uint32_t* key;
  PaletteTagTable* const* tables;
};

// One edge step from p (the previous pixel, option A applied) to the raw pixel q; answers q
// with option A applied.
uint32_t edge_step(const EdgeOptions& o, MapCell* cell, uint32_t p, uint32_t q) {
  if (same_for_edges(p, q)) return shader_strength_set(q, o.a);
  q = shader_strength_set(q, o.a);
  uint32_t kp = shader_colour_class(o.tables, p);
  const uint32_t kq = shader_colour_class(o.tables, q);
  // The palette edge flag joins only the class of p, so a key that asks for it can match on the p
  // side but not on the q side.
  if (is_reference(p) && is_reference(q) && ((p ^ q) & ~0xFF00u)) kp |= kMapPaletteEdge;
  cell->flags |= kp | kq;
  // Without a key the edge is only flagged, and the cell keeps its colour.
  if (!o.key) return q;
  if (o.l && p >= 0x1000000 && q >= 0x1000000) {
    bool light = false;
    // The key is a list of mask and value pairs ended by a zero mask. A pair qualifies if it fits
    // the class of p or if its value is what the mask leaves of 10, the class of a true colour.
    for (const uint32_t* t = o.key; t[0] && !light; t += 2) {
      light = (kp & t[0]) == t[1] || t[1] == (t[0] & 10);
    }
    if (light) {
      const uint32_t bp = brightness(p), bq = brightness(q);
      if (o.l == 1) cell->colour = bq > bp ? q : p;
      else cell->colour = bq < bp ? p : q;
      return q;
    }
  }
  // The first pair that fits either side decides, with p tested first. S = 0 takes the colour of
  // the side that fits, any other S the colour across the edge. If no pair fits, the old colour
  // stays.
  for (const uint32_t* t = o.key; t[0]; t += 2) {
    const bool side_p = (kp & t[0]) == t[1];
    if (!side_p && (kq & t[0]) != t[1]) continue;
    cell->colour = (side_p == (o.s == 0)) ? p : q;
    break;
  }
  return q;
}

// The disc search of one pixel: the first offset (in visit order) whose cell is inside the
// picture and for which decide answers true; -1 when none.
struct Disc {
  int32_t* offsets = nullptr;  // dx, dy pairs
  int64_t* steps = nullptr;    // dy * width + dx
  int32_t count = 0;
  int32_t reach = 0;           // the largest b of the pairs in use
  // Frees the tables on each return path of map_outline. A copied Disc would free them twice, so
  // it is handed on by reference.
  ~Disc() {
    std::free(offsets);
    std::free(steps);
  }
};

bool disc_build(Disc* d, int32_t radius, int32_t width) {
  const int32_t pairs = shader_disc_count(radius);
  // Leaves room for 8 offsets per pair, each of two numbers, hence 16 here and 8 for the steps.
  // The extra byte keeps the request above zero, where malloc may answer null and look like a
  // failure.
  d->offsets = static_cast<int32_t*>(std::malloc(size_t(pairs) * 16 * sizeof(int32_t) + 1));
  d->steps = static_cast<int64_t*>(std::malloc(size_t(pairs) * 8 * sizeof(int64_t) + 1));
  if (!d->offsets || !d->steps) return false;
  d->count = shader_disc_offsets(radius, d->offsets);
  for (int32_t i = 0; i < d->count; ++i) {
    d->steps[i] = int64_t(d->offsets[2 * i + 1]) * width + d->offsets[2 * i];
  }
  const DiscPair* p = shader_disc_pairs();
  for (int32_t i = 0; i < pairs; ++i) d->reach = std::max<int32_t>(d->reach, p[i].b);
  return true;
}

template <class F>
int64_t disc_search(const Disc& d, int64_t x, int64_t y, int32_t width, int32_t height, F decide) {
  const int64_t index = y * width + x;
  // At least reach cells away from every side the offsets need no range check, which spares four
  // comparisons per visited cell. Both paths visit in the same order, so the first hit does not
  // depend on the path.
  if (x >= d.reach && y >= d.reach && x < width - d.reach && y < height - d.reach) {
    for (int32_t i = 0; i < d.count; ++i) {
      if (decide(index + d.steps[i])) return index + d.steps[i];
    }
    return -1;
  }
  for (int32_t i = 0; i < d.count; ++i) {
    const int64_t nx = x + d.offsets[2 * i], ny = y + d.offsets[2 * i + 1];
    // The step alone cannot show that a row was left: with width 10, cell (9, 2) is index 29, and
    // dx = 1 would give 30, which is cell (0, 3).
    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
    if (decide(index + d.steps[i])) return index + d.steps[i];
  }
  return -1;
}

// Ridge marks (64) in ridge from the strengths: strictly above both neighbours along two of the
// four directions, one of them the row or the column; on the outer rows and columns only the
// row or column test, and never at the corners.
void ridges_mark(const uint8_t* s, uint8_t* ridge, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      const bool top = y == 0, bottom = y == h - 1, left = x == 0, right = x == w - 1;
      if ((top || bottom) && (left || right)) continue;
      const uint8_t v = s[i];
      // The side tests come first so that no neighbour outside the picture is read. As the
      // comparison is strict, strengths 3 5 3 mark the middle, but the flat top of 3 5 5 3 marks
      // nothing.
      const bool row = !left && !right && v > s[i - 1] && v > s[i + 1];
      const bool column = !top && !bottom && v > s[i - w] && v > s[i + w];
      if (top || bottom) {
        if (row) ridge[i] = 64;
        continue;
      }
      if (left || right) {
        if (column) ridge[i] = 64;
        continue;
      }
      const bool d1 = v > s[i - w - 1] && v > s[i + w + 1];
      const bool d2 = v > s[i - w + 1] && v > s[i + w - 1];
      if ((row || column) && int(row) + int(column) + int(d1) + int(d2) >= 2) ridge[i] = 64;
    }
  }
}

}  // namespace

// Lends out two bytes per pixel from the program's work buffer, which grows when too small and
// stays owned by the program. The contents are undefined, so the caller must clear what it reads;
// null means no memory.
uint8_t* shader_byte_plane(ShaderProgram* program) {
  const uint64_t size = uint64_t(program->pixel_count) * 2;
  if (program->work_size < size || !program->work_buffer) {
    std::free(program->work_buffer);
    program->work_buffer = std::malloc(size ? size : 1);
    program->work_size = program->work_buffer ? size : 0;
  }
  return static_cast<uint8_t*>(program->work_buffer);
}

void map_cell_edit(ShaderProgram* program, MapCell* cell, const MapCellEdit& edit,
                   TranslateMemo* memo) {
  if (!shader_key_match(edit.key, cell->flags)) return;
  // The flags are rewritten before the translation, so the translator's rules see the new flags,
  // not those that matched the key.
  cell->flags = shader_set_mask(edit.set, cell->flags);
  if (!edit.translator) {
    cell->colour = 0;
    return;
  }
  if (cell->colour == 0) return;
  // A true colour is reduced to its top byte, moved to where a reference keeps its strength:
  // 0x80123456 is looked up as 0x00800000.
  const uint32_t c = cell->colour >= 0x1000000 ? (cell->colour >> 24) << 16 : cell->colour;
  uint32_t out;
  switch (shader_translate_memo(memo, edit.translator, program->compile_tables,
                                program->sliders[kSliderPalettePage], cell->flags, c, &out)) {
    case kTranslateKept:
    case kTranslateKeptEqual: cell->colour = (cell->colour & ~0xFF00u) | (out & 0xFF00u); break;
    case kTranslateTransparent: cell->colour = 0xFFFF; break;
    case kTranslateChanged: cell->colour = out; break;
    default: cell->colour = 0;
  }
}

// The third group is the translator; without it map_cell_edit sets the colour of matching cells to
// 0. Missing groups yield null. The values are placed by position and so depend on the field order
// of MapCellEdit.
MapCellEdit map_cell_edit_groups(const ShaderNode* group) {
  const ShaderNode* key_group = group ? group->second : nullptr;
  return {group_key(group), group_key(key_group), key_group ? key_group->second : nullptr};
}

Status map_clear(ShaderProgram* program, ShaderNode* group) {
  if (map_ready(program)) return STATUS_NO_MEMORY;
  MapCell* cells = shader_map_cells(program);
  const MapCellEdit edit = map_cell_edit_groups(group);
  TranslateMemo memo{};
  for (int64_t i = 0; i < program->pixel_count; ++i) map_cell_edit(program, &cells[i], edit, &memo);
  return STATUS_OK;
}

// Serves two commands. With first set, only cells free of flags other than border take colour and
// class, so a cell claimed by one level is passed over by later ones. Otherwise cells with colour
// 0 take the colour alone and their flags stay.
Status map_fill(ShaderProgram* program, ShaderNode* group, int first) {
  if (map_ready(program)) return STATUS_NO_MEMORY;
  if (!group || !group->words) return STATUS_OK;
  MapCell* cells = shader_map_cells(program);
  const uint32_t* key = group_key(group->second);
  const uint32_t a = shader_option(program, 'A', group->words, 0);
  for (const uint32_t* w = group->words; *w; ++w) {
    if ((*w & kShaderWordKindMask) != kShaderLevelWord) continue;
    if (shader_level_load(program, *w, kLoadPalettes)) return STATUS_NO_MEMORY;
    // Read again after each load, since the tables have to belong to the level now in the overlay
    // picture.
    PaletteTagTable* const* tables = program->overlay_in_use;
    runs_for_each(program->overlay.buffer, program->width, program->height,
                  [&](int64_t index, int64_t n, uint32_t raw) {
                    const uint32_t p = shader_strength_set(raw, a);
                    const uint32_t k = shader_colour_class(tables, p);
                    // The key is held against the pixel's class, not the cell's flags, so one test
                    // settles the whole run.
                    if (key && !shader_key_match(key, k)) return;
                    for (MapCell* cell = cells + index; n-- > 0; ++cell) {
                      if (first) {
                        if (cell->flags & kNotBorder) continue;
                        cell->colour = p;
                        cell->flags |= k;
                      } else if (cell->colour == 0) {
                        cell->colour = p;
                      }
                    }
                  });
  }
  return STATUS_OK;
}

Status map_level(ShaderProgram* program, ShaderNode* group) { return map_fill(program, group, 1); }
Status map_remain(ShaderProgram* program, ShaderNode* group) { return map_fill(program, group, 0); }

// X and Y choose the scans along rows and columns: 0 forwards, 1 backwards, 2 or more none. The
// cell reached after the change gets the mark, so in A A B B the inner edge falls on cell 2
// forwards and on cell 1 backwards.
Status map_edges(ShaderProgram* program, ShaderNode* group) {
  if (map_ready(program)) return STATUS_NO_MEMORY;
  if (!group || !group->words) return STATUS_OK;
  const uint32_t* words = group->words;
  const uint32_t sx = shader_option(program, 'X', words, 0);
  const uint32_t sy = shader_option(program, 'Y', words, 0);
  if (sx >= 2 && sy >= 2) return STATUS_OK;
  EdgeOptions o{shader_option(program, 'A', words, 0), shader_option(program, 'S', words, 0),
                shader_option(program, 'L', words, 0), group_key(group->second), nullptr};
  MapCell* cells = shader_map_cells(program);
  const int64_t w = program->width, h = program->height;
  for (const uint32_t* lw = words; *lw; ++lw) {
    if ((*lw & kShaderWordKindMask) != kShaderLevelWord) continue;
    if (shader_level_load(program, *lw, kLoadPalettes | kLoadExpanded)) return STATUS_NO_MEMORY;
    o.tables = program->overlay_in_use;
    const uint32_t* pixels = program->overlay.buffer;
    if (sx < 2) {
      for (int64_t y = 0; y < h; ++y) {
        // Each line starts as if a transparent pixel lay outside the picture, so a visible pixel
        // at the side counts as an edge.
        uint32_t p = 0xFFFF;
        for (int64_t i = 0; i < w; ++i) {
          const int64_t x = sx == 0 ? i : w - 1 - i;
          p = edge_step(o, &cells[y * w + x], p, pixels[y * w + x]);
        }
      }
    }
    if (sy < 2) {
      for (int64_t x = 0; x < w; ++x) {
        uint32_t p = 0xFFFF;
        for (int64_t i = 0; i < h; ++i) {
          const int64_t y = sy == 0 ? i : h - 1 - i;
          p = edge_step(o, &cells[y * w + x], p, pixels[y * w + x]);
        }
      }
    }
  }
  return STATUS_OK;
}

Status map_test(ShaderProgram* program, ShaderNode* group) {
  const uint32_t* words = group ? group->words : nullptr;
  if (!words || (words[0] & kShaderWordKindMask) != kShaderLevelWord) {
    program->error_text = "target level missing";
    return STATUS_DAMAGED;
  }
  // Unlike the other map commands this one does not create a map, and it refuses before the target
  // level is touched.
  if (!program->map.buffer) return STATUS_DENIED;
  if (shader_level_load(program, words[0], kLoadTarget | kLoadExpanded)) return STATUS_NO_MEMORY;
  const uint32_t* key = group_key(group->second);
  const MapCell* cells = shader_map_cells(program);
  uint32_t* target = program->target.buffer;
  for (int64_t i = 0; i < program->pixel_count; ++i) {
    const MapCell& cell = cells[i];
    uint32_t p = kShaderTransparent;
    // Cells without flags stay transparent even when there is no key. Matching cells show their
    // colour only if it is a reference or a true colour, otherwise red.
    if (cell.flags && shader_key_match(key, cell.flags)) {
      p = (cell.flags & (kMapColoured | kMapOutline)) && cell.colour > 0xFFFF ? cell.colour
                                                                             : kShaderOpaqueRed;
    }
    target[i] = p;
  }
  return STATUS_OK;
}

// Collects the strongest pixel of the levels for each free cell, cuts the strengths at a
// threshold, thins the mask, then flags what is left as outline and looks for a colour. The plane
// holds strengths at first and the mask of 0 and 64 later.
Status map_outline(ShaderProgram* program, ShaderNode* group) {
  if (map_ready(program)) return STATUS_NO_MEMORY;
  if (!group || !group->words) return STATUS_OK;
  const uint32_t* words = group->words;
  const uint32_t a = shader_option(program, 'A', words, 0);
  const uint32_t hopt = shader_option(program, 'H', words, 0);
  const uint32_t b = shader_option(program, 'B', words, 0);
  const uint32_t passes = shader_option(program, 'P', words, 8);
  uint32_t t = shader_option(program, 'T', words, 0);
  const uint32_t e = shader_option(program, 'E', words, 0);
  const int32_t radius = int32_t(shader_option(program, 'R', words, 5));
  const uint32_t* key = group_key(group->second);
  const int32_t w = program->width, h = program->height;
  const int64_t n = program->pixel_count;
  uint8_t* plane = shader_byte_plane(program);
  if (!plane) return STATUS_NO_MEMORY;
  Disc disc;
  if (!disc_build(&disc, radius, w)) return STATUS_NO_MEMORY;
  if (passes == 0 || (w < 3 && h < 3)) t = 0;
  // The second half of the plane holds the ridge marks and is needed only when t is set.
  std::memset(plane, 0, size_t(t ? 2 * n : n));
  MapCell* cells = shader_map_cells(program);
  auto flagged = [&](int64_t i) { return (cells[i].flags & kNotBorder) != 0; };
  uint32_t minimum = 254, maximum = 0;
  uint64_t sum = 0, count = 0;
  for (const uint32_t* lw = words; *lw; ++lw) {
    if ((*lw & kShaderWordKindMask) != kShaderLevelWord) continue;
    if (shader_level_load(program, *lw, kLoadExpanded)) return STATUS_NO_MEMORY;
    const uint32_t* pixels = program->overlay.buffer;
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const int64_t i = y * w + x;
        if (pixels[i] == kShaderTransparent || flagged(i)) continue;
        // Pixels with a flagged cell within the radius are left out, which keeps new outlines at a
        // distance from what the map already holds.
        if (disc_search(disc, x, y, w, h, flagged) >= 0) continue;
        const uint32_t s = shader_strength(pixels[i]);
        plane[i] = uint8_t(std::max<uint32_t>(plane[i], s));
        minimum = std::min(minimum, s);
        if (hopt == 0) {
          sum += s;
          ++count;
        } else {
          maximum = std::max(maximum, s);
        }
      }
    }
  }
  int32_t threshold;
  // B sets the threshold outright. With H = 0 it lies midway between mean and minimum: strengths
  // 100 and 200 give (150 + 100) / 2 = 125. Otherwise H is a share of the range in 256ths: H = 128
  // between 50 and 250 gives 150.
  if (b) threshold = int32_t(b);
  else if (hopt == 0) threshold = count ? int32_t((sum / count + minimum) >> 1) : int32_t(minimum);
  else threshold = int32_t(minimum) + ((int32_t(hopt) * (int32_t(maximum) - int32_t(minimum))) >> 8);
  uint8_t* ridge = plane + n;
  // Must run before the next loop, which overwrites the strengths with the mask.
  if (t) ridges_mark(plane, ridge, w, h);
  for (int64_t i = 0; i < n; ++i) plane[i] = int32_t(plane[i]) >= threshold ? 64 : 0;
  uint8_t* in_use = plane;
  if (passes) {
    // T = 1 and 2 thin with protection, and 2 then takes the outline of the result; 3 uses the
    // ridge marks in place of the mask. Without passes the cut mask is used as it is and E has no
    // effect.
    if (t == 1 || t == 2) {
      bytemask_thin_protected(plane, w, h, int32_t(passes));
      if (t == 2) bytemask_outline(plane, w, h);
    } else if (t == 3) {
      in_use = ridge;
    } else {
      bytemask_thin(plane, w, h, int32_t(passes));
    }
    if (e) bytemask_end_points(in_use, w, h);
  }
  PaletteTagTable* const* tables = program->overlay_in_use;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const int64_t i = y * w + x;
      MapCell& cell = cells[i];
      if (!(in_use[i] & 64) || (cell.flags & kNotBorder)) continue;
      cell.flags |= kMapOutline;
      uint32_t c = cell.colour;
      if (c == 0 && !(cell.flags & kMapBorder)) {
        // The hit itself is ignored; the colour comes out through c. A flagged cell ends the
        // search without a colour, so none is fetched from beyond it.
        disc_search(disc, x, y, w, h, [&](int64_t j) {
          if (cells[j].flags & kNotBorder) return true;
          if (cells[j].colour) {
            c = cells[j].colour;
            return true;
          }
          return false;
        });
      }
      if (c == 0) continue;
      c = shader_strength_set(c, a);
      const uint32_t k = shader_colour_class(tables, c);
      // If the key refuses the colour, or none was found, the cell still keeps its outline flag
      // from above.
      if (key && !shader_key_match(key, k)) continue;
      cell.colour = c;
      cell.flags |= k;
    }
  }
  return STATUS_OK;
}

// Merging the level templates of a movie's chain with those another station wrote.
#include "scene/movie_template_merge.h"

#include <cstring>

#include "foundation/name_collation.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"

namespace {

bool is_template(const AttributeRecord* record) { return record->tag == '+' && record->subtag == 1; }

// The template's name, or null when its data holds no whole name (such a record is never found
// by name, nor matched here).
const char* name_of(AttributeRecord* record) {
  uint8_t* data = attribute_data(record);
  return std::memchr(data, 0, record->size) ? reinterpret_cast<const char*>(data) : nullptr;
}

// The handle of the chain's first template of that name, 0 when none.
MemHandle find(MemHandle chain, const char* name) {
  for (MemHandle h = chain; h;) {
    AttributeRecord* record = attribute_record(h);
    if (!record) break;
    if (is_template(record)) {
      const char* other = name_of(record);
      if (other && name_compare(other, name, 0) == kNameEqual) return h;
    }
    h = record->next;
  }
  return 0;
}

bool same(MemHandle a, MemHandle b) {
  AttributeRecord* x = attribute_record(a);
  AttributeRecord* y = attribute_record(b);
  return x && y && x->size == y->size && x->flags == y->flags && x->owner == y->owner &&
         std::memcmp(attribute_data(x), attribute_data(y), x->size) == 0;
}

// Copies the record in front of the slot's record; answers the copy's next slot, or null
// without memory.
MemHandle* copy_into(MemHandle record, MemHandle* slot) {
  if (chain_copy(&record, slot, 1) != 1) return nullptr;
  return &attribute_record(*slot)->next;
}

// Replaces the remembered templates by copies of those of the chain.
void remember_from(MovieRecord* movie, MemHandle chain) {
  chain_free(&movie->templates_read, 0);
  MemHandle* tail = &movie->templates_read;
  for (MemHandle h = chain; h;) {
    AttributeRecord* record = attribute_record(h);
    if (!record) break;
    if (is_template(record)) {
      MemHandle* next = copy_into(h, tail);
      // Without memory nothing is remembered: every template then counts as made here, which
      // keeps them all rather than dropping one.
      if (!next) {
        chain_free(&movie->templates_read, 0);
        return;
      }
      tail = next;
    }
    h = record->next;
  }
}

}  // namespace

void movie_templates_remember(MovieRecord* movie) { remember_from(movie, movie->attributes); }

void movie_templates_merge(MovieRecord* movie, MemHandle file_chain) {
  const MemHandle base = movie->templates_read;
  bool brought = false;
  // The held templates that this station did not change take the file's version, or go when
  // the other station removed them.
  for (MemHandle* slot = &movie->attributes; *slot;) {
    const MemHandle handle = *slot;
    AttributeRecord* record = attribute_record(handle);
    if (!record) break;
    const char* name = is_template(record) ? name_of(record) : nullptr;
    const MemHandle read = name ? find(base, name) : 0;
    if (!read || !same(read, handle)) {
      slot = &record->next;
      continue;
    }
    const MemHandle written = find(file_chain, name);
    if (written && same(written, handle)) {
      slot = &record->next;
      continue;
    }
    *slot = record->next;
    MemHandle* after = slot;
    if (written) after = copy_into(written, slot);
    if (!after) {
      // Without memory for the other station's version the held one stays.
      *slot = handle;
      slot = &record->next;
      continue;
    }
    mem4_free(handle);
    slot = after;
    brought = true;
  }
  // Templates the other station made, in the file's order, ahead of the chain as new templates
  // are; those this station removed since it read them stay removed.
  MemHandle* head = &movie->attributes;
  for (MemHandle h = file_chain; h;) {
    AttributeRecord* record = attribute_record(h);
    if (!record) break;
    const char* name = is_template(record) ? name_of(record) : nullptr;
    if (name && !find(movie->attributes, name) && !find(base, name)) {
      MemHandle* next = copy_into(h, head);
      if (!next) break;
      head = next;
      brought = true;
    }
    h = record->next;
  }
  if (brought) movie->templates_merged = true;
  remember_from(movie, file_chain);
}

void movie_templates_merged_tell(MovieRecord* movie) {
  if (!movie || !movie->templates_merged) return;
  movie->templates_merged = false;
  // What the views are told of is the movie's chain as its contents file holds it now: the
  // telling itself leaves nothing to be written.
  const uint32_t unwritten = movie->flags & kMovieContentsChanged;
  movie_notify_views(movie, '+', 0);
  movie->flags = (movie->flags & ~kMovieContentsChanged) | unwritten;
}

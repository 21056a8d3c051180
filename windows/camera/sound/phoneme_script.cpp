// The phoneme scripts of the Convert menu: the list built from the scripts folder, reading a
// script block by block into the compiled form, and the conversion of a sound's text phonemes.
#include "windows/camera/sound/phoneme_script.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"
#include "windows/camera/sound/lipsync_breakdown.h"
#include "windows/level/stand_scripts.h"

namespace {

// Turns the scripts folder into a sorted menu and applies the chosen script to the marker texts of
// the shown sound. One shared list, built by phoneme_script_list, gives the menu its order and
// gives phoneme_script_read the file behind an index, so the list must be fetched before a script
// is read. The file passes block by block through the scanner into the scratch buffer, and
// phoneme_script_convert then looks up each marker text there.
constexpr uint32_t kNotFoundText = 0x100008;
constexpr uint32_t kLoadFailedText = 0x10000C;
constexpr uint32_t kShownNameBytes = 256;
// The compiled form fills at most the first 6142 bytes of the scratch buffer, so blocks read at
// 6144 cannot overwrite it; the buffer has to hold 6144 + 2048 = 8192 bytes.
constexpr uint32_t kReadBlockOffset = 6144;
constexpr uint8_t kEntryStart = 0x02;

struct ScriptEntry {
  std::string shown;
  std::string file;
};

struct ScriptList {
  std::string title;
  std::vector<ScriptEntry> entries;
  // The pointers lead into title and entries, so any change to those strings means refilling this.
  std::vector<const char*> menu;  // title, the shown names, none
  // Zero makes the next fetch rebuild the list.
  int32_t uses = 0;
};

ScriptList* g_list = nullptr;

// Only a is raised to capitals, so b must be given in capitals: "phn" matches "PHN".
bool same_letters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(uint8_t(a[i])) != uint8_t(b[i])) return false;
  return true;
}

void list_build(ScriptList* list) {
  list->entries.clear();
  char folder[1024] = {};
  if (script_file_path(folder, "") == STATUS_OK) {
    if (DIR* dir = opendir(folder)) {
      while (dirent* entry = readdir(dir)) {
        if (!phoneme_script_file_name(entry->d_name)) continue;
        struct stat info {};
        const std::string path = std::string(folder) + entry->d_name;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        char shown[kShownNameBytes] = {};
        phoneme_script_shown_name(entry->d_name, shown, sizeof shown);
        if (!shown[0]) continue;
        size_t at = 0;
        // Insertion keeps the entries in collation order; a name that compares equal goes in front
        // of the one already there.
        while (at < list->entries.size() &&
               name_compare(list->entries[at].shown.c_str(), shown, 0) == kNameBefore)
          ++at;
        list->entries.insert(list->entries.begin() + long(at), {shown, entry->d_name});
      }
      closedir(dir);
    }
  }
  list->menu.clear();
  const char* title = base_text_by_id(kScriptListTitle);
  list->title = title && *title ? title : "Convert";
  list->menu.push_back(list->title.c_str());
  // Taken only after the last insertion, because inserting moves the strings and would leave
  // earlier pointers dangling.
  for (const ScriptEntry& e : list->entries) list->menu.push_back(e.shown.c_str());
  list->menu.push_back(nullptr);
}

// The text phonemes of [from, to) as (position, text) pairs.
struct Candidate {
  uint32_t position;
  std::string text;
};

// The entry whose label equals the text: byte for byte first, then under the name collation.
const char* entry_for(const uint8_t* compiled, const std::string& text, bool collated) {
  const uint8_t* p = compiled;
  // For the bytes 02 'A' 00 'x' 00 00 01 the phoneme is "A", the only label is "x", the lone zero
  // closes the entry and 01 ends the walk. The first matching entry wins.
  while (*p == kEntryStart) {
    const char* phoneme = reinterpret_cast<const char*>(p + 1);
    p += 1 + std::strlen(phoneme) + 1;
    while (*p) {
      const char* label = reinterpret_cast<const char*>(p);
      const bool match = collated ? name_compare(label, text.c_str(), 0) == 0 : text == label;
      if (match) return phoneme;
      p += std::strlen(label) + 1;
    }
    ++p;
  }
  return nullptr;
}

}  // namespace

bool phoneme_script_file_name(const char* name) {
  const size_t n = std::strlen(name);
  if (n <= 3 || name[n - 1] == '~' || !same_letters(name, "PHN", 3)) return false;
  // Refuses backups whatever the last letter of the ending is: "PHN_old.bak" is not listed.
  return !(n >= 4 && name[n - 4] == '.' && same_letters(name + n - 3, "BA", 2));
}

void phoneme_script_shown_name(const char* name, char* shown, uint32_t capacity) {
  std::string s = std::strlen(name) > 3 ? name + 3 : "";
  if (!s.empty() && (s[0] == '-' || s[0] == '.' || s[0] == '_')) s.erase(0, 1);
  // The third letter of the ending is free too: "PHN_German.tkx" is shown as "German".
  if (s.size() >= 4 && s[s.size() - 4] == '.' && same_letters(s.c_str() + s.size() - 3, "TK", 2))
    s.resize(s.size() - 4);
  shown[0] = 0;
  text_unescape(s.c_str(), shown, capacity, nullptr);
}

const char* const* phoneme_script_list() {
  if (!g_list) g_list = new ScriptList;
  if (g_list->uses == 0) {
    list_build(g_list);
    // Starts at 2, and code -4 stops lowering at 1, so giving the menu back does not cause a
    // rebuild.
    g_list->uses = 2;
  } else {
    ++g_list->uses;
  }
  return g_list->menu.data();
}

uint32_t phoneme_script_count() { return g_list ? uint32_t(g_list->entries.size()) : 0; }

Status phoneme_scripts_reload(SoundModeState*, int32_t code) {
  if (code == -2) {
    delete g_list;
    g_list = nullptr;
  } else if (code == -1) {
    // The old entries stay, and an index into them still works, until the next fetch rebuilds the
    // list.
    if (g_list) g_list->uses = 0;
  } else if (code == -4) {
    if (g_list && g_list->uses > 1) --g_list->uses;
  }
  return STATUS_OK;
}

Status phoneme_script_read(SoundModeState* state, uint32_t index) {
  if (!g_list || index >= g_list->entries.size()) {
    message_show_name(kNotFoundText, "");
    return STATUS_FAILED;
  }
  char folder[1024] = {};
  script_file_path(folder, "");
  const std::string path = std::string(folder) + g_list->entries[index].file;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    message_show_name(kNotFoundText, path.c_str());
    return STATUS_FAILED;
  }
  auto* scratch = static_cast<uint8_t*>(scratch_buffer());
  uint8_t* block = scratch + kReadBlockOffset;
  PhonemeScriptScanner scanner;
  phoneme_script_scan_begin(&scanner, scratch);
  Status status = STATUS_OK;
  for (;;) {
    // A block may end inside a token or a UTF-8 sequence; the scanner carries its state over to
    // the next one.
    const ssize_t got = read(descriptor, block, kScriptReadBlock);
    if (got < 0) {
      close(descriptor);
      message_show_name(kLoadFailedText, path.c_str());
      return STATUS_IO;
    }
    if (got == 0) break;
    status = phoneme_script_scan(&scanner, block, size_t(got));
    if (status != STATUS_OK) break;
  }
  close(descriptor);
  if (status == STATUS_OK) status = phoneme_script_scan_end(&scanner);
  if (status != STATUS_OK) {
    script_error_show(path.c_str(), scanner.error, int32_t(scanner.line));
    return status;
  }
  // Reached only when the whole script is sound, so an error in its last line leaves the sound
  // unchanged.
  return phoneme_script_convert(state, scratch);
}

Status phoneme_script_convert(SoundModeState* state, const uint8_t* compiled) {
  AttributeRecord* item = sound_shown_item(state);
  if (!item) return STATUS_FAILED;
  uint32_t from = 0, to = 0;
  sound_block_range(state, &from, &to);
  marker_undo_record(state, item, from, to, kMarkerLine | kMarkerNoText, 0);
  // Collected before anything is set, so the walk does not run over a chain being changed and no
  // result is converted again: with A to B and B to C, a marker A ends as B.
  std::vector<Candidate> candidates;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundChainedBlockTag || r->tag == kSoundXorBlockTag) break;
    if (r->tag != kSoundMarkerTag || (r->subtag & (kMarkerLine | kMarkerNoText))) continue;
    const uint32_t at = sound_marker_position(r);
    if (at >= from && at < to) candidates.push_back({at, sound_marker_text_of(r)});
  }
  bool changed = false;
  Status status = STATUS_OK;
  for (const Candidate& c : candidates) {
    if (const char* phoneme = entry_for(compiled, c.text, false)) {
      // With an empty phoneme a null answer is no failure; only a text that could not be set
      // counts as out of memory.
      if (!sound_marker_set(item, nullptr, nullptr, c.position, phoneme, 0) && *phoneme) {
        status = STATUS_NO_MEMORY;
        break;
      }
      changed = true;
    } else if (const char* collated = entry_for(compiled, c.text, true)) {
      bool set = false;
      marker_set_with_undo(state, item, nullptr, nullptr, c.position, collated, 0, &set);
      changed |= set;
    }
  }
  // Also needed after a failure, since earlier markers may already have been changed.
  if (changed || status != STATUS_OK) sound_item_changed(state);
  return status;
}

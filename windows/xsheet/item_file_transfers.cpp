// Saving items of the x-sheet window's scene to files and loading files into items, one item or
// several in a background batch; see the header for the rules.
#include "windows/xsheet/item_file_transfers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/extension_list.h"
#include "files/file_requests.h"
#include "files/load_refusal.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "foundation/charmap.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "foundation/text_tables.h"
#include "scene/attribute_chain.h"
#include "files/settings_records.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"
#include "sound/sound_item.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"
#include "windows/level/multi_transfers.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/window_question.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_window.h"

constexpr uint32_t kFileNameSlot = 32;
constexpr uint32_t kNameBytes = 500;
// The buffer a loaded file's name is cleaned of its format's extension in.
constexpr uint32_t kSequenceNameBytes = 256;

struct ItemTransfers {
  XsheetWindow* window = nullptr;
  SceneRecord* scene = nullptr;  // retained while a question, selector or batch runs
  FileRequest request{};
  FileBatch batch{};
  bool batch_running = false;
  MessageRequest* question = nullptr;
  // Save: the items, the naming answer, the kind index of their format list, the names made
  // with the id of each, and the item swapped in for the file being written.
  std::vector<ObjectId> ids;
  FormatItem count_argument[1]{};
  int32_t naming = kNamingLong;
  int32_t kind_index = 4;
  std::vector<std::array<char, kFileNameSlot>> names;
  std::vector<const char*> paths;
  std::vector<ObjectId> path_ids;
  ObjectId swapped = 0;
  // Load: the chosen names (the selector's result block), the selected items written over in
  // turn, the modes, the header each file is read into, and the last item made for leaving
  // out repetitions.
  char** chosen = nullptr;
  bool single = false;  // one file chosen: it goes into the empty target item or a new one
  ObjectId single_target = 0;
  std::vector<ObjectId> targets;
  size_t target_next = 0;
  bool write_over = false;
  bool leave_out = false;
  AttributeRecord header{};
  uint32_t last_sum = 0;
  ObjectId last_id = 0;
  // The file each item of the shown scene was last saved to from this window, its own file,
  // which its next save offers again. An item renamed since has none. The transfers, and this
  // with them, are forgotten when the window leaves the scene, so an id always means an item of
  // the scene shown.
  struct OwnFile {
    ObjectId id;
    std::string item_name;
    char folder[kPathSize];
    char name[kPathSize];
    // The written file as it was then: a file put there since in its place is not the item's.
    dev_t device;
    ino_t inode;
  };
  std::vector<OwnFile> own_files;
  // A single save waiting for the answer to the write-over question: its flags, its format and
  // the file's name as the question shows it.
  uint32_t save_flags = 0;
  const FileHandler* save_handler = nullptr;
  FormatItem file_argument[1]{};
};

namespace {

const uint32_t kNamingButtons[] = {kTextLongNames, kTextDosNames, 9, 0};
const uint32_t kLoadButtons[] = {kTextWriteOver, kTextCreateNew, 9, 0};
const uint32_t kOverwriteButtons[] = {kTextWriteOver, 9, 0};
constexpr int32_t kLongCapacity = 26, kDosCapacity = 8;
constexpr int32_t kLongColumn = 32, kDosColumn = 13;
constexpr uint32_t kSaveFlags[5] = {0x40, 0x80, 0x20, 0x20, 0x20};
constexpr uint32_t kSingleSaveFlags[5] = {0x10040, 0x10080, 0x10100, 0x10200, 0x10020};
constexpr uint32_t kLoadManyFlags = 0x20;
constexpr int32_t kLoadHelp = 0x10080028, kItemsHelp = 0x1008002A;

ItemTransfers* transfers_of(XsheetWindow* w) {
  if (!w->item_transfers) {
    w->item_transfers = new ItemTransfers;
    w->item_transfers->window = w;
  }
  return w->item_transfers;
}

SceneRecord* shown_scene(XsheetWindow* w) { return w->xsheet ? w->xsheet->scene : nullptr; }

void hold_scene(ItemTransfers* t, SceneRecord* scene) {
  if (t->scene == scene) return;
  if (scene) scene_retain(scene);
  if (t->scene) scene_release(t->scene);
  t->scene = scene;
}

void swap_to(ItemTransfers* t, ObjectId id) {
  if (t->swapped && t->scene) picture_release(t->scene, t->swapped, 0);
  t->swapped = id;
  if (id && t->scene) picture_swap_in(t->scene, id);
}

// Forgets the save's items and names, lets the swapped-in item and the scene go.
void save_forget(ItemTransfers* t) {
  swap_to(t, 0);
  t->ids.clear();
  t->names.clear();
  t->paths.clear();
  t->path_ids.clear();
  hold_scene(t, nullptr);
}

void load_forget(ItemTransfers* t) {
  std::free(t->chosen);
  t->chosen = nullptr;
  t->single = false;
  t->targets.clear();
  t->target_next = 0;
  if (t->header.next) chain_free_at(t->header.next);
  t->header = AttributeRecord{};
  swap_to(t, 0);
  hold_scene(t, nullptr);
}

// The file module looks for a next name after a callback: the list it walks is replaced by an
// empty one before the names are freed.
void batch_release(ItemTransfers* t) {
  static const char* const kNoMorePaths[1] = {nullptr};
  if (t->batch.paths) t->batch.paths = kNoMorePaths;
  t->batch.caller_data = nullptr;
  t->batch_running = false;
}

uint32_t kind_index_of(uint8_t kind) {
  switch (kind) {
    case 'P': return 0;
    case 'S': return 1;
    case 'M': return 2;
    case 'X': return 3;
    default: return 4;
  }
}

ColumnEntry* cursor_level(XsheetWindow* w) {
  XsheetTable* table = w->active_table;
  return table && table->cursor_column ? column_level(table->cursor_column) : nullptr;
}

// The request takes the save-format list of the kind with the remembered format.
bool request_formats(FileRequest* r, uint32_t kind_index) {
  format_lists_ready();
  ShguiState* st = shgui_state();
  if (!st) return false;
  const ShguiFormatList& list = st->lists[kind_index];
  if (list.count <= 0) return false;
  r->format_names = list.names;
  r->extension_lists = list.extensions;
  r->capabilities = list.capabilities;
  r->options = list.options;
  const int32_t remembered = kind_index < 4 ? st->settings.item_formats[kind_index] : 0;
  r->chosen_format = remembered >= 0 && remembered < list.count ? remembered : 0;
  r->help_topic = kind_index == 0 ? 0x1008002C : kind_index == 1 ? 0x1008002E : kItemsHelp;
  return true;
}

// The size word a picture of w x h pixels and aspect a (a 16.16 share of the width in w + h)
// is saved with: both sides, or only the side its aspect keeps when its pixels are not square.
int32_t picture_size_word(uint32_t w, uint32_t h, uint32_t a) {
  const uint32_t both = (w << 16) | h;
  if (a == 0 || uint64_t(h) == (uint64_t(65536 - a) * w) / a) return int32_t(both);
  const uint64_t t = (uint64_t(h) + uint64_t(w) * 65537 - 1) / (uint64_t(h) + w) - 1;
  if (t == a) return int32_t(both);
  return t < a ? int32_t(h) : int32_t(w << 16);
}

uint32_t header_word(const uint8_t* d, size_t at) { return (uint32_t(d[at]) << 8) | d[at + 1]; }

// The picture's size and aspect from its header record; false without one.
bool picture_dimensions(const AttributeRecord* head, uint32_t out[3]) {
  auto* h = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  if (!h || attribute_header(h)->size < 6) return false;
  const uint32_t size = attribute_header(h)->size;
  const size_t at = size > 163 && (h[6] & 0x40) ? 160 : 0;
  out[0] = header_word(h, at);
  out[1] = header_word(h, at + 2);
  out[2] = header_word(h, 4);
  return out[0] > 0 && out[1] > 0;
}

// The format of a confirmed request: the chosen entry, or for "By extension" the format whose
// extension ends the name (the item list has no such entry). -1 when none matches.
int32_t chosen_format(const FileRequest* r, uint32_t kind_index, const char* name) {
  ShguiState* st = shgui_state();
  if (!st) return -1;
  const ShguiFormatList& list = st->lists[kind_index];
  if (r->chosen_format < 0 || r->chosen_format >= list.count) return -1;
  if (kind_index == 4 || r->chosen_format > 0) return r->chosen_format;
  const int32_t match = file_name_format_match(name, list.extensions + 1);
  return match > 0 && match < list.count ? match : -1;
}

// The selector opens where the last item file was chosen, a multiple save with the name of the
// last list file; a confirmed choice is remembered, the name only for a multiple save.
void request_place(FileRequest* r, bool with_list_name) {
  ShguiState* st = shgui_state();
  if (!st) return;
  if (st->item_folder[0]) text_copy_chars(st->item_folder, r->folder, sizeof r->folder);
  if (with_list_name && st->item_list_name[0]) text_copy_chars(st->item_list_name, r->name, sizeof r->name);
  r->list_position = st->item_list_position;
}

void request_remember(FileRequest* r, bool list_name) {
  recent_paths_add(r);
  ShguiState* st = shgui_state();
  if (!st) return;
  text_copy_chars(r->folder, st->item_folder, sizeof st->item_folder);
  if (list_name) text_copy_chars(r->name, st->item_list_name, sizeof st->item_list_name);
  st->item_list_position = r->list_position;
}

const char* name_of(const ObjectSlot* slot) { return slot->node.name ? slot->node.name : ""; }

ItemTransfers::OwnFile* own_file(ItemTransfers* t, const ObjectSlot* slot) {
  const ObjectId id = object_id_of(slot);
  for (ItemTransfers::OwnFile& f : t->own_files)
    if (f.id == id) return f.item_name == name_of(slot) ? &f : nullptr;
  return nullptr;
}

// The item's file is now the one in that folder of that name, written at the path.
void own_file_note(ItemTransfers* t, const ObjectSlot* slot, const char* folder, const char* name,
                   const char* path) {
  struct stat written{};
  if (stat(path, &written) != 0) return;
  ItemTransfers::OwnFile* f = own_file(t, slot);
  if (!f) {
    const ObjectId id = object_id_of(slot);
    auto gone = std::remove_if(t->own_files.begin(), t->own_files.end(),
                               [id](const ItemTransfers::OwnFile& o) { return o.id == id; });
    t->own_files.erase(gone, t->own_files.end());
    f = &t->own_files.emplace_back();
    f->id = id;
    f->item_name = name_of(slot);
  }
  text_copy_chars(folder, f->folder, sizeof f->folder);
  text_copy_chars(name, f->name, sizeof f->name);
  f->device = written.st_dev;
  f->inode = written.st_ino;
}

// Whether anything is at the path, a link leading nowhere too.
bool path_taken(const char* path) {
  struct stat st{};
  return lstat(path, &st) == 0;
}

// Whether the file at the path is the one the item was last saved to.
bool is_own_file(ItemTransfers* t, const ObjectSlot* slot, const char* path) {
  const ItemTransfers::OwnFile* f = own_file(t, slot);
  struct stat st{};
  return f && stat(path, &st) == 0 && st.st_dev == f->device && st.st_ino == f->inode;
}

// The file name an item is offered under: its name made a file name, a dot and the first
// extension of the chosen format (a leading '%' mark dropped). A format without extensions ("By
// extension") adds none, nor does a list of whole file names ('&') or of a numbered sequence's
// list file ('#'): the user's typed extension then chooses.
void item_file_name(const char* item, const FileRequest* r, char* out) {
  const char* list = r->extension_lists && r->chosen_format >= 0 ? r->extension_lists[r->chosen_format] : nullptr;
  if (list && *list == '%') ++list;
  size_t extension = list && *list != '&' && *list != '#' ? std::strcspn(list, "/") : 0;
  if (extension > kPathSize / 2) extension = 0;
  char name[kNameBytes];
  text_copy_chars(item, name, sizeof name);
  const uint32_t room = uint32_t(kPathSize - (extension ? extension + 1 : 0));
  const uint32_t length = text_to_file_name(name, out, room, kFileNameShorten);
  if (!extension) return;
  out[length] = '.';
  std::memcpy(out + length + 1, list, extension);
  out[length + 1 + extension] = 0;
}

void remember_format(uint32_t kind_index, int32_t format) {
  if (ShguiState* st = shgui_state(); st && kind_index < 4) st->settings.item_formats[kind_index] = format;
}

bool is_folder_path(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string request_path(const FileRequest* r, const char* name) {
  char path[kPathSize * 2];
  return request_full_path(r, name, path, sizeof path) == STATUS_OK ? path : "";
}

struct ListText {
  std::string text;
  static Status write(int file, void* context) {
    const std::string& s = static_cast<ListText*>(context)->text;
    return fd_write_all(file, s.data(), s.size());
  }
};

void ids_of_range(XsheetWindow* w, std::vector<ObjectId>* out) {
  uint32_t row = 0;
  for (NameNode* n = w->side_entries; n; n = n->next, ++row) {
    if (row >= w->range_first && row < w->range_end) out->push_back(object_id_of(object_slot_of(n)));
  }
}

// The loaded chain goes into the item: its kind and bytes, its flag byte unless the item keeps
// a status of its own; the item is selected next and its watchers told.
void item_fill(ItemTransfers* t, AttributeRecord* item) {
  SceneRecord* scene = t->scene;
  const ObjectId id = item->size & ~0xFFFu;
  if (item->next) chain_free_at(item->next);
  item->next = t->header.next;
  item->tag = t->header.tag;
  item->subtag = t->header.subtag;
  item->flags = t->header.flags;
  if (!(item->owner & 0x80)) item->owner = t->header.owner;
  t->header.next = 0;
  t->window->side_select = id;
  picture_unload(scene, id);
  scene_notify_object_and_container(scene, id);
  // The list shows the item selected on its next idle pass, and the item becomes the current one.
  t->window->side_take_pending = true;
  xsheet_window_poll_request(t->window, kXsheetWindowRelist);
}

void save_end(ItemTransfers* t) {
  if (t->batch_running) batch_release(t);
  save_forget(t);
}

}  // namespace

bool item_transfers_busy(XsheetWindow* w) {
  ItemTransfers* t = w->item_transfers;
  return t && (t->batch_running || t->question || t->request.selector || !t->ids.empty() || t->chosen);
}

FileRequest* item_transfers_request(XsheetWindow* w) {
  return w->item_transfers ? &w->item_transfers->request : nullptr;
}

void item_transfers_end(XsheetWindow* w) {
  ItemTransfers* t = w->item_transfers;
  if (!t) return;
  // The batch is cancelled without its callback: the window is going away.
  if (t->batch_running) {
    t->batch.caller_data = nullptr;
    file_transfer_cancel(&t->batch);
    batch_release(t);
  }
  if (t->question) message_window_close(t->question, 0);
  t->question = nullptr;
  if (t->request.selector) file_request_close(&t->request, 0);
  save_forget(t);
  load_forget(t);
  w->item_transfers = nullptr;
  delete t;
}

// ---- Saving ----

int32_t item_file_request_setup(FileRequest* r, const AttributeRecord* head) {
  const uint32_t kind_index = kind_index_of(head->tag);
  if (!request_formats(r, kind_index)) return -1;
  ShguiState* st = shgui_state();
  r->option_word = st->item_options[kind_index];
  r->size_word = st->item_size_words[kind_index];
  if (kind_index == 0) {
    r->option_word |= (st->settings.flags & kShguiKept) ? 0x40000010u : 0x10u;
    uint32_t size[3];
    if (picture_dimensions(head, size)) {
      // Another picture than the last one offered is saved at its own size; the same one keeps
      // the size word its last save used.
      if (!std::equal(size, size + 3, st->picture_size) || r->size_word == 0) {
        std::copy(size, size + 3, st->picture_size);
        r->size_word = picture_size_word(size[0], size[1], size[2]);
      }
      r->frame_width = uint16_t(size[0]);
      r->frame_height = uint16_t(size[1]);
    }
  } else if (kind_index == 1) {
    const SoundHeader sound = sound_header_read(head->next);
    if (st->sound_rate == 0 || st->sound_rate != sound.rate) st->sound_rate = sound.rate;
    file_request_rate_set(r, st->sound_rate);
    r->size_word = int32_t(sound.rate);
    r->flags |= 0x20;
  }
  return int32_t(kind_index);
}

namespace {

// A confirmed save: the module keeps the options and size word for the kind; a sound is saved at
// the rate the selector shows, and a picture saved with option 0x40 also marks its flags and the
// module's settings. Answers the save flags.
uint32_t save_choice_remember(const ItemTransfers* t, FileRequest* r, const uint32_t flags[5]) {
  ShguiState* st = shgui_state();
  const uint32_t kind = uint32_t(t->kind_index);
  if (kind == 1) r->size_word = int32_t(file_request_rate(r));
  st->item_options[kind] = r->option_word;
  st->item_size_words[kind] = r->size_word;
  if (kind != 0) return flags[kind];
  if (r->option_word & 0x40) {
    st->settings.flags |= kShguiKept;
    return flags[0] | 0x40000000u;
  }
  st->settings.flags &= uint8_t(~kShguiKept);
  return flags[0];
}

// A save that was cancelled or found no format forgets the picture size or sound rate offered.
void size_memory_forget(const ItemTransfers* t) {
  ShguiState* st = shgui_state();
  if (!st) return;
  if (t->kind_index == 0) std::fill(st->picture_size, st->picture_size + 3, 0u);
  if (t->kind_index == 1) st->sound_rate = 0;
}

}  // namespace

void item_save_command(XsheetWindow* w, const ObjectId* ids, uint32_t count, bool by_item_name) {
  SceneRecord* scene = shown_scene(w);
  if (!scene || !count || item_transfers_busy(w)) return;
  for (uint32_t i = 0; i < count; ++i) {
    ObjectSlot* slot = object_slot_find(scene, ids[i]);
    if (slot && object_is_container(slot)) {
      message_show(kTextSaveFolders);
      return;
    }
  }
  ItemTransfers* t = transfers_of(w);
  if (count == 1) {
    ObjectSlot* slot = object_slot_find(scene, ids[0]);
    if (!slot) return;
    FileRequest* r = &t->request;
    file_request_init(r);
    t->kind_index = item_file_request_setup(r, object_head(slot));
    if (t->kind_index < 0) return;
    r->data = t;
    r->done = item_save_answered;
    r->title = kTextItemToFile;
    r->flags = (r->flags | 0xB) & ~uint64_t(0x40004);
    r->kind = 2;
    r->parent = &w->window;
    // The item's own file again, else its name: never the file of another item.
    request_place(r, false);
    const ItemTransfers::OwnFile* own = by_item_name ? nullptr : own_file(t, slot);
    if (own) {
      text_copy_chars(own->folder, r->folder, sizeof r->folder);
      text_copy_chars(own->name, r->name, sizeof r->name);
    } else {
      item_file_name(name_of(slot), r, r->name);
    }
    t->ids.assign(ids, ids + 1);
    hold_scene(t, scene);
    file_select(r, 0);
    return;
  }
  t->ids.assign(ids, ids + count);
  hold_scene(t, scene);
  t->count_argument[0] = format_int(int32_t(count), true);
  // One format list serves all the items when they are all of the first one's kind.
  const uint8_t first_kind = object_head(object_slot_find(scene, ids[0]))->tag;
  t->kind_index = 4;
  bool same = true;
  for (uint32_t i = 0; i < count; ++i) {
    ObjectSlot* slot = object_slot_find(scene, ids[i]);
    if (!slot || object_head(slot)->tag != first_kind) same = false;
  }
  if (same) t->kind_index = int32_t(kind_index_of(first_kind));
  MessageRequest* q = message_request_new();
  if (!q) {
    save_forget(t);
    return;
  }
  q->text_id = kTextAskSaveItems;
  q->flags = MESSAGE_ICON_QUESTION;
  q->button_ids = kNamingButtons;
  q->remember_id = kTextDontAskAgain;
  q->arguments = t->count_argument;
  q->parent = &w->window;
  q->data = t;
  q->completion = items_save_question_answered;
  t->question = q;
  // A naming the user asked to keep answers the question at once.
  if (message_remembered_answer(q, kNamingSlot, 0) == STATUS_OK) {
    message_list_link(q, &w->message_windows);
    message_remembered_answer(q, kNamingSlot, -1);
    return;
  }
  if (message_open(q, 0) != STATUS_OK) {
    log_remark("shape multi save failed");
    t->question = nullptr;
    q->completion = message_no_reply;
    message_window_close(q, 0);
    save_forget(t);
    return;
  }
  message_list_link(q, &w->message_windows);
}

void items_save_question_answered(MessageRequest* q, int32_t answer) {
  auto* t = static_cast<ItemTransfers*>(q->data);
  if (!t || t->question != q) return;
  t->question = nullptr;
  if ((answer != kAnswerLongNames && answer != kAnswerDosNames) || t->ids.empty() || !t->scene) {
    save_forget(t);
    return;
  }
  message_remembered_answer(q, kNamingSlot, answer);
  t->naming = answer;
  FileRequest* r = &t->request;
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  // Items all of one kind take that kind's formats, options and size as the first one sets them
  // up; mixed kinds take the item list.
  ObjectSlot* first = object_slot_find(t->scene, t->ids[0]);
  const bool ready = t->kind_index != 4 && first ? item_file_request_setup(r, object_head(first)) >= 0
                                                 : request_formats(r, 4);
  if (!ready) {
    save_forget(t);
    return;
  }
  if (t->kind_index == 4) r->flags &= ~uint64_t(0x40300030);
  r->data = t;
  r->done = items_multi_save_done;
  r->title = kTextSaveItemsToFiles;
  r->kind = 2;
  r->flags = (r->flags | 0x4000B) & ~uint64_t(0x4);
  r->parent = &t->window->window;
  request_place(r, true);
  file_select(r, 0);
}

void items_multi_save_done(FileRequest* r, int32_t result) {
  auto* t = static_cast<ItemTransfers*>(r->data);
  if (!t) return;
  XsheetWindow* w = t->window;
  if (result != STATUS_OK || !t->scene || t->ids.empty()) {
    save_forget(t);
    return;
  }
  // A typed path names the folder of the list and of every item file.
  request_typed_path_split(r);
  request_remember(r, true);
  const std::string list_name = r->name;
  const std::string list_path = request_path(r, r->name);
  const int32_t format = chosen_format(r, uint32_t(t->kind_index), r->name);
  if (format < 0) {
    message_show(kTextNoExtensionMatch);
    save_forget(t);
    return;
  }
  remember_format(uint32_t(t->kind_index), format);
  const uint32_t save_flags = save_choice_remember(t, r, kSaveFlags);
  const ShguiFormatList& list = shgui_state()->lists[t->kind_index];
  const FileHandler* handler = list.handlers[format];
  if (!handler) {
    save_forget(t);
    return;
  }
  if (list_name.empty() || is_folder_path(list_path.c_str())) {
    log_error("multi save shapes: write protect?");
    message_show_name(kTextNoWrite, list_path.c_str());
    save_forget(t);
    return;
  }
  // The list file's own name is taken first, so that no item file can write over it.
  const MultiSaveNaming naming{t->naming, false, nullptr,
                               t->naming == kAnswerDosNames ? kDosCapacity : kLongCapacity, true};
  const int32_t column = t->naming == kAnswerDosNames ? kDosColumn : kLongColumn;
  std::vector<std::string> taken{list_name};
  ListText text;
  t->names.clear();
  t->path_ids.clear();
  for (ObjectId id : t->ids) {
    ObjectSlot* slot = object_slot_find(t->scene, id);
    if (!slot) continue;
    const char* item_name = slot->node.name ? slot->node.name : "";
    std::vector<const char*> earlier;
    for (const std::string& s : taken) earlier.push_back(s.c_str());
    char made[kMultiNameSlot];
    const Status status = multi_save_name(item_name, naming, earlier.data(), uint32_t(earlier.size()), made);
    if (status == STATUS_DENIED) {
      log_error("multi save: refused name");
      continue;
    }
    if (status != STATUS_OK) {
      log_error("multi save: wrong names");
      message_show_name(kTextWriteFailed, list_path.c_str());
      save_forget(t);
      return;
    }
    char with_extension[256];
    text_copy_chars(made, with_extension, sizeof with_extension);
    if (list.extensions[format] && list.extensions[format][0])
      file_name_add_extension(with_extension, list.extensions[format], 0);
    // The names after this one are compared with the whole file name, its extension too.
    taken.push_back(with_extension);
    std::array<char, kFileNameSlot> slot_name{};
    text_copy_chars(with_extension, slot_name.data(), kFileNameSlot);
    t->names.push_back(slot_name);
    t->path_ids.push_back(id);
    char line[kFileNameSlot + kMultiLogNameBytes + 8];
    multi_log_line(slot_name.data(), item_name, column, line, sizeof line);
    text.text += line;
  }
  if (t->names.empty() || file_replace(list_path.c_str(), ListText::write, &text) != STATUS_OK) {
    if (t->names.empty()) message_show_name(kTextWriteFailed, list_path.c_str());
    else {
      log_error("multi save shapes: write protect?");
      message_show_name(kTextNoWrite, list_path.c_str());
    }
    save_forget(t);
    return;
  }
  t->paths.clear();
  for (const auto& n : t->names) t->paths.push_back(n.data());
  t->paths.push_back(nullptr);
  ColumnEntry* level = t->kind_index <= 1 ? cursor_level(w) : nullptr;
  FileBatch* batch = &t->batch;
  std::memset(static_cast<void*>(batch), 0, sizeof *batch);
  batch->completion = items_save_step;
  batch->caller_data = t;
  batch->parent = &w->window;
  batch->transfer.gamma_mode = kGammaNone;
  swap_to(t, t->path_ids[0]);
  ObjectSlot* first = object_slot_find(t->scene, t->path_ids[0]);
  t->batch_running = true;
  const Status status = save_file_path(t->paths.data(), r, save_flags, r->option_word, object_head(first), level,
                                       255, r->size_word, handler, batch, nullptr);
  if (status != STATUS_OK && batch->caller_data) items_save_step(batch, status);
}

int items_save_step(FileBatch* batch, Status status) {
  auto* t = static_cast<ItemTransfers*>(batch->caller_data);
  if (!t) return 0;
  if (!t->scene) {
    log_remark("shape multi-save failed");
    save_end(t);
    return 0;
  }
  if (status != STATUS_OK) {
    log_remark("shape multi-save failed");
    if (status != kBatchCancelled)
      message_show_name(kTextWriteFailed, batch->request ? batch->request->name : "");
    save_end(t);
    return 0;
  }
  const size_t next = size_t(batch->files_done);
  if (!batch->paths || !*batch->paths || next >= t->path_ids.size()) {
    save_end(t);
    return 0;
  }
  ObjectSlot* slot = object_slot_find(t->scene, t->path_ids[next]);
  if (!slot) {
    log_error("shape multi-save: movie not found");
    if (*batch->paths) const_cast<const char*&>(*batch->paths) = nullptr;
    return 0;
  }
  swap_to(t, t->path_ids[next]);
  batch->transfer.object = object_head(slot);
  return 0;
}

namespace {

// Writes the item to the file the confirmed request names; the item's file is then that one.
void item_write(ItemTransfers* t) {
  FileRequest* r = &t->request;
  XsheetWindow* w = t->window;
  ObjectSlot* slot = object_slot_find(t->scene, t->ids[0]);
  const std::string path = request_path(r, r->name);
  if (!slot || path.empty() || is_folder_path(path.c_str())) return;
  if (!transfer_folder_writable(path.c_str())) {
    message_show_name(kTextNoWrite, path.c_str());
    return;
  }
  swap_to(t, t->ids[0]);
  ColumnEntry* level = t->kind_index <= 1 ? cursor_level(w) : nullptr;
  file_progress_parent_set(&w->window);
  // The save makes the request's name a whole path: the item's file is noted as chosen.
  const std::string folder = r->folder, name = r->name;
  const char* names[2] = {r->name, nullptr};
  const Status status = save_file_path(names, r, t->save_flags, r->option_word, object_head(slot), level, 255,
                                       r->size_word, t->save_handler, nullptr, nullptr);
  if (status == STATUS_OK) own_file_note(t, slot, folder.c_str(), name.c_str(), path.c_str());
  else if (status != kRequestCancelled) message_show_name(kTextWriteFailed, path.c_str());
}

void overwrite_answered(MessageRequest* q, int32_t answer) {
  auto* t = static_cast<ItemTransfers*>(q->data);
  if (!t || t->question != q) return;
  t->question = nullptr;
  if (answer == kAnswerWriteOver && t->scene && !t->ids.empty()) item_write(t);
  else size_memory_forget(t);
  save_forget(t);
}

}  // namespace

void item_save_answered(FileRequest* r, int32_t result) {
  auto* t = static_cast<ItemTransfers*>(r->data);
  if (!t) return;
  XsheetWindow* w = t->window;
  if (result != STATUS_OK || !t->scene || t->ids.empty()) {
    size_memory_forget(t);
    save_forget(t);
    return;
  }
  request_typed_path_split(r);
  request_remember(r, false);
  const int32_t format = chosen_format(r, uint32_t(t->kind_index), r->name);
  if (format < 0) {
    message_show(kTextNoExtensionMatch);
    size_memory_forget(t);
    save_forget(t);
    return;
  }
  remember_format(uint32_t(t->kind_index), format);
  t->save_flags = save_choice_remember(t, r, kSingleSaveFlags);
  t->save_handler = shgui_state()->lists[t->kind_index].handlers[format];
  ObjectSlot* slot = object_slot_find(t->scene, t->ids[0]);
  const std::string path = request_path(r, r->name);
  if (!slot || !t->save_handler || path.empty() || is_folder_path(path.c_str())) {
    save_forget(t);
    return;
  }
  // A file that is not the item's own is written over only when the user says so.
  if (path_taken(path.c_str()) && !is_own_file(t, slot, path.c_str())) {
    t->file_argument[0] = format_text(r->name, true);
    t->question = window_question_open(&w->window, kTextAskWriteOverFile, kOverwriteButtons,
                                       MESSAGE_ICON_QUESTION, t->file_argument, t, overwrite_answered,
                                       &w->message_windows);
    if (!t->question) {
      log_remark("item save: no question");
      size_memory_forget(t);
      save_forget(t);
    }
    return;
  }
  item_write(t);
  save_forget(t);
}

// ---- Loading ----

AttributeRecord* item_name_for_load(const FileHandler* format, const char* file_name, ObjectId id,
                                    PathContext* context, uint8_t kind, int32_t mode) {
  char name[kNameBytes];
  if (mode == kLoadNameTarget) {
    ObjectSlot* slot = object_slot_find(context->scene, id);
    if (slot && slot->node.name && !object_is_container(slot)) {
      text_copy_chars(slot->node.name, name, sizeof name);
      return object_create_at_path(name, context, kind, 0);
    }
    mode = kLoadNameOver;
  }
  const char* last = file_name;
  for (const char* c = file_name; *c; ++c)
    if (*c == '/' || *c == ':' || *c == '\\') last = c + 1;
  std::string base = last;
  // The extension of the format that read the file goes (the list file's of a numbered
  // sequence), as far as the name fits the cleaning's buffer.
  if (format && format->extensions && base.size() < kSequenceNameBytes) {
    char cleaned[kSequenceNameBytes];
    std::memcpy(cleaned, base.c_str(), base.size() + 1);
    if (file_name_extension_match(cleaned, sizeof cleaned, format->extensions, "", 0) > 0) base = cleaned;
  }
  for (char& c : base) {
    if (c != '_') break;
    c = '.';
  }
  // The file's name is plain platform text; the item's name is in the internal form that typed
  // names have too (an accented letter as its escape), so that a cell typed with it finds it.
  if (text_decode(base.c_str(), name, sizeof name, nullptr) != STATUS_OK || !name[0]) return nullptr;
  // Whether a name is to be left for another: by the mode, every object, folders and items
  // with data, or folders alone.
  auto taken = [&](const char* candidate) {
    ObjectSlot* slot = path_context_find(context, candidate);
    if (!slot) return false;
    if (mode == kLoadNameFree) return true;
    if (object_is_container(slot)) return true;
    if (mode == kLoadNameOver) return false;
    AttributeRecord* head = object_head(slot);
    return head->tag != 0 || head->next != 0;
  };
  std::string chosen = name;
  for (uint32_t n = 1; taken(chosen.c_str()); ++n) {
    chosen = std::string(name) + "_" + std::to_string(n);
    if (chosen.size() >= kNameBytes) return nullptr;
  }
  return object_create_at_path(chosen.c_str(), context, kind, 0);
}

void item_load_command(XsheetWindow* w, ObjectId target) {
  SceneRecord* scene = shown_scene(w);
  if (!scene || item_transfers_busy(w)) return;
  // A scene a file transfer is reading or writing takes no items now.
  if (scene->handler_use_count != 0) {
    log_error("scene locked");
    message_show(kTksTextModifyFailed);
    return;
  }
  ItemTransfers* t = transfers_of(w);
  FileRequest* r = &t->request;
  file_request_init(r);
  format_lists_ready();
  r->data = t;
  r->done = objects_multi_load_done;
  r->help_topic = kLoadHelp;
  r->title = kTextItemFromFile;
  // The extensions of every item loader: the selector's "Filter names" keeps to them.
  if (ShguiState* st = shgui_state()) r->extension_lists = st->load_extensions;
  r->flags = (r->flags | kRequestMultiple) & ~uint64_t(0x3B);
  r->kind = 2;
  r->parent = &w->window;
  request_place(r, false);
  t->single_target = target;
  hold_scene(t, scene);
  file_select(r, 0);
}

namespace {

PathContext receiving_context(ItemTransfers* t) {
  return xsheet_window_path_context(t->window);
}

void stepped_load_start(ItemTransfers* t) {
  XsheetWindow* w = t->window;
  if (t->header.next) chain_free_at(t->header.next);
  t->header = AttributeRecord{};
  t->targets.clear();
  t->target_next = 0;
  if (w->range_end > w->range_first) ids_of_range(w, &t->targets);
  FileBatch* batch = &t->batch;
  std::memset(static_cast<void*>(batch), 0, sizeof *batch);
  batch->completion = items_multi_load_done;
  batch->caller_data = t;
  batch->waits_for = t->scene;
  batch->parent = &w->window;
  batch->transfer.gamma_mode = kGammaNone;
  t->batch_running = true;
  const Status status = load_file_path(t->chosen, &t->request, kLoadManyFlags, 0, &t->header, w->xsheet,
                                       batch, nullptr);
  if (status != STATUS_OK && batch->caller_data) items_multi_load_done(batch, status);
}

void load_end(ItemTransfers* t) {
  if (t->batch_running) batch_release(t);
  load_forget(t);
  side_list_reload(t->window);
}

// The item one chosen file goes into: the empty item the command was given, else a new item
// named after the file that no object has yet.
AttributeRecord* single_item(ItemTransfers* t, const FileHandler* format, const char* path) {
  ObjectSlot* target = t->single_target ? object_slot_find(t->scene, t->single_target) : nullptr;
  if (target && !object_is_container(target) && object_head(target)->tag == 0) return object_head(target);
  PathContext context = receiving_context(t);
  return item_name_for_load(format, path, 0, &context, t->header.tag, kLoadNameFree);
}

// One chosen file is loaded in steps as several are, so that a long sound or a large picture
// never keeps the window from answering; the name list the batch walks holds that file alone.
void load_one(ItemTransfers* t, FileRequest* r) {
  const char* chosen = r->result && r->result[0] ? r->result[0] : r->name;
  const std::string path = request_path(r, chosen);
  if (path.empty() || is_folder_path(path.c_str())) {
    load_forget(t);
    return;
  }
  const size_t bytes = std::strlen(chosen) + 1;
  auto** list = static_cast<char**>(std::malloc(2 * sizeof(char*) + bytes));
  if (!list) {
    message_show(kTextNoMemoryForOperation);
    load_forget(t);
    return;
  }
  char* name = reinterpret_cast<char*>(list + 2);
  std::memcpy(name, chosen, bytes);
  list[0] = name;
  list[1] = nullptr;
  std::free(t->chosen);
  t->chosen = list;
  t->single = true;
  t->write_over = false;
  t->leave_out = false;
  stepped_load_start(t);
}

}  // namespace

void objects_multi_load_done(FileRequest* r, int32_t result) {
  auto* t = static_cast<ItemTransfers*>(r->data);
  if (!t) return;
  XsheetWindow* w = t->window;
  if (result != STATUS_OK || !t->scene) {
    load_forget(t);
    return;
  }
  request_remember(r, false);
  if (r->count > 1 && r->result) {
    log_remark("multi load objects");
    if (t->question) message_window_close(t->question, 0);
    t->question = nullptr;
    t->chosen = r->result;
    r->result = nullptr;
    const int32_t files = r->count;
    r->count = 0;
    if (w->range_end > w->range_first) {
      t->write_over = true;
      t->leave_out = false;
      stepped_load_start(t);
      return;
    }
    t->count_argument[0] = format_int(files, true);
    MessageRequest* q = message_request_new();
    if (!q) {
      load_forget(t);
      return;
    }
    q->text_id = kTextAskLoadItems;
    q->flags = MESSAGE_ICON_QUESTION;
    q->button_ids = kLoadButtons;
    q->remember_id = kTextLeaveOut;
    q->arguments = t->count_argument;
    q->parent = &w->window;
    q->data = t;
    q->completion = items_load_question_answered;
    if (message_open(q, 0) != STATUS_OK) {
      q->completion = message_no_reply;
      message_window_close(q, 0);
      load_forget(t);
      return;
    }
    message_list_link(q, &w->message_windows);
    t->question = q;
    return;
  }
  load_one(t, r);
}

void items_load_question_answered(MessageRequest* q, int32_t answer) {
  auto* t = static_cast<ItemTransfers*>(q->data);
  if (!t || t->question != q) return;
  t->question = nullptr;
  if ((answer != kAnswerWriteOver && answer != kAnswerCreateNew) || !t->chosen || !t->chosen[0] || !t->scene) {
    load_forget(t);
    return;
  }
  t->write_over = answer == kAnswerWriteOver;
  t->leave_out = (q->flags & MESSAGE_REMEMBER_TICKED) != 0;
  t->last_id = 0;
  stepped_load_start(t);
}

int items_multi_load_done(FileBatch* batch, Status status) {
  auto* t = static_cast<ItemTransfers*>(batch->caller_data);
  if (!t) return 0;
  if (status != STATUS_OK) {
    log_remark("shape multi-load failed");
    if (status != kBatchCancelled)
      message_show_load_failed(batch->request ? batch->request->name : "");
    load_end(t);
    return 0;
  }
  if (!t->scene || !t->chosen) return 0;
  const bool last = !batch->paths || !*batch->paths;
  bool skip = !t->header.next;
  uint32_t sum = attribute_chain_sum(t->header.next);
  if (!skip && t->leave_out && t->last_id) {
    ObjectSlot* previous = object_slot_find(t->scene, t->last_id);
    if (previous && t->last_sum == sum && object_head(previous)->tag == t->header.tag &&
        attribute_chains_equal(object_head(previous)->next, t->header.next) == STATUS_OK) {
      skip = true;
    }
  }
  if (!skip) {
    PathContext context = receiving_context(t);
    const char* file_name = batch->request ? batch->request->name : "";
    // The handler that read this file stays in the transfer until the next file starts.
    const FileHandler* format = batch->transfer.handler;
    AttributeRecord* item = nullptr;
    if (t->single) {
      item = single_item(t, format, file_name);
    } else if (t->write_over && t->target_next < t->targets.size()) {
      item = item_name_for_load(format, file_name, t->targets[t->target_next++], &context, t->header.tag,
                                kLoadNameTarget);
    } else {
      item = item_name_for_load(format, file_name, 0, &context, t->header.tag,
                                t->write_over ? kLoadNameOver : kLoadNameNew);
    }
    if (!item) {
      message_show(kTextNoMemoryForOperation);
      load_end(t);
      return 0;
    }
    t->last_sum = sum;
    t->last_id = item->size & ~0xFFFu;
    item_fill(t, item);
  }
  if (t->header.next) chain_free_at(t->header.next);
  t->header = AttributeRecord{};
  if (last) load_end(t);
  return 0;
}

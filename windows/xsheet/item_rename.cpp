// Item renaming of the x-sheet window. The new names are worked out first by walking the items
// (forwards, backwards from the last one, or forwards with a marker byte when the new numbers
// overlap the old ones), so that a name held by an item outside the selection is known before
// anything changes. The renames then run in two passes: every item first takes its new name
// behind the marker byte, then the name itself, so names swapped inside the selection never
// collide. A folder part in a plain text moves the items into that folder, found from the folder
// the side list shows.
#include "windows/xsheet/item_rename.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/message_request.h"
#include "foundation/name_collation.h"
#include "foundation/number_text.h"
#include "foundation/text_format.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/window_question.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr char kMarker = 0x01;
constexpr int32_t kCapacity = int32_t(kPathTextSize);
constexpr uint32_t kTextCancel = 9, kTextGoButton = 4205;
const uint32_t kRenameButtons[] = {kTextCancel, kTextGoButton, 0};

struct NameParts {
  std::string prefix, tail, suffix, lead;
  uint64_t value = 0;
};

NameParts parts_of(const std::string& name) {
  NameParts p;
  NumberField f{};
  text_number_find_last(name.c_str(), &f, 0);
  int32_t digits = f.start;
  if (digits < f.end && name[size_t(digits)] == '-') ++digits;
  p.prefix = name.substr(0, size_t(digits));
  p.tail = name.substr(size_t(digits));
  p.suffix = name.substr(size_t(f.end));
  for (int32_t i = digits; i < f.end && i < digits + 19; ++i) p.value = p.value * 10 + uint64_t(name[size_t(i)] - '0');
  p.lead = name.substr(0, name.find_first_of("0123456789"));
  return p;
}

bool same_name(const std::string& a, const std::string& b) {
  return name_compare(a.c_str(), b.c_str(), kNameNatural) == kNameEqual;
}

// The walking text: the "Item:" text as the items are renamed one by one.
struct Walk {
  char text[kPathTextSize];
  int32_t step;
  int32_t width;  // zero padding after a negative move, 0 for none
  bool suffix_flag = false;
  bool forward = true;
  char last_case = 0;
  uint64_t last_value = 0;
  std::string last_prefix;

  void move(int64_t amount) {
    text_number_step(text, int32_t(amount), kCapacity, int32_t(std::strlen(text)), 0, 0);
    if (amount >= 0 || width == 0) return;
    NumberField f{};
    text_number_find_last(text, &f, 0);
    const int32_t digits = f.start < f.end && text[f.start] == '-' ? f.start + 1 : f.start;
    if (f.end - digits >= width || std::strlen(text) + size_t(width - (f.end - digits)) >= kPathTextSize) return;
    std::string padded(text);
    padded.insert(size_t(digits), size_t(width - (f.end - digits)), '0');
    std::strcpy(text, padded.c_str());
  }
  void set_tail(const std::string& tail) {
    NameParts own = parts_of(text);
    std::string made = own.prefix + tail;
    if (made.size() < kPathTextSize) std::strcpy(text, made.c_str());
  }
  void set_suffix(const std::string& suffix) {
    NumberField f{};
    text_number_find_last(text, &f, 0);
    std::string made = std::string(text, size_t(f.end)) + suffix;
    if (made.size() < kPathTextSize) std::strcpy(text, made.c_str());
  }
  // Prepares the text for the next item by the case of the item evaluated last.
  void prepare(const std::string& next, int64_t amount) {
    const NameParts n = parts_of(next);
    const size_t digit = next.find_first_of("0123456789");
    const std::string from_digit = digit == std::string::npos ? std::string() : next.substr(digit);
    switch (last_case) {
      case 'R': move(amount); break;
      case 'S':
        if (same_name(n.lead, last_prefix)) set_tail(from_digit);
        else if (next.size() < kPathTextSize) std::strcpy(text, next.c_str());
        break;
      case 'E':
        if (same_name(n.lead, last_prefix)) set_tail(from_digit);
        else move(amount);
        break;
      case 'D': {
        if (!same_name(n.lead, last_prefix)) {
          move(amount);
          break;
        }
        if (suffix_flag) set_suffix(n.suffix);
        if (n.value == last_value) break;
        const bool along = amount >= 0 ? n.value > last_value : n.value < last_value;
        if (along) move(int64_t(n.value) - int64_t(last_value));
        else move(amount);
        break;
      }
      default: break;
    }
  }
  // Evaluates an item against the text: its case, value and prefix.
  void evaluate(const std::string& name, bool renumber) {
    const NameParts own = parts_of(name), wanted = parts_of(text);
    last_case = renumber ? 'R' : same_name(name, text) ? 'S' : same_name(own.tail, wanted.tail) ? 'E' : 'D';
    last_value = own.value;
    last_prefix = own.prefix;
  }
};

// The zero-padding width of a typed name: its last digit run when it has two digits or more and
// begins with '0' or begins the name.
int32_t padding_width(const char* name) {
  const size_t length = std::strlen(name);
  size_t end = length;
  while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
  size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (end - start < 2) return 0;
  return name[start] == '0' || start == 0 ? int32_t(end - start) : 0;
}

// One item's new name; with `moves` it goes into the folder `folder` (0 the top folder).
struct Planned {
  ObjectId id;
  std::string name;
  bool moves = false;
  ObjectId folder = 0;
};

// A rename waiting for the user's answer.
struct PendingRename {
  XsheetWindow* window;
  std::vector<Planned> plan;
  char name[kPathTextSize];
  FormatItem argument[1];
};

SceneRecord* scene_of(XsheetWindow* w) { return w->xsheet ? w->xsheet->scene : nullptr; }

PathContext context_of(SceneRecord* scene, ObjectSlot* slot) {
  PathContext context = path_context_root(scene);
  path_context_enter(object_container(slot, scene), &context);
  return context;
}

// The folder a planned name puts the item in: its own, or the one the text named. False when
// that folder is gone, or is the item itself or a folder inside it.
bool target_of(SceneRecord* scene, ObjectSlot* slot, const Planned& p, PathContext* target) {
  *target = context_of(scene, slot);
  if (!p.moves) return true;
  ObjectSlot* container = p.folder ? object_slot_find(scene, p.folder) : nullptr;
  if (p.folder && !container) return false;
  for (ObjectSlot* up = container; up; up = object_container(up, scene)) {
    if (up == slot) return false;
  }
  *target = path_context_root(scene);
  path_context_enter(container, target);
  return true;
}

// The items outside the plan that hold one of its new names (the first one found, or none).
ObjectSlot* outside_holder(SceneRecord* scene, const std::vector<Planned>& plan) {
  for (const Planned& p : plan) {
    ObjectSlot* slot = object_slot_find(scene, p.id);
    if (!slot || p.name.empty()) continue;
    PathContext context;
    if (!target_of(scene, slot, p, &context)) continue;
    ObjectSlot* holder = path_context_find(&context, p.name.c_str());
    if (!holder || holder == slot) continue;
    const ObjectId held = object_id_of(holder);
    bool inside = false;
    for (const Planned& q : plan) inside = inside || q.id == held;
    if (!inside) return holder;
  }
  return nullptr;
}

// Gives one item its new name, in the folder the plan names; an item outside the selection
// under that name is deleted and its cells show the renamed item. False when the item keeps its
// old name and place.
bool rename_one(SceneRecord* scene, const Planned& p, const std::string& name) {
  ObjectSlot* slot = object_slot_find(scene, p.id);
  if (!slot) return true;
  PathContext context;
  if (!target_of(scene, slot, p, &context)) return false;
  ObjectSlot* holder = path_context_find(&context, name.c_str());
  if (holder == slot) return true;
  if (holder && (object_is_container(holder) || scene_item_replace(scene, object_id_of(holder), p.id) != STATUS_OK))
    return false;
  ObjectSlot* from = object_container(slot, scene);
  target_of(scene, slot, p, &context);
  if (!object_rename(scene, slot, context.list_head, name.c_str())) return false;
  if (context.container_slot != from) {
    // The item changes folder: its link to the container follows.
    if (object_is_container(slot)) {
      slot->parent = (context.container_slot ? object_id_of(context.container_slot) : 0) | (slot->parent & 0xFFFu);
    } else {
      slot->container = context.container_slot;
    }
    scene_notify_contents(scene, from ? object_id_of(from) : 0);
  }
  scene_notify_object_and_container(scene, p.id);
  return true;
}

// True when two items of the plan would take one name (a Renumber by an Advance of 0 gives every
// item the name typed): the second would replace the first and one drawing would be left.
bool plan_names_repeat(const std::vector<Planned>& plan) {
  std::vector<const std::string*> names;
  for (const Planned& p : plan)
    if (!p.name.empty()) names.push_back(&p.name);
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
    return name_compare(a->c_str(), b->c_str(), kNameNatural) == kNameBefore;
  });
  for (size_t i = 1; i < names.size(); ++i)
    if (same_name(*names[i - 1], *names[i])) return true;
  return false;
}

void plan_run(XsheetWindow* w, const std::vector<Planned>& plan) {
  SceneRecord* scene = scene_of(w);
  if (!scene) return;
  bool failed = false;
  std::vector<bool> marked(plan.size(), false);
  // A pattern that leaves no name (the "//" of an item without a number) renames nothing: the item
  // keeps its name, as when its new name cannot be given.
  for (size_t i = 0; i < plan.size(); ++i)
    marked[i] = !plan[i].name.empty() && rename_one(scene, plan[i], kMarker + plan[i].name);
  for (size_t i = 0; i < plan.size(); ++i) {
    if (!marked[i] || !rename_one(scene, plan[i], plan[i].name)) failed = true;
  }
  if (!plan.empty()) w->side_select = plan.back().id;
  side_list_reload(w);
  if (failed) item_input_error(w, kItemInputRefused);
}

void rename_answered(MessageRequest* question, int32_t answer) {
  auto* p = static_cast<PendingRename*>(question->data);
  question->data = nullptr;
  if (!p) return;
  message_list_unlink(question);
  if (answer == kItemAnswerGo && p->window->xsheet) plan_run(p->window, p->plan);
  delete p;
}

int32_t advance_of(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsAdvanceValue);
  if (!g) return 1;
  return g->number.negative ? -int32_t(g->number.magnitude) : int32_t(g->number.magnitude);
}

// The new names of a pattern: each item's own name rewritten, in walking order.
void plan_pattern(const char* text, const std::vector<ObjectSlot*>& items, std::vector<Planned>* plan) {
  bool backward = false;
  const char* after = text;
  while (*after == '/') ++after;
  if (items.size() > 1 && std::strlen(text) >= 3) {
    for (const char* m = std::strstr(after, "//"); m; m = std::strstr(m + 1, "//")) {
      if ((m[2] == '+' || m[2] == '-') && m[3] >= '0' && m[3] <= '9') {
        backward = m[2] == '+';
        break;
      }
    }
  }
  int32_t counter = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    ObjectSlot* slot = items[backward ? items.size() - 1 - k : k];
    char out[kPathTextSize] = {};
    path_resolve_relative(slot->node.name, text, out, &counter);
    plan->push_back({object_id_of(slot), out});
  }
}

// The new names of a plain text carried from item to item; the text ends as the last name given.
// The walk works on the text's last name; a folder part (`moves`, into `folder`) goes with every
// new name.
void plan_plain(XsheetWindow* w, bool renumber, bool moves, ObjectId into, const std::vector<ObjectSlot*>& items,
                std::vector<Planned>* plan) {
  Walk walk{};
  const char* slash = std::strrchr(w->item_text, '/');
  const std::string folder(w->item_text, slash ? size_t(slash + 1 - w->item_text) : 0);
  std::strcpy(walk.text, w->item_text + folder.size());
  const int32_t advance = advance_of(w);
  walk.step = renumber ? advance : advance < 0 ? -advance : advance == 0 ? 1 : advance;
  walk.width = padding_width(walk.text);
  const size_t n = items.size();
  auto name_of = [&](size_t i) { return std::string(items[i]->node.name); };
  walk.evaluate(name_of(0), renumber);
  if (n > 1 && walk.last_case != 'S') {
    // New numbers that overlap the old ones under the same prefix are walked forwards: the
    // marker pass of plan_run keeps them from colliding.
    const NameParts own = parts_of(name_of(0)), wanted = parts_of(walk.text);
    walk.suffix_flag = same_name(own.suffix, wanted.suffix);
    walk.forward = wanted.value < own.value ||
                   (renumber && same_name(own.prefix, wanted.prefix) && std::strlen(walk.text) <= 498);
  }
  if (walk.forward) {
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) {
        walk.prepare(name_of(i), walk.step);
        walk.evaluate(name_of(i), renumber);
      }
      plan->push_back({object_id_of(items[i]), walk.text, moves, into});
    }
  } else {
    walk.prepare(name_of(n - 1), int64_t(n - 1) * walk.step);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = n - 1 - k;
      if (k > 0) walk.prepare(name_of(i), -int64_t(walk.step));
      walk.evaluate(name_of(i), renumber);
      plan->push_back({object_id_of(items[i]), walk.text, moves, into});
    }
  }
  std::snprintf(w->item_text, sizeof w->item_text, "%s%s", folder.c_str(), walk.text);
}

}  // namespace

Status items_rename(XsheetWindow* w, ObjectId first, uint32_t count, int renumber) {
  SceneRecord* scene = scene_of(w);
  if (!scene || count == 0 || !first) return STATUS_OK;
  XsheetGadget* input = xsheet_gadget_entry(w, kXsItem);
  if (input && (input->input.input_flags & kItemInputErrors)) return kRenameInputError;
  std::vector<ObjectSlot*> items;
  bool started = false;
  for (NameNode* e = w->side_entries; e && items.size() < count; e = e->next) {
    ObjectSlot* slot = object_slot_of(e);
    started = started || object_id_of(slot) == first;
    if (started && object_slot_find(scene, object_id_of(slot)) == slot) items.push_back(slot);
  }
  if (items.empty()) return STATUS_OK;
  std::vector<Planned> plan;
  const char* text = w->item_text;
  if (std::strncmp(text, "//", 2) == 0) {
    plan_pattern(text, items, &plan);
  } else if (const char* slash = std::strrchr(text, '/'); text[0] == 0 || (slash && slash[1] == 0)) {
    // A folder path alone, or no text at all, names no item: an item of an empty name would
    // leave its cells blank, showing a hold where it is exposed.
    if (!renumber) {
      item_input_error(w, kItemInputEmpty);
      return kRenameFolderAlone;
    }
    item_input_error(w, kItemInputRefused);
    return STATUS_OK;
  } else if (slash) {
    // A folder part moves the items into that folder, found from the one the list shows.
    const std::string folder(text, size_t(slash - text));
    ObjectSlot* into = nullptr;
    if (!folder.empty()) {
      PathContext context = xsheet_window_path_context(w);
      into = object_path_resolve(&context, folder.c_str(), nullptr, nullptr);
      if (!into || !object_is_container(into)) {
        item_input_error(w, kItemInputRefused);
        return STATUS_OK;
      }
    }
    plan_plain(w, renumber != 0, true, into ? object_id_of(into) : 0, items, &plan);
  } else {
    plan_plain(w, renumber != 0, false, 0, items, &plan);
  }
  if (plan_names_repeat(plan)) {
    item_input_error(w, kItemInputRefused);
    return STATUS_OK;
  }
  ObjectSlot* holder = outside_holder(scene, plan);
  if (!holder) {
    plan_run(w, plan);
    return STATUS_OK;
  }
  auto* pending = new PendingRename{w, plan, {}, {}};
  std::strncpy(pending->name, holder->node.name, sizeof pending->name - 1);
  pending->argument[0] = format_text(pending->name, true);
  if (!window_question_open(&w->window, kTextRenameOverExisting, kRenameButtons, MESSAGE_ICON_WARNING,
                            pending->argument, pending, rename_answered, &w->message_windows))
    delete pending;
  return STATUS_OK;
}

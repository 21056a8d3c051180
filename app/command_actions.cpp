// The command-line actions and the object options of external scene editing (see
// command_actions.h).
#include "app/command_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "app/manual_html.h"
#include "app/speed_test.h"
#include "app/update_package.h"
#include "files/file_handler.h"
#include "files/load_refusal.h"
#include "files/localized_text_file.h"
#include "files/message_texts.h"
#include "files/stepped_transfer.h"
#include "foundation/data_tree.h"
#include "foundation/lang_check.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
// Carries out the jobs that command-line options ask for: writing texts, manuals and update
// packages, checking language files, converting a picture, printing a movie folder and timing the
// display. These actions check their arguments, call the module that does the work, and turn its
// status into a printed line and a bool. Conversion loads an object chain from the source and
// saves it through a callback of file_replace. Two further functions add objects to a scene that
// is already open, sharing object_for to find a free name; they report nothing to the caller.
constexpr uint32_t kNativeItemSave = 0x40020;
constexpr uint32_t kNameSize = 32;

// The names after the program name that are neither options nor '+' arguments. The folder of
// -p and the language of -l belong to their options, which act together with the conversion.
int plain_names(int argc, char* const* argv, const char** first, const char** second) {
  // Counts every plain name but stores the first two, so a caller can refuse a wrong number. In
  // "-l ENGL -j a.png b.tkd" the language is skipped with its option and the count is 2. With no
  // plain name, the output pointers stay untouched.
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    // strchr also finds the terminating zero of its string, so a lone "-" would match without the
    // test of argv[i][1]. The last test keeps the skip inside argv.
    if (argv[i][0] == '-' && std::strchr("pPlL", argv[i][1]) && argv[i][1] && i + 1 < argc) {
      ++i;
      continue;
    }
    if (argv[i][0] == '+' || argv[i][0] == '-') continue;
    if (count == 0) *first = argv[i];
    if (count == 1) *second = argv[i];
    ++count;
  }
  return count;
}

// The object for a name in the scene of the x-sheet: the name is the last part of the argument,
// decoded; an existing name gets a numbered one.
AttributeRecord* object_for(XsheetRecord* xsheet, const char* argument, uint8_t kind) {
  PathContext context = path_context_root(xsheet->scene);
  // In this mode a name already taken does not fail but gets a number. The lookup may rewrite the
  // name buffer, so it is the buffer and not the argument that is passed on.
  context.mode = kImportNumbered;
  const char* last = argument;
  for (const char* p = argument; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  char name[kNameSize];
  text_unescape(last, name, kNameSize, nullptr);
  uint32_t result = path_context_lookup(&context, name, kNameSize, kind);
  // Null means that no object could be had, either because the lookup answered 0 or because the
  // creation answered 3; callers must test for it before loading into the result.
  if (result == 0) return nullptr;
  AttributeRecord* head = nullptr;
  uint32_t made = path_context_object(&context, result, name, &head, kind);
  return made == 3 ? nullptr : head;
}
}  // namespace

bool action_save_texts(const char* path, bool with_english) {
  if (!path) {
    std::printf("-s: filename required\n");
    return false;
  }
  if (write_localized_text_file(path, with_english ? kLocalizedEnglishComments : 0) == STATUS_OK) return true;
  std::printf("-s: cannot write %s\n", path);
  return false;
}

bool action_manual(const char* language, const char* path) {
  if (!language || !path) {
    std::printf("-b: two args required\n");
    return false;
  }
  // The status picks the message: STATUS_FAILED is told as a missing manual, together with the
  // folder searched, and anything not singled out as a failure to write.
  const Status status = export_manual_html(language, path);
  if (status == STATUS_OK) return true;
  if (status == STATUS_FAILED) {
    char folder[kPathSize];
    // The folder is needed for the message only, so failing to get it leaves an empty name instead
    // of hiding the real error.
    if (tag_dir_get(folder, make_tag("LANG")) != STATUS_OK) folder[0] = 0;
    std::printf("-g: no manual found in %s\n", folder);
  } else if (status == STATUS_NO_MEMORY) {
    std::printf("-g: out of memory\n");
  } else {
    std::printf("-g: cannot write %s\n", path);
  }
  return false;
}

bool action_update_package(char platform_letter) {
  // The letter becomes the first letter of the package's name and of the theme folder's.
  const bool letter = (platform_letter >= 'a' && platform_letter <= 'z') ||
                      (platform_letter >= 'A' && platform_letter <= 'Z');
  // Zero means that no letter was given and passes; any other character outside a-z and A-Z is
  // refused before a file is touched.
  if (platform_letter && !letter) {
    std::printf("-u: not a platform letter: %c\n", platform_letter);
    return false;
  }
  const Status status = update_file_run(2, uint8_t(platform_letter));
  if (status == STATUS_OK) return true;
  char path[kPathSize];
  if (status == STATUS_NONE) {
    // The path is worked out again just for the message, and is left empty if that fails too.
    if (update_language_folder(path) != STATUS_OK) path[0] = 0;
    std::printf("-u: cannot read the language folder %s\n", path);
  } else if (status == STATUS_NO_MEMORY) {
    std::printf("-u: out of memory\n");
  } else {
    if (update_file_path(path, platform_letter) != STATUS_OK) path[0] = 0;
    std::printf("-u: cannot write %s\n", path);
  }
  return false;
}

bool action_language_check(int argc, char* const* argv, int option, bool base_keys) {
  bool all = true;
  // The check gathers its results across files, so it begins once before the loop and texts_dump
  // follows once after it.
  lang_check_begin();
  for (int i = argc - 1; i > option; --i) {
    int file = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (file < 0) {
      std::printf("%s not found\n", argv[i]);
      all = false;
      // A file that does not open ends the loop, but the dump still runs. With a, b and c after
      // the option and b missing, c is checked, b is reported and a is not reached.
      break;
    }
    lang_check_file(file, base_keys ? 1 : 0, 0, argv[i]);
    close(file);
  }
  texts_dump(base_keys ? 1 : 0);
  std::fflush(stdout);
  return all;
}

namespace {
// Travels through file_replace as its untyped context. The object is borrowed: action_convert
// keeps its chain and frees it after the save.
struct ConvertOutput {
  AttributeRecord* object;
  const char* destination;
  bool opened;  // the file beside the destination could be made
};

Status convert_content(int file, void* context) {
  auto* out = static_cast<ConvertOutput*>(context);
  // Set on entry, before the save can fail, so that action_convert can tell a destination that
  // could not be opened from one that failed while being written.
  out->opened = true;
  return save_file_fd(file, kNativeItemSave, 255, out->object, nullptr, 0, 0, out->destination,
                      nullptr, nullptr);
}
}  // namespace

bool action_convert(int argc, char* const* argv) {
  const char* source = nullptr;
  const char* destination = nullptr;
  if (plain_names(argc, argv, &source, &destination) != 2) {
    std::printf("You must specify exactly two filenames%s", "\n");
    return false;
  }
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::printf("Cannot open source file %s%s", source, "\n");
    return false;
  }
  // The head record lives on the stack and must not be freed itself; only the chain hanging from
  // its next pointer is, on both the failing and the normal way out.
  AttributeRecord object{};
  Status status = load_file_fd(in, kFileLevelItem, 0, &object, nullptr, source, nullptr, nullptr,
                               nullptr);
  close(in);
  if (status != STATUS_OK) {
    std::printf("File load error %s%s", source, "\n");
    if (const char* reason = load_refusal_text()) std::printf("%s\n", reason);
    // A load that fails part way may already have attached records, so the chain is released here
    // as well.
    chain_free_at(object.next);
    return false;
  }
  // The picture is written beside the destination and renamed over it once complete, so a
  // failed conversion leaves an existing destination as it was. Program output is never
  // executable.
  ConvertOutput out{&object, destination, false};
  status = file_replace(destination, convert_content, &out);
  chain_free_at(object.next);
  if (status == STATUS_OK) return true;
  if (!out.opened) {
    std::printf("Cannot open destination file %s%s", destination, "\n");
  } else {
    std::printf("Error while saving destination file %s%s", destination, "\n");
  }
  return false;
}

bool action_movie_path(const char* number) {
  if (!number) {
    std::printf("-m: number required\n");
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(number, &end, 0);
  // The whole text must be a number: base 0 takes "0x1F" as 31, while "1F" is refused because
  // reading stops at the F. The range spans signed and unsigned 32-bit values, so -1 and
  // 0xFFFFFFFF name the same id.
  if (end == number || *end || errno == ERANGE || value < INT32_MIN || value > UINT32_MAX) {
    std::printf("-m: not a number: %s\n", number);
    return false;
  }
  const uint32_t id = uint32_t(value);
  char path[kMoviePathSize];
  if (movie_dir_path(path, nullptr, id) != STATUS_OK) path[0] = 0;
  std::printf("movie name from id 0x%08X: %s\r\n", id, path);
  return true;
}

bool action_speed_test(const char* width, const char* height) {
  // A size not given keeps its default here, each one separately, so a width alone is tested with
  // a height of 256.
  int32_t size[2] = {320, 256};
  const char* given[2] = {width, height};
  for (int i = 0; i < 2; ++i) {
    if (given[i] && !option_number_read(given[i], &size[i])) {
      std::printf("-t: not a size: %s\n", given[i]);
      return false;
    }
  }
  const Status status = speed_test(size[0], size[1]);
  if (status == STATUS_OK) return true;
  if (status == STATUS_NO_MEMORY) std::printf("-t: out of memory\n");
  else std::printf("-t: cannot open the view window\n");
  return false;
}

bool action_level_count(char option, const char* text, int32_t* count) {
  if (level_count_read(text, count)) return true;
  std::printf("-%c: not a number of levels: %s\n", option, text);
  return false;
}

void action_add_object(XsheetRecord* xsheet, const char* path) {
  // The file is opened before the object is made, so a path that cannot be read adds nothing to
  // the scene. The descriptor is closed whether or not an object was made.
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  if (AttributeRecord* head = object_for(xsheet, path, 0)) {
    load_file_fd(file, kFileLevelItem, 0, head, nullptr, path, nullptr, nullptr, nullptr);
  }
  close(file);
}

void action_empty_object(XsheetRecord* xsheet, char kind, const char* name) {
  // Any kind other than s, m or d, in either case, ends up as 'P'.
  uint8_t letter = 'P';
  if (kind == 's' || kind == 'S') letter = 'S';
  if (kind == 'm' || kind == 'M') letter = 'M';
  if (kind == 'd' || kind == 'D') letter = 'D';
  object_for(xsheet, name, letter);
}

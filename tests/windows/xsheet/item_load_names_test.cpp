// The name an item loaded from a file gets: the file's name without the extension of the format
// that read it (the list file's extension of a numbered sequence too), matched without regard to
// case; a name the format does not end, a whole-name format, no format at all and a name too
// long for the cleaning keep the file's name.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <string>

#include "files/file_handler.h"
#include "scene/object_paths.h"
#include "windows/xsheet/item_file_transfers.h"

namespace {

FileHandler load_names_format(const char* extensions) {
  FileHandler h{};
  h.tag = make_tag("TEST");
  h.capabilities = kFilePicture | kFileReads | kFileLevelItem;
  h.extensions = extensions;
  return h;
}

class ItemLoadNames : public XsheetFixture {};

TEST_F(ItemLoadNames, TheReadingFormatsExtensionLeavesTheName) {
  ASSERT_NE(new_xsheet(1), nullptr);
  const FileHandler tiff = load_names_format("tif/tiff");
  const FileHandler sequence = load_names_format("#ftx/tif/tiff");
  const FileHandler whole = load_names_format("&readme");
  const FileHandler bare = load_names_format(nullptr);
  const std::string long_name = std::string(300, 'l') + ".tif";
  struct Case {
    const FileHandler* format;
    std::string file;
    std::string item;
  };
  const Case cases[] = {
      {&tiff, "/in/walk.tif", "walk"},
      {&tiff, "/in/run.TIFF", "run"},                   // any case
      {&tiff, "/in/shot.0001.tif", "shot.0001"},        // only the last extension
      {&tiff, "/in/jump.png", "jump.png"},              // not the format's
      {&tiff, "/in/tif", "tif"},                        // no dot: no extension
      {&sequence, "/in/cycle.ftx", "cycle"},            // a sequence's list file
      {&sequence, "/in/frame.tiff", "frame"},
      {&whole, "/in/readme", "readme"},                 // a whole file name stays
      {&bare, "/in/still.tif", "still.tif"},            // a format without extensions
      {nullptr, "/in/plain.tif", "plain.tif"},          // no format known
      {&tiff, "/in/__dot.tif", "..dot"},                // leading '_' still become '.'
      {&tiff, "/in/" + long_name, long_name},           // past the cleaning's 256 bytes
  };
  for (const Case& c : cases) {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = item_name_for_load(c.format, c.file.c_str(), 0, &context, 'P', kLoadNameFree);
    ASSERT_NE(head, nullptr) << c.file;
    PathContext root = path_context_root(scene_);
    ObjectSlot* slot = path_context_find(&root, c.item.c_str());
    ASSERT_NE(slot, nullptr) << c.file << " -> " << c.item;
    EXPECT_EQ(object_id_of(slot), head->size & ~0xFFFu) << c.file;
  }
}

}  // namespace

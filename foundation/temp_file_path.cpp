// Paths of numbered temporary files.
#include "foundation/temp_file_path.h"

#include "foundation/data_tree.h"
#include "foundation/path_buffer.h"
#include "foundation/tag.h"

// Empties the buffer, then joins the temporary folder, a separator and a name built from number
// and suffix, failing when the folder lookup or path_finish fails.
Status temp_file_path(char* buffer, uint32_t number, uint32_t suffix) {
  char folder[kPathSize];
  buffer[0] = 0;
  if (tag_dir_get(folder, make_tag("TEMP")) != STATUS_OK) return STATUS_FAILED;
  char name[16];
  char* end = tag_file_name(name, number);
  end[0] = '.';
  // The low four bits come first: suffix 0x21 gives "bc".
  end[1] = char('a' + (suffix & 15));
  end[2] = char('a' + ((suffix >> 4) & 15));
  end[3] = 'u';
  end[4] = 0;
  PathBuffer p = path_begin(buffer, kPathSize);
  path_add(p, folder);
  path_add_separator(p);
  path_add(p, name);
  return path_finish(p) ? STATUS_OK : STATUS_FAILED;
}

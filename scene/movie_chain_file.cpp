// Writing and reading a movie's attribute chain in its contents cache.
#include "scene/movie_chain_file.h"

#include <unistd.h>

#include "files/stepped_transfer.h"
#include "scene/attribute_chain.h"
#include "scene/tkd_handler.h"

bool movie_chain_write(int file, MemHandle chain) {
  // The chain's holder: a head record that is not written itself.
  AttributeRecord holder{chain, 0, 0, 0, 0, 0};
  return save_file_fd(file, kMovieChainRequest, 0, &holder, nullptr, 255, 0, nullptr,
                      tkd_file_handler(), nullptr) == STATUS_OK;
}

bool movie_chain_read(int file, uint64_t offset, MemHandle* chain) {
  if (lseek(file, off_t(offset), SEEK_SET) < 0) return false;
  AttributeRecord holder{0, 0, 0, 0, 0, 0};
  Status status = load_file_fd(file, kMovieChainRequest, 0, &holder, nullptr, nullptr,
                               tkd_file_handler(), nullptr, nullptr);
  if (status != STATUS_OK) {
    chain_free(&holder.next, 0);
    return false;
  }
  chain_free(chain, 0);
  *chain = holder.next;
  return true;
}

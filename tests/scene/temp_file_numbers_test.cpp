// Temporary file numbers: lowest free number first, blocks of 32,000 that come and go at the end
// of the list, exclusive creation that passes over files someone else holds, and the file names.
#include "scene/temp_file_numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/path_buffer.h"
#include "foundation/temp_file_path.h"
#include "tests/scene/temp_folder.h"
#include "tests/support/fresh_process.h"

namespace {

std::string path_of(uint32_t number, uint32_t user = 0) {
  char path[kPathSize];
  if (temp_file_path(path, number, user) != STATUS_OK) return "";
  return path;
}

bool lexists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(TempFileNumbers, FileNameOfNumberAndUser) {
  test_temp_folder();
  EXPECT_EQ(path_of(1, 0x1F), test_temp_folder() + "baaaaaaa.pbu");
  // A number whose four bytes are upper-case letters is written as those letters.
  EXPECT_EQ(path_of(0x41424344u, 0), test_temp_folder() + "abcd.aau");
}

TEST(TempFileNumbers, NumberingFromOneAndBlocksAtTheEnd) {
  run_in_fresh_process([] {
    Problems p;
    test_temp_folder();
    std::vector<uint32_t> taken;
    for (uint32_t i = 0; i < kTempNumbersPerBlock + 1; ++i) taken.push_back(temp_file_id_alloc());
    p.expect(taken.front() == 1, "the first number is 1");
    p.expect(taken.back() == 32001, "the 32,001st number is 32,001");
    p.expect(temp_file_block_count() == 2, "a second block");
    p.expect(lexists(path_of(32001)), "the file of a number is created");
    // A number given back is the next one handed out.
    temp_file_release(7);
    p.expect(!lexists(path_of(7)), "the released number's file is deleted");
    p.expect(temp_file_id_alloc() == 7, "7 again");
    // Freeing the only number of the last block frees the block; a first block whose last
    // number goes stays while a later block is in use.
    temp_file_release(32001);
    p.expect(temp_file_block_count() == 1, "the emptied last block is freed");
    uint32_t again = temp_file_id_alloc();
    p.expect(again == 32001, "32,001 from a new block");
    for (uint32_t n = 1; n <= 32000; ++n) temp_file_release(n);
    p.expect(temp_file_block_count() == 2, "an empty block before a used one stays");
    temp_file_release(32001);
    p.expect(temp_file_block_count() == 0, "both blocks go with the last number");
    // Giving back 0, a free number or one beyond the blocks changes nothing.
    temp_file_id_free(0, 1);
    temp_file_id_free(5, 1);
    temp_file_id_free(90000, 1);
    p.expect(temp_file_id_alloc() == 1, "numbering starts over");
    temp_file_release(1);
    test_temp_folder_remove();
    return p.text;
  });
}

TEST(TempFileNumbers, NumbersWhoseFilesExistArePassedOverAndNeverDeleted) {
  run_in_fresh_process([] {
    Problems p;
    test_temp_folder();
    // Another running program of the same user holds number 1; a link lies at number 2.
    int fd = open(path_of(1).c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
    std::string target = test_temp_folder() + "target";
    fd = open(target.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
    p.expect(symlink(target.c_str(), path_of(2).c_str()) == 0, "symlink made");
    uint32_t number = temp_file_id_alloc();
    p.expect(number == 3, "the lowest number whose file could be made is 3, got " +
                              std::to_string(number));
    temp_file_release(1);
    temp_file_release(2);
    p.expect(lexists(path_of(1)) && lexists(path_of(2)), "foreign files are not deleted");
    int write_fd = temp_file_open_write(number);
    p.expect(write_fd >= 0, "the own file opens for writing");
    if (write_fd >= 0) close(write_fd);
    temp_file_release(number);
    p.expect(!lexists(path_of(3)), "the own file is deleted");
    test_temp_folder_remove();
    return p.text;
  });
}

TEST(TempFileNumbers, WritingDoesNotFollowALinkPutInPlaceOfTheFile) {
  test_temp_folder();
  uint32_t number = temp_file_id_alloc();
  ASSERT_NE(number, 0u);
  std::string path = path_of(number);
  std::string target = test_temp_folder() + "victim";
  int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_LT(temp_file_open_write(number), 0);
  EXPECT_LT(temp_file_open_read(number), 0);
  temp_file_release(number);
  unlink(target.c_str());
}

}  // namespace

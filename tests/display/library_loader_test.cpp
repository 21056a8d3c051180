// The run-time library loader: candidate names, retry and optional logging, missing entries and
// the bounded message buffer.
#include <gtest/gtest.h>

#include <string>

#include "display/library_loader.h"
#include "tests/support/log_capture.h"

namespace {

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LibraryLoaderTest, FoundUnderItsSecondNameLogsNothing) {
  // An entry with a null name ends each table.
  LibraryEntry required[] = {{"zlibVersion", nullptr}, {nullptr, nullptr}};
  LibraryEntry optional[] = {{"compress2", nullptr}, {"no_such_entry_anywhere", nullptr},
                             {nullptr, nullptr}};
  LibraryRecord record{nullptr, required, optional};
  const char* names[] = {"libnothing-here.so.7", "libz.so.1"};
  LogCapture log;
  // The first name fails and the second loads. The missing optional entry does not fail the load;
  // its address just stays null. The first name's failure must leave no trace in the log.
  EXPECT_EQ(library_load_candidates(&record, names, 2, 0), 0);
  EXPECT_NE(record.handle, nullptr);
  EXPECT_NE(required[0].address, nullptr);
  EXPECT_NE(optional[0].address, nullptr);
  EXPECT_EQ(optional[1].address, nullptr);
  EXPECT_EQ(log.text(), "");
  library_unload(&record);
  EXPECT_EQ(record.handle, nullptr);
  // Unloading a record whose handle is already null must do no harm.
  library_unload(&record);
}

TEST(LibraryLoaderTest, FoundUnderNoNameLogsEveryReason) {
  LibraryEntry required[] = {{"anything", nullptr}, {nullptr, nullptr}};
  LibraryRecord record{nullptr, required, nullptr};
  const char* names[] = {"libmissing-a.so", "libmissing-b.so", "libmissing-c.so"};
  LogCapture log;
  EXPECT_EQ(library_load_candidates(&record, names, 3, 0), 8);
  std::string text = log.text();
  EXPECT_EQ(count_of(text, "libmissing-"), 3) << text;
  // Every name after the first is marked as a retry, so three names give two marks.
  EXPECT_EQ(count_of(text, "(retry) "), 2) << text;
  EXPECT_LT(text.find("libmissing-a"), text.find("libmissing-b"));
  EXPECT_EQ(record.handle, nullptr);
}

TEST(LibraryLoaderTest, OptionalLibraryLogsRemarksMarkedOptional) {
  LibraryEntry required[] = {{"anything", nullptr}, {nullptr, nullptr}};
  LibraryRecord record{nullptr, required, nullptr};
  const char* single[] = {"libmissing-only.so"};
  LogCapture log(3);
  EXPECT_EQ(library_load_candidates(&record, single, 1, LIBRARY_OPTIONAL | LIBRARY_REMARKS), 8);
  std::string text = log.text();
  EXPECT_NE(text.find("(optional) "), std::string::npos) << text;
  // A single name has no later attempt, so no retry mark may appear.
  EXPECT_EQ(text.find("(retry)"), std::string::npos) << text;
}

TEST(LibraryLoaderTest, MissingRequiredEntryClosesTheLibrary) {
  LibraryEntry required[] = {{"zlibVersion", nullptr}, {"XOpenDisplay", nullptr},
                             {"deflate", nullptr}, {nullptr, nullptr}};
  LibraryEntry optional[] = {{"compress2", nullptr}, {nullptr, nullptr}};
  LibraryRecord record{nullptr, required, optional};
  LogCapture log;
  // The first entry is found and XOpenDisplay is not part of zlib, so the load fails there.
  // deflate does exist in the library; its null address shows that the search stopped.
  EXPECT_EQ(library_load(&record, "libz.so.1", 3 | LIBRARY_OPTIONAL), 41487);
  EXPECT_EQ(record.handle, nullptr);
  EXPECT_EQ(required[2].address, nullptr);  // entries after the missing one are not resolved
  EXPECT_EQ(optional[0].address, nullptr);  // nor is the optional table
  EXPECT_NE(log.text().find("(optional) libz.so.1: symbol missing XOpenDisplay"),
            std::string::npos)
      << log.text();
}

TEST(LibraryLoaderTest, MessageBufferNeverOverflows) {
  LibraryEntry required[] = {{"anything", nullptr}, {nullptr, nullptr}};
  LibraryRecord record{nullptr, required, nullptr};
  // The name comes to 306 characters, and the reasons of six failed attempts gather before one is
  // logged, so the texts press against the buffer's limit.
  std::string long_name(300, 'x');
  long_name = "lib" + long_name + ".so";
  LogCapture log;
  EXPECT_EQ(library_load(&record, long_name.c_str(), 0), 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(library_load(&record, long_name.c_str(), 1), 8);
  int fill = 0;
  const char* buffer = library_messages(&fill);
  EXPECT_LE(fill, LOADER_MESSAGE_BUFFER_SIZE);
  // The fill count includes the closing zero, so the last filled byte is the terminator.
  EXPECT_EQ(buffer[fill - 1], 0);
  EXPECT_EQ(log.text(), "");  // nothing logged before the last attempt
  EXPECT_EQ(library_load(&record, long_name.c_str(), 2), 8);
  library_messages(&fill);
  EXPECT_LE(fill, LOADER_MESSAGE_BUFFER_SIZE);
  // Ten characters of the name are enough, because the text may have been cut to fit.
  EXPECT_GE(count_of(log.text(), "xxxxxxxxxx"), 1);
}

}  // namespace

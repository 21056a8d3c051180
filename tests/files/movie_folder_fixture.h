// A small movie database on disk for the file selector's tests: a "movies" folder with the movie
// list beside it in var/admin, a movie folder, and the movie's contents cache naming three
// scenes (a plain one, one with a row kind, the marked bit and the done bit, and a third plain
// one).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace movie_fixture {

// The folder name of a movie: "m" and six letters a-p of the id's bits 8-31.
inline std::string movie_folder(uint32_t id) {
  std::string name = "m";
  for (int i = 0; i < 6; ++i) name += char('a' + ((id >> (8 + 4 * i)) & 15));
  return name;
}

// The file name of a scene object of a kind, with an optional version letter.
inline std::string scene_file(uint32_t scene, uint8_t kind, const char* mark = "") {
  std::string name;
  for (int i = 0; i < 8; ++i) name += char('a' + ((scene >> (4 * i)) & 15));
  return name + "." + char('a' + (kind & 15)) + char('a' + (kind >> 4)) + mark;
}

// One record of the contents cache: head word, scene id, type byte, body.
inline void cache_record(std::string& out, uint16_t head_bits, uint32_t scene, uint8_t type,
                         const std::string& body) {
  uint16_t word = uint16_t(head_bits | body.size());
  out += char(word >> 8);
  out += char(word);
  for (int shift = 24; shift >= 0; shift -= 8) out += char(scene >> shift);
  out += char(type);
  out += body;
}

// Scenes 5 "Walk cycle" (plain record), 6 "Run" (extension with dates, data text, marked bit,
// row kind 3, the done bit 13 of the head, settings blocks) and 7 "Jump", then the end record.
inline std::string contents_cache_bytes() {
  std::string out("\0\0\0\x09", 4);
  cache_record(out, 0, 5, 1, std::string("Walk cycle\0Sheet 2", 18));
  std::string ext;
  ext += char(0x43);                  // flag bits 2-6: row kind 3
  ext += char(0x40);
  ext += char(0x42);                  // the marked bit
  ext += char(0x40);
  ext += char(0x40);
  ext += char(0x65);                  // a change date follows, then a descriptor
  ext += std::string(8, char(0x41));  // the change date
  ext += char(0x23);                  // a data text of 3 bytes
  ext += "abc";
  ext += "Run";
  cache_record(out, 0xE000, 6, 1, ext);
  out += std::string("\x00\x00\x01", 3) + std::string(8, 'z') + std::string(3, '\0');
  cache_record(out, 0, 7, 1, "Jump");
  out += std::string("\0\0\0\0\0\0\x01", 7);
  return out;
}

// Makes root/movies, root/var/admin/dfmv naming movies 0x12300 "Cartoon One" and 0x45600
// "Second film", and the folder of movie 0x12300; answers that folder.
inline std::string movie_database_make(const std::string& root) {
  mkdir((root + "/movies").c_str(), 0775);
  mkdir((root + "/var").c_str(), 0775);
  mkdir((root + "/var/admin").c_str(), 0775);
  // As the movie list writer writes it: serial, movies, the highest id.
  std::ofstream list(root + "/var/admin/dfmv", std::ios::binary);
  list << "0x7 /* Serial number */\n/* Computer generated - do not change */\n"
          "0x12300 0x19 0x10000 Cartoon One\nP:digest\nX:0x2D0 0x240\n"
          "0x45600 0x18 0x10000 Second film\n"
          "/* Max. movie id : */\n0x45600\n";
  std::string movie = root + "/movies/" + movie_folder(0x12300);
  mkdir(movie.c_str(), 0775);
  return movie;
}

// Writes the contents cache of a movie folder.
inline void contents_cache_write(const std::string& movie, const std::string& bytes) {
  std::ofstream cache(movie + "/aaaaaaaa.aa", std::ios::binary);
  cache << bytes;
}

}  // namespace movie_fixture

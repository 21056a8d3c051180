// Movies with every kind of content a movie settings file carries, and settings files written
// from them as the save request's completion writes the chosen file, for the tests of the writer
// and of "Load values".
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/data_file_requests.h"
#include "files/file_requests.h"
#include "image/gamma_record.h"
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "windows/level/movie_settings_file.h"

// An attribute record at the end of the movie's chain, written to its contents.
inline void movie_record_append(MovieRecord* m, uint8_t tag, uint8_t subtag, const std::string& data) {
  MemHandle* link = &m->attributes;
  while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
  AttributeRecord* r = attribute_add(link, uint32_t(data.size()));
  ASSERT_NE(r, nullptr);
  r->owner = '0';
  r->tag = tag;
  r->subtag = subtag;
  r->flags = 0x11;
  std::memcpy(attribute_data(r), data.data(), data.size());
  m->flags |= kMovieContentsChanged;
  movie_contents_write(m);
}

// The movie given format 1920 x 1080 at rate 6137 and shape 41943, finish values 7, 3, 9, 11 and
// 13, the lists "ann bob", "carl" and "dora", its own gamma with the first curve changed, and
// the records 'P' 101 "page" and '+' 1 "template".
inline void movie_fill(MovieRecord* m) {
  MovieSettings s{6137, 41943, 1920, 1080, {7, 0x3, 9, 11}, 13, 0};
  ASSERT_EQ(movie_rename(m, nullptr, nullptr, "ann bob", "carl", "dora", s), STATUS_OK);
  GammaRecord gamma;
  gamma_record_init(&gamma);
  gamma.flags = kGammaMovieOwn | kGammaSet1;
  gamma.curves[1][0] = 20;
  gamma.curves[1][9] = 99;
  ASSERT_EQ(movie_set_gamma(m, &gamma), STATUS_OK);
  movie_record_append(m, 'P', 101, "page");
  movie_record_append(m, '+', 1, "template");
}

// The movie's settings file written into the folder under the name.
inline void movie_settings_write(MovieRecord* m, const std::string& folder, const std::string& name) {
  uint32_t* block = nullptr;
  ASSERT_EQ(movie_settings_build(m, &block), STATUS_OK);
  EXPECT_TRUE(*block & kRawSettingsLocation) << "the settings-file location";
  FileRequest r;
  file_request_init(&r);
  std::snprintf(r.folder, sizeof r.folder, "%s", folder.c_str());
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  r.data = block;
  generic_save(&r, 0);
}

// A scene registered in a movie through the program's own calls (the x-sheets made, the entry
// registered the way the scene list's "New" registers one), for the tests that need a scene to
// open.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/movie_contents.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/scene_opening.h"

// A new scene of the movie with the named x-sheets (in that order), registered under a new
// entry with the given tag and creation stamp; answers the entry.
inline SceneEntry* scene_register_in(MovieRecord* movie, const char* name,
                                     const std::vector<std::string>& xsheets, uint32_t tag = 0,
                                     DateStamp created = {0, 0xFFFFFFFFu}) {
  SceneRecord* scene = nullptr;
  XsheetRecord* last = nullptr;
  for (const std::string& x : xsheets) {
    last = xsheet_new(scene, x.c_str(), last, 1);
    EXPECT_NE(last, nullptr);
    if (!last) return nullptr;
    scene = last->scene;
  }
  name_buffer_set(&scene->name, name);
  scene->movie = movie;
  scene->movie_number = movie->id;
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene = scene;
  entry.flags |= tag << 2;
  entry.scene_date = created;
  EXPECT_EQ(scene_entry_edit(&entry, movie, nullptr, 1, kEditRegister, nullptr), STATUS_OK);
  return scene_entry_find_by_name(movie, name);
}

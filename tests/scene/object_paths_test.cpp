// Object names and paths: building and resolving paths, creating objects at paths, the import
// lookup protocol, relative names, the path cursor and the display names of levels.
#include "scene/object_paths.h"

#include <cstring>
#include <string>

#include "scene/cell_texts.h"
#include "tests/scene/document_fixture.h"

namespace {

// Shortens the steps the tests repeat: build a path and take it as a string, find a slot by id,
// and make a context that stands in a given container.
class ObjectPaths : public DocumentTest {
 public:
  std::string built(PathContext* context, ObjectSlot* slot) {
    char buffer[kPathTextSize];
    EXPECT_EQ(object_path_build(context, slot, buffer), STATUS_OK);
    // The conversion to std::string copies the text before the local buffer goes away.
    return buffer;
  }
  ObjectSlot* slot(ObjectId id) { return object_slot_find(scene, id); }
  // Container 0 stands for the root: a null slot is then passed to path_context_enter.
  PathContext in(ObjectId container) {
    PathContext context = path_context_root(scene);
    path_context_enter(container ? slot(container) : nullptr, &context);
    return context;
  }
};

// The same object has different texts depending on where the context stands. From inside chars its
// own items are bare names, while objects elsewhere get a leading "/" and are written from the
// root.
TEST_F(ObjectPaths, BuildingPaths) {
  ObjectId chars = make("chars", 'D');
  ObjectId walk = make("chars/walk", 'P');
  ObjectId sky = make("sky", 'P');
  ASSERT_NE(walk, 0u);
  PathContext context = in(chars);
  EXPECT_EQ(built(&context, slot(walk)), "walk");
  EXPECT_EQ(built(&context, slot(sky)), "/sky");
  // The context's own container is the empty text, and the root, given as a null slot, is "/" from
  // inside chars but empty from the root itself.
  EXPECT_EQ(built(&context, slot(chars)), "");
  EXPECT_EQ(built(&context, nullptr), "/");
  PathContext root = in(0);
  EXPECT_EQ(built(&root, slot(walk)), "chars/walk");
  EXPECT_EQ(built(&root, nullptr), "");
  EXPECT_EQ(object_container(slot(walk), scene), slot(chars));
  EXPECT_EQ(object_container(slot(chars), scene), nullptr);
}

// Both names can be stored, but the joined path has 300 + 1 + 250 = 551 characters and does not
// fit the buffer. The answer is then STATUS_NONE with an empty text, not a cut path.
TEST_F(ObjectPaths, ANameTooLongForTheBufferIsRefused) {
  std::string dir(300, 'd');
  std::string item(250, 'i');
  make(dir.c_str(), 'D');
  ObjectId id = make((dir + "/" + item).c_str(), 'P');
  ASSERT_NE(id, 0u);
  PathContext root = in(0);
  char buffer[kPathTextSize];
  EXPECT_EQ(object_path_build(&root, slot(id), buffer), STATUS_NONE);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ObjectPaths, ResolvingPathsWithModifiers) {
  ObjectId chars = make("chars", 'D');
  make("chars/sub", 'D');
  ObjectId walk = make("chars/walk", 'P');
  ObjectId deep = make("chars/sub/run", 'P');
  PathContext root = in(0);
  uint32_t code = 0;
  EXPECT_EQ(object_path_resolve(&root, "chars/walk", nullptr, &code), slot(walk));
  EXPECT_EQ(code, walk);
  EXPECT_EQ(object_path_resolve(&root, "chars/walk/+BR", nullptr, &code), slot(walk));
  // The modifier letters go into the low 12 bits, which are zero in an object id. B is 0x100, as
  // the "+B" case below shows, so R adds 0x800.
  EXPECT_EQ(code, walk | 0x900);
  EXPECT_EQ(object_path_resolve(&root, "/chars/sub/run", nullptr, &code), slot(deep));
  // A trailing slash names the container itself.
  EXPECT_EQ(object_path_resolve(&root, "chars/", nullptr, &code), slot(chars));
  EXPECT_EQ(object_path_resolve(&root, "chars/nothing", nullptr, &code), nullptr);
  EXPECT_EQ(object_path_resolve(&root, "nothing/walk", nullptr, &code), nullptr);
  // 600 characters exceed the path buffer, and such a path is answered as not found.
  EXPECT_EQ(object_path_resolve(&root, std::string(600, 'x').c_str(), nullptr, &code), nullptr);
  PathContext context = in(chars);
  EXPECT_EQ(object_path_resolve(&context, "walk", nullptr, &code), slot(walk));
  EXPECT_EQ(context.found, &slot(walk)->node) << "the context remembers what it found";
  uint8_t marks = 0;
  EXPECT_EQ(object_path_parse(&context, "walk/+B 178", nullptr, &code, &marks), slot(walk));
  // The digits after the modifiers select marks, digit n setting bit n - 1: "178" sets bits 0, 6
  // and 7.
  EXPECT_EQ(marks, 0x01 | 0x40 | 0x80);
  EXPECT_EQ(code, walk | 0x100);
  EXPECT_EQ(object_path_parse(&context, "walk", nullptr, &code, &marks), slot(walk));
  // A path without digits selects all eight marks.
  EXPECT_EQ(marks, 0xFF);
  // The prefix length includes the last slash: "chars/sub/" has 10 characters and "/chars/" has 7.
  // The name after it is not looked at, so digits in "walk12" make no difference.
  EXPECT_EQ(path_container_prefix(&root, "chars/sub/run"), 10u);
  EXPECT_EQ(path_container_prefix(&root, "/chars/walk"), 7u);
  EXPECT_EQ(path_container_prefix(&root, "walk12"), 0u);
}

TEST_F(ObjectPaths, CreatingAtPaths) {
  PathContext root = in(0);
  // An empty object name is refused, with or without a container before it, and a missing
  // container is not created on the way.
  for (const char* refused : {"", "/", "abc/", "nothing/x"}) {
    EXPECT_EQ(object_create_at_path(refused, &root, 'P', 0), nullptr) << refused;
  }
  ObjectId chars = make("chars", 'D');
  EXPECT_EQ(object_create_at_path("chars", &root, 'P', 0), nullptr) << "a container is not reused";
  ObjectId walk = make("chars/walk", 'S');
  // The head record is remembered because reuse must keep the same record; other code may hold its
  // address through the slot.
  AttributeRecord* head = object_head(slot(walk));
  // An attribute after the head goes when the object is reused; the kind letter changes.
  MemHandle extra = 0;
  attribute_add(&extra, 4);
  head->next = extra;
  EXPECT_EQ(object_create_at_path("chars/walk", &root, 'D', 0), nullptr);
  AttributeRecord* again = object_create_at_path("/chars/walk", &root, 'P', 0);
  ASSERT_EQ(again, head);
  EXPECT_EQ(again->tag, 'P');
  // The first reuse drops an attribute and turns 'S' into 'P', which leaves subtag 2. The next one
  // finds a bare 'P' object and leaves 1.
  EXPECT_EQ(again->subtag, 2);
  EXPECT_EQ(again->next, 0u);
  EXPECT_EQ(scene->undo.marked_key, walk);
  EXPECT_EQ(object_create_at_path("chars/walk", &root, 'P', 0)->subtag, 1);
  // An id asked for is given when free.
  AttributeRecord* kept = object_create_at_path("kept", &root, 'P', 0x80305000u);
  ASSERT_NE(kept, nullptr);
  // In a head record the size field holds the object's id, not a length.
  EXPECT_EQ(kept->size, 0x80305000u);
  PathContext context = in(chars);
  EXPECT_NE(object_create_at_path("run", &context, 'P', 0), nullptr);
  EXPECT_NE(path_context_find(&context, "run"), nullptr);
}

// The lookup answers with a code or an object id, and path_context_object then takes that answer
// to create or fetch the object. In numbered mode "walk" and "walk_1" are taken, so the name
// buffer is rewritten to "walk_2".
TEST_F(ObjectPaths, ImportLookupProtocol) {
  make("walk", 'P');
  make("walk_1", 'P');
  ObjectId sound = make("tone", 'S');
  PathContext root = in(0);
  char name[16] = "walk";
  root.mode = kImportNumbered;
  EXPECT_EQ(path_context_lookup(&root, name, sizeof name, 'P'), 1u);
  EXPECT_STREQ(name, "walk_2");
  AttributeRecord* head = nullptr;
  EXPECT_EQ(path_context_object(&root, 1, name, &head, 'P'), 1u);
  ASSERT_NE(head, nullptr);
  EXPECT_NE(path_context_find(&root, "walk_2"), nullptr);
  // Without room for "_1" the mode decides.
  char tight[7] = "walk";
  EXPECT_EQ(path_context_lookup(&root, tight, sizeof tight, 'P'), 0u);
  struct Case {
    uint32_t mode;
    const char* name;
    uint8_t kind;
    uint32_t answer;  // 0xFFFFFFFF: the object's id
  };
  // The object "tone" is a sound. kImportUse gives its id although a picture is asked for, while
  // reuse and replace answer 0 when the kinds differ. A free name is answered with 2 whatever
  // would be done on a clash.
  const Case cases[] = {
      {kImportSkip, "tone", 'S', 0},       {kImportUse, "tone", 'P', 0xFFFFFFFFu},
      {kImportReuse, "tone", 'S', 0xFFFFFFFFu}, {kImportReuse, "tone", 'P', 0},
      {kImportReplace, "tone", 'P', 0},    {kImportReplace, "tone", 'S', 3},
      {kImportSkip, "fresh", 'P', 2},
  };
  for (const Case& c : cases) {
    root.mode = c.mode;
    char buffer[16];
    // The lookup may rewrite the name in place, so it gets a writable copy.
    std::strcpy(buffer, c.name);
    uint32_t expected = c.answer == 0xFFFFFFFFu ? sound : c.answer;
    EXPECT_EQ(path_context_lookup(&root, buffer, sizeof buffer, c.kind), expected)
        << c.mode << " " << c.name;
  }
  // Reuse of an object with attributes empties it and answers 3; the object then gives its head.
  MemHandle extra = 0;
  attribute_add(&extra, 4);
  object_head(slot(sound))->next = extra;
  root.mode = kImportReuse;
  char buffer[16] = "tone";
  // The same mode gave the plain id in the table above, when the object had no attributes to
  // empty.
  EXPECT_EQ(path_context_lookup(&root, buffer, sizeof buffer, 'S'), 3u);
  EXPECT_EQ(object_head(slot(sound))->next, 0u);
  EXPECT_EQ(path_context_object(&root, 3, buffer, &head, 'S'), sound);
  EXPECT_EQ(head, object_head(slot(sound)));
  // Answer 0 means the import goes without an object, and the head pointer is cleared as well.
  EXPECT_EQ(path_context_object(&root, 0, buffer, &head, 'S'), 0u);
  EXPECT_EQ(head, nullptr);
}

// The base is split into a stem, a trailing number and an extension, and the parts of the text
// replace or adjust them. "=" keeps the stem and "+2" counts on from the base's number, so walk10
// becomes walk12. A container in the base is dropped.
TEST_F(ObjectPaths, RelativeNames) {
  struct Case {
    const char* base;
    const char* text;
    int32_t counter;  // -2: none given
    const char* result;
  };
  // A range is indexed by the counter and starts over at its end: "+1..+3" has three steps, so
  // counter 4 picks index 1, which is +2, giving walk12. "...12" starts at the base's own 10, so
  // counter 1 gives 11.
  const Case cases[] = {
      {"walk10", "//=//+2", -2, "walk12"},
      {"walk10", "//run", -2, "run10"},
      {"walk10", "//=//+1..+3", 4, "walk12"},
      {"walk10", "//=//-3", -2, "walk7"},
      {"walk1", "//=//+03", -2, "walk4"},  // "03": one digit after the first
      {"walk1", "//=//+003", -2, "walk04"},
      {"walk09", "//=//+1", -2, "walk10"},
      {"walk10", "//=//1..3", 5, "walk3"},
      {"walk10", "//=//...12", 1, "walk11"},
      {"walk10", "//=//+0//.png", -2, "walk10.png"},
      {"walk10.tga", "//=//+1//.png", -2, "walk11.png"},
      {"walk10", "//=//+1/x", -2, "walk11x"},
      {"chars/walk10", "//=", -2, "walk10"},
      {"walk10", "plain", -2, "plain"},
      {"walk10", "//run.=", -2, "run=10"},
      {"walk10", "//.==", -2, ".walk10"},  // "==" keeps a "." before the whole name apart from ".="
      {"walk10", "//==", -2, "walk10"},
  };
  for (const Case& c : cases) {
    char out[kPathTextSize];
    // The function writes to the counter it is given, so the table's value is passed as a copy.
    int32_t counter = c.counter;
    path_resolve_relative(c.base, c.text, out, c.counter == -2 ? nullptr : &counter);
    EXPECT_STREQ(out, c.result) << c.base << " " << c.text;
  }
  int32_t counter = 7;
  char out[kPathTextSize];
  path_resolve_relative("walk10", "//=//+1", out, &counter);
  EXPECT_EQ(counter, -1) << "a counter not used by a range is set to -1";
  // A long text never writes past the 500-byte buffer.
  std::string long_text = "//" + std::string(800, 'x');
  path_resolve_relative("walk10", long_text.c_str(), out, nullptr);
  EXPECT_EQ(std::strlen(out), kPathTextSize - 1);
}

// Making a name relative must lose nothing: resolving the result against the same base has to give
// the path back. For walk09 against walk10 the step is written -001, because a bare -1 would not
// carry the two-digit width.
TEST_F(ObjectPaths, MakingRelativeNamesRoundTrips) {
  struct Case {
    const char* path;
    const char* base;
    const char* relative;  // null: not checked, only the round trip
  };
  const Case cases[] = {
      {"walk12", "walk10", "//=//+2"},
      {"walk10", "walk10", "//="},
      {"walk09", "walk10", "//=//-001"},
      {"run12", "walk10", "//run//+2"},
      {"walk12.png", "walk10.tga", nullptr},
      {"walk10.png", "walk10", nullptr},
      {"dir/walk7", "walk10", nullptr},
  };
  for (const Case& c : cases) {
    char path[kPathTextSize];
    std::strcpy(path, c.path);
    // The path is rewritten in place, so c.path stays as the reference for the way back.
    path_make_relative(path, c.base, nullptr);
    if (c.relative) EXPECT_STREQ(path, c.relative) << c.path;
    char back[kPathTextSize];
    path_resolve_relative(c.base, path, back, nullptr);
    EXPECT_STREQ(back, c.path) << "via " << path;
  }
  char empty[kPathTextSize] = "";
  path_make_relative(empty, "walk10", nullptr);
  // An empty path becomes "//=", which on its own resolves to the base's name. A text that is
  // already relative is left alone.
  EXPECT_STREQ(empty, "//=");
  char kept[kPathTextSize] = "//x";
  path_make_relative(kept, "walk10", nullptr);
  EXPECT_STREQ(kept, "//x");
}

TEST_F(ObjectPaths, SmallTextHelpers) {
  char text[32] = "a/b/";
  path_cut_last_name(text);
  EXPECT_STREQ(text, "a/");
  std::strcpy(text, "a/bc");
  path_cut_last_name(text);
  EXPECT_STREQ(text, "a/");
  std::strcpy(text, "name \t ");
  // STATUS_NONE reports that blanks were removed, STATUS_OK that there was nothing to do.
  EXPECT_EQ(text_trim_trailing_blanks(text), STATUS_NONE);
  EXPECT_STREQ(text, "name");
  EXPECT_EQ(text_trim_trailing_blanks(text), STATUS_OK);
  EXPECT_EQ(path_number_start("walk12", 0), 4u);
  // The extension is passed over first, and the number "1.2" may contain a dot. Without a number
  // the answer is the text's length, as for "walk".
  EXPECT_EQ(path_number_start("walk1.2.tga", 0), 4u);
  EXPECT_EQ(path_number_start("walk", 0), 4u);
  EXPECT_EQ(path_number_start("a1b22c", 3), 1u);
}

TEST_F(ObjectPaths, PathCursorFollowsTheScene) {
  make("chars", 'D');
  ObjectId a = make("chars/a", 'P');
  ObjectId b = make("chars/b", 'P');
  char path[kPathTextSize] = "/CHARS/";
  // The cursor works on the caller's buffer, so an update corrects the spelling in path itself,
  // here from /CHARS/ to /chars/.
  PathCursor cursor{path, scene, nullptr, 0, 0, 0, 0};
  // STATUS_NONE means that the list or the current object changed, STATUS_OK that nothing did.
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_NONE);
  EXPECT_STREQ(path, "/chars/");
  EXPECT_EQ(cursor.current, a);
  cursor.index = 1;
  cursor.current = b;
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_OK);
  std::strcpy(path, "/Chars/");
  EXPECT_EQ(path_cursor_update(&cursor), 10) << "only the letters of the path changed";
  EXPECT_STREQ(path, "/chars/");
  // The current object goes: the one at its index (or the last) becomes current.
  ObjectSlot* gone = object_slot_find(scene, b);
  // The head handle is taken before the removal, because the slot no longer belongs to the object
  // afterwards and the chain is freed separately.
  MemHandle head = gone->head;
  object_remove_id(b, scene);
  chain_free_at(head);
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_NONE);
  EXPECT_EQ(cursor.current, a);
  EXPECT_EQ(cursor.index, 0u);
  std::strcpy(path, "/missing/");
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_NONE);
  // A path that no longer exists falls back to the root.
  EXPECT_STREQ(path, "/");
  cursor.scene = nullptr;
  // Losing the scene is reported once as a change; the next update finds the same state.
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_NONE);
  EXPECT_EQ(path_cursor_update(&cursor), STATUS_OK);
}

TEST_F(ObjectPaths, LevelDisplayNamesAndLookup) {
  ColumnEntry* first = level(0);
  ColumnEntry* second = level(1);
  name_buffer_set(&first->name, "A/B");
  char shown[32];
  EXPECT_EQ(level_display_name(first, shown, sizeof shown), STATUS_OK);
  // A "/" in a level's name is shown as "?", since paths use the slash as separator. The lookup
  // therefore takes the shown form, and length 3 covers "A?B" without the slash.
  EXPECT_STREQ(shown, "A?B");
  uint32_t length = 0;
  EXPECT_EQ(xsheet_level_by_path(xsheet, "A?B/walk", &length), first);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(xsheet_level_by_path(xsheet, "C", &length), level(2)) << "by content name";
  EXPECT_EQ(xsheet_level_by_path(xsheet, "Z", &length), nullptr);
  // An own name shared with another level gives way to the content name.
  name_buffer_set(&second->name, "A/B");
  EXPECT_EQ(level_display_name(first, shown, sizeof shown), STATUS_OK);
  EXPECT_STREQ(shown, "A");
  // A chosen name that another level also has answers 1004.
  name_buffer_set(&first->name, nullptr);
  name_buffer_set(&second->name, "A");
  // The status reports the clash, but the text is still written.
  EXPECT_EQ(level_display_name(first, shown, sizeof shown), STATUS_DAMAGED);
  EXPECT_STREQ(shown, "A");
  // Without an own name the content name is shown.
  name_buffer_set(&second->name, nullptr);
  EXPECT_EQ(level_display_name(second, shown, sizeof shown), STATUS_OK);
  EXPECT_STREQ(shown, "B");
}

}  // namespace

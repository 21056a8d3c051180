// shader_compile: the Shader menu list of the shader folder with its users, compiling a menu
// entry's script into the picture window's program, and the answers for missing entries.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "foundation/data_tree.h"
#include "tests/support/fresh_process.h"
#include "tests/vector/run_fixture.h"

namespace {

// Lists, compiles and releases shader scripts from a temporary folder that is made the data root.
// The menu list is shared between window states and counted by users, and entries are picked by
// their index in it. Each test body runs in a fresh process, which keeps the shared list and the
// data root from reaching other tests, and returns its problems as text.
std::string shader_folder_with(const std::vector<std::pair<std::string, std::string>>& files) {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
  char pattern[] = "/tmp/tamlo-shaders-XXXXXX";
  const std::string root = mkdtemp(pattern);
  mkdir((root + "/var").c_str(), 0775);
  mkdir((root + "/var/shaders").c_str(), 0775);
  // The listings expected below hold no trace of this subfolder, so directories must be skipped.
  mkdir((root + "/var/shaders/sub").c_str(), 0775);
  for (const auto& [name, text] : files) std::ofstream(root + "/var/shaders/" + name) << text;
  data_root_set(root.c_str(), 1);
  return root;
}

std::vector<std::string> menu(const char* const* items) {
  std::vector<std::string> out;
  for (; items && *items; ++items) out.push_back(*items);
  return out;
}

TEST_F(RunTest, MenuListsScriptsAndCountsUsers) {
  run_in_fresh_process([this] {
    Problems p;
    // The backup names are left out whatever their case, the .tkd ending is cut from the shown
    // name while .txt stays, and the entries come out sorted.
    shader_folder_with({{"b.txt", "MAPLEVEL 1;"}, {"a.txt~", ""}, {"x.bak", ""},
                        {"c.tkd", "FOO;"}, {"B.BAk", ""}, {"a.txt", "PARSEMAP;"}});
    PictureWindowState second{};
    p.expect(shader_compile(&window, state, kShaderList) == STATUS_OK, "list");
    p.expect(menu(state->shader_menu) == std::vector<std::string>{"Shader", "a.txt", "b.txt", "c"},
             "entries");
    // The list counts one user for itself and one for each state that holds it: 2, then 3, back to
    // 1 after both unlist, and 0 once dropped.
    p.expect(shader_menu_list()->users == 2, "users after the first listing");
    p.expect(shader_compile(&window, &second, kShaderList) == STATUS_OK, "second list");
    p.expect(second.shader_menu == state->shader_menu, "shared list");
    p.expect(shader_menu_list()->users == 3, "users after the second listing");

    // The title stands at index 0, so entry 2 is b.txt.
    p.expect(shader_compile(&window, state, 2) == STATUS_OK, "compile b.txt");
    p.expect(state->shader_program != nullptr, "program kept");
    p.expect(std::string(state->shader_program->path).find("var/shaders/b.txt") != std::string::npos,
             "path");
    // FOO is no command. The program left from b.txt must be gone too, not just the new one
    // refused.
    p.expect(shader_compile(&window, state, 3) == STATUS_DAMAGED, "compile c.tkd");
    p.expect(state->shader_program == nullptr, "no program after an error");
    p.expect(shader_compile(&window, state, 4) == STATUS_FAILED, "entry beyond the list");
    p.expect(shader_compile(nullptr, state, 1) == STATUS_DENIED, "no level window");

    p.expect(shader_compile(&window, state, kShaderUnlist) == STATUS_OK, "unlist");
    p.expect(shader_compile(&window, &second, kShaderUnlist) == STATUS_OK, "unlist second");
    p.expect(shader_menu_list()->users == 1, "users after unlisting both");
    p.expect(shader_compile(&window, state, kShaderDropUnused) == STATUS_OK, "drop");
    p.expect(shader_menu_list()->users == 0 && shader_menu_list()->items == nullptr, "freed");
    return p.text;
  });
}

TEST_F(RunTest, DropUnusedKeepsAListInUse) {
  run_in_fresh_process([this] {
    Problems p;
    shader_folder_with({{"one", "PARSEMAP;"}});
    shader_compile(&window, state, kShaderList);
    // The state still holds the list, so its count of 2 keeps it; kShaderDrop below frees it in
    // spite of that count.
    shader_compile(&window, state, kShaderDropUnused);
    p.expect(shader_menu_list()->users == 2 && shader_menu_list()->count == 1, "kept");
    shader_compile(&window, state, kShaderDrop);
    p.expect(shader_menu_list()->users == 0, "dropped");
    return p.text;
  });
}

TEST_F(RunTest, EmptyFolderGivesANullList) {
  run_in_fresh_process([this] {
    Problems p;
    shader_folder_with({});
    // A pointer that is not null goes in first, so the null found afterwards must have been
    // written by the listing.
    state->shader_menu = reinterpret_cast<const char* const*>(state);
    p.expect(shader_compile(&window, state, kShaderList) == STATUS_OK, "list");
    p.expect(state->shader_menu == nullptr, "null list");
    // An empty listing is counted like a full one.
    p.expect(shader_menu_list()->users == 2, "users 2");
    p.expect(shader_compile(&window, state, 1) == STATUS_FAILED, "no entry");
    return p.text;
  });
}

}  // namespace

// The program's start-up from a fresh data root, as the test program ran it: the first run's
// questions, the restart and the preferences in their first-run form look up no text that the
// tables lack.
#include "tests/support/program_fixture.h"

#include <sstream>
#include <string>

namespace {

class StartUp : public ProgramFixture {};

TEST_F(StartUp, LooksUpNoMissingText) {
  std::istringstream in(start_up_log());
  for (std::string line; std::getline(in, line);)
    EXPECT_EQ(line.find("missing text "), std::string::npos) << line;
}

}  // namespace

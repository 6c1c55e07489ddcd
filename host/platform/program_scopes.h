#pragma once
// The programs the interface may start through the shell plug-in, by bare name
// (looked up on PATH), in the order the capability lists them. Each system
// names its own: Windows runs most tools through "cmd /c"; Linux starts each
// tool directly from its argument list.
#include <string>
#include <vector>

namespace nodara::host {

struct ProgramScopes {
  std::vector<std::string> execute;  // run to completion, output collected
  std::vector<std::string> spawn;    // started, output streamed
};

ProgramScopes program_scopes();

}  // namespace nodara::host

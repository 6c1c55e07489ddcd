/*
 * Lists the Windows programs the shell plug-in may run: 22 in execute and 13 in spawn, each spawn
 * entry also in execute.
 */
#include "platform/program_scopes.h"

namespace nodara::host {

ProgramScopes program_scopes() {
  return {
      {"dotnet", "npm", "pnpm", "yarn", "winget", "git", "docker", "go", "antigravity2", "antigravity",
       "antigravity-ide", "agy", "code", "cursor", "webstorm", "idea", "zed", "cmd", "scp", "ssh", "shutdown", "wsl"},
      {"dotnet", "npm", "pnpm", "yarn", "winget", "git", "docker", "go", "cmd", "scp", "ssh", "shutdown", "wsl"},
  };
}

}  // namespace nodara::host

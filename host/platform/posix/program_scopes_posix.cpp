#include "platform/program_scopes.h"

namespace nodara::host {

// The runner, task runner, tunnels and sweeper start these directly (never a
// shell string built from data). "sh" runs one line of a project's own start
// command through "sh -c" — running the user's command is the job; "bash" runs
// .sh scripts and "pwsh" .ps1 scripts when it is installed; the sweeper's
// "upgrade all" runs PackageKit's "pkcon", which asks for permission through polkit.
ProgramScopes program_scopes() {
  return {
      {"dotnet", "npm", "npx", "ng", "pnpm", "yarn", "git", "docker", "go", "node", "antigravity2", "antigravity",
       "antigravity-ide", "agy", "code", "cursor", "webstorm", "idea", "zed", "bash", "sh", "pwsh", "scp", "ssh",
       "ssh-keygen", "shutdown"},
      {"dotnet", "npm", "npx", "ng", "pnpm", "yarn", "git", "docker", "go", "node", "bash", "sh", "pwsh", "scp", "ssh",
       "ssh-keygen", "shutdown", "pkcon"},
  };
}

}  // namespace nodara::host

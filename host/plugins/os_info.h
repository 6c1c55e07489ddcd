#pragma once
// OS-information plug-in: facts injected into the page before its scripts run.
// It has no operations of its own.
#include "plugins/plugin.h"

namespace nodara::host {

// {type, platform, family, version, arch, exe_extension, eol, home_dir}
Json os_facts();

}  // namespace nodara::host

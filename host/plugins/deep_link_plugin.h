#pragma once
// Deep-link plug-in: the nodara: URLs the process started with, the current
// deep link after a second launch, and the scheme's registration with the desktop.
#include "plugins/plugin.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace nodara::host {

bool is_deep_link(std::string_view arg);

class DeepLinkPlugin final : public Plugin {
 public:
  DeepLinkPlugin(const std::vector<std::string>& start_argv, EmitEvent emit);
  std::string_view name() const override { return "deep-link"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;

  // A second launch's argument list: exactly one nodara: URL after the program path
  // becomes the current deep link and fires "deep-link://new-url".
  void handle_second_launch(const std::vector<std::string>& argv);

 private:
  EmitEvent emit_;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

// Writes a .desktop entry handling x-scheme-handler/nodara for this executable
// into $XDG_DATA_HOME/applications (skipped when NODARA_SKIP_SCHEME_REGISTRATION
// is set or the folder is unwritable). Returns whether an entry was (re)written.
bool register_deep_link_scheme(const std::filesystem::path& executable, const std::string& identifier);

}  // namespace nodara::host

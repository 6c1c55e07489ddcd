#pragma once
// Dialog plug-in: native message box and open-file/folder dialog.
#include "platform/desktop_platform.h"
#include "plugins/plugin.h"

namespace nodara::host {

class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(DesktopPlatform& platform) : platform_(platform) {}
  std::string_view name() const override { return "dialog"; }
  void call(const std::string& operation, const Json& args, Reply reply) override;

 private:
  DesktopPlatform& platform_;
};

}  // namespace nodara::host

// The one list of endpoint groups. A new group adds its factory here.
#include "group.hpp"

#include "auth/auth_group.hpp"
#include "events/events_group.hpp"
#include "github/github_group.hpp"
#include "profile/profile_group.hpp"
#include "releases/releases_group.hpp"
#include "secrets/secrets_group.hpp"
#include "site/site_group.hpp"
#include "workspaces/workspaces_group.hpp"

namespace nodara::svc {

const std::vector<GroupEntry>& endpointGroups() {
  static const std::vector<GroupEntry> list = {
      {"site", makeSiteGroup},
      {"releases", makeReleasesGroup},
      {"auth", makeAuthGroup},
      {"profile", makeProfileGroup},
      {"events", makeEventsGroup},
      {"github", makeGithubGroup},
      {"workspaces", makeWorkspacesGroup},
      {"secrets", makeSecretsGroup},
  };
  return list;
}

}  // namespace nodara::svc

#include "app/api_override.h"
#include "app/capability.h"

#include <gtest/gtest.h>

namespace nodara::host {
namespace {

TEST(ApiOverride, AcceptsOnlyLoopbackOrigins) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"HTTPS://LocalHost", "https://localhost"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"https://api.nodara.dev", nullptr},
      {"http://127.0.0.2:8080", nullptr},
      {"http://localhost.evil.com", nullptr},
      {"http://127.0.0.1@evil.com", nullptr},
      {"http://user@127.0.0.1:8080", nullptr},
      {"http://127.0.0.1:8080/api", nullptr},
      {"http://127.0.0.1:8080?x=1", nullptr},
      {"http://127.0.0.1:8080#x", nullptr},
      {"http://127.0.0.1:0", nullptr},
      {"http://127.0.0.1:65536", nullptr},
      {"ftp://127.0.0.1", nullptr},
      {"127.0.0.1:8080", nullptr},
      {"", nullptr},
  };
  for (const auto& [url, origin] : cases) {
    auto got = loopback_api_origin(url);
    if (origin) {
      ASSERT_TRUE(got) << url;
      EXPECT_EQ(*got, origin) << url;
    } else {
      EXPECT_FALSE(got) << url << " -> " << got.value_or("");
    }
  }
}

TEST(ApiOverride, DiscoveryUrlsMayHaveAPathButStayOnThisMachine) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/.well-known/api-config.json", "http://127.0.0.1:8080/.well-known/api-config.json"},
      {"HTTP://LOCALHOST:9/Doc.json", "http://localhost:9/Doc.json"},
      {"https://[::1]", "https://[::1]/"},
      {"http://127.0.0.1:8080/x?y=1", nullptr},
      {"http://127.0.0.1:8080/x#y", nullptr},
      {"http://127.0.0.1:8080\\@evil.com/", nullptr},
      {"http://user@127.0.0.1/doc.json", nullptr},
      {"http://127.0.0.1.evil.com/doc.json", nullptr},
      {"http://127.0.0.1:65536/doc.json", nullptr},
      {"https://nodara.dev/.well-known/api-config.json", nullptr},
  };
  for (const auto& [url, expected] : cases) {
    auto got = loopback_url(url);
    if (expected) {
      ASSERT_TRUE(got) << url;
      EXPECT_EQ(*got, expected) << url;
    } else {
      EXPECT_FALSE(got) << url << " -> " << got.value_or("");
    }
  }
  EXPECT_EQ(origin_of("http://127.0.0.1:8080/.well-known/api-config.json"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("https://[::1]/"), "https://[::1]");
}

TEST(ApiOverride, FlagWinsOverTheEnvironmentAndBadValuesStopTheStart) {
  EXPECT_EQ(api_url_override({"nodara"}, nullptr), std::nullopt);
  EXPECT_EQ(api_url_override({"nodara"}, ""), std::nullopt);
  EXPECT_EQ(api_url_override({"nodara"}, "http://127.0.0.1:1234/"), "http://127.0.0.1:1234");
  EXPECT_EQ(api_url_override({"nodara", "--api-url", "http://localhost:1"}, "http://127.0.0.1:2"), "http://localhost:1");
  EXPECT_EQ(api_url_override({"nodara", "--api-url=http://[::1]:3"}, nullptr), "http://[::1]:3");
  EXPECT_THROW(api_url_override({"nodara", "--api-url"}, nullptr), std::invalid_argument);
  EXPECT_THROW(api_url_override({"nodara"}, "https://api.nodara.dev"), std::invalid_argument);
  try {
    api_url_override({"nodara", "--api-url", "http://evil.example"}, nullptr);
    FAIL() << "accepted a remote host";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("loopback"), std::string::npos) << error.what();
  }
  EXPECT_EQ(discovery_url_override({"nodara", "--discovery-url", "http://localhost:1/d.json"}, "http://127.0.0.1:2/"),
            "http://localhost:1/d.json");
  EXPECT_EQ(discovery_url_override({"nodara", "--api-url", "http://localhost:1"}, "http://127.0.0.1:2/d"),
            "http://127.0.0.1:2/d");
  EXPECT_THROW(discovery_url_override({"nodara", "--discovery-url"}, nullptr), std::invalid_argument);
  EXPECT_THROW(discovery_url_override({"nodara"}, "https://nodara.dev/.well-known/api-config.json"),
               std::invalid_argument);
}

TEST(ApiOverride, ItsOriginJoinsTheHttpScope) {
  const Scopes scopes = main_window_scopes({"http://127.0.0.1:8123"});
  EXPECT_TRUE(scopes.remote.allows("http://127.0.0.1:8123/api/health?_=1"));
  EXPECT_FALSE(scopes.remote.allows("http://127.0.0.1:8124/api/health"));
  EXPECT_THROW(main_window_scopes({"https://example.com"}), std::invalid_argument);
}

}  // namespace
}  // namespace nodara::host

#include "src/update/update_server.h"

namespace parvello {

namespace {

// A launch with its own data folder is a test tool's. Unless it names an
// update server it gets one that refuses at once (port 0 never accepts), so
// no suite reaches the maker's server or waits on the network.
constexpr std::string_view kTestToolEndpoint = "http://127.0.0.1:0";

}  // namespace

UpdateServer update_server(const host::LaunchContext& launch) {
  UpdateServer server;
  auto endpoint = launch.endpoints.find("update");
  std::string base;
  if (endpoint != launch.endpoints.end()) {
    base = endpoint->second;
  } else {
    base = launch.data_dir ? std::string(kTestToolEndpoint) : std::string(PARVELLO_UPDATE_ENDPOINT);
  }
  server.base_url = base + "/parvello";
  auto key = launch.endpoints.find("updateKey");
  server.key_text = key != launch.endpoints.end() ? key->second : std::string(PARVELLO_UPDATE_PUBLIC_KEY);
  return server;
}

}  // namespace parvello

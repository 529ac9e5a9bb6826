#include "src/update/update_server.h"

namespace parvello {

UpdateServer update_server(const host::LaunchContext& launch) {
  UpdateServer server;
  auto endpoint = launch.endpoints.find("update");
  server.base_url = (endpoint != launch.endpoints.end() ? endpoint->second : std::string(PARVELLO_UPDATE_ENDPOINT)) +
                    "/parvello";
  auto key = launch.endpoints.find("updateKey");
  server.key_text = key != launch.endpoints.end() ? key->second : std::string(PARVELLO_UPDATE_PUBLIC_KEY);
  return server;
}

}  // namespace parvello

/*
 * Starts the headless driver with a callback that builds the application from a launch context.
 */
#include "platform/host/headless/headless_driver.h"
#include "src/lib/run.h"

int main(int argc, char** argv) {
  return parvello::host::headless::headless_main(
      argc, argv, [](const parvello::host::LaunchContext& launch) { return parvello::make_app_builder(launch); });
}

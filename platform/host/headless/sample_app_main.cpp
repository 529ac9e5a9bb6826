/*
 * Starts the headless driver with sample_app as the application to build.
 */
#include "platform/host/headless/headless_driver.h"
#include "platform/host/headless/sample_app.h"

int main(int argc, char** argv) {
  return parvello::host::headless::headless_main(argc, argv, parvello::host::headless::sample::sample_app);
}

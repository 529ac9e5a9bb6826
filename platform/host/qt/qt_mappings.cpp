// The parts of the backend that need no Qt: engine switches, origins and the
// translation of Chromium's numbers into the ones callers know.
#include <cstdlib>
#include <utility>

#include "platform/host/qt/qt_backend.h"

namespace parvello::host::qt {

std::vector<std::string> engine_switches(bool is_root) {
  // The engine would otherwise fetch components, safe-browsing lists and
  // field trials from the network on its own.
  std::vector<std::string> s = {
      "--disable-background-networking", "--disable-component-update",
      "--disable-domain-reliability",    "--disable-client-side-phishing-detection",
      "--disable-sync",                  "--no-pings",
      "--disable-breakpad",              "--no-default-browser-check",
  };
  // Chromium's sandbox cannot start as root; a normal user keeps it.
  if (is_root) s.push_back("--no-sandbox");
  return s;
}

std::string origin_of(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return {};
  }
  if (url.compare(colon, 3, "://") != 0) return {};
  auto start = colon + 3;
  auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Credentials are never part of an origin.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return {};
  for (char& c : authority) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Default ports drop out, as the engine reports origins.
  auto strip = [&](std::string_view port) {
    if (authority.size() > port.size() && authority.ends_with(port)) authority.resize(authority.size() - port.size());
  };
  if (scheme == "http" || scheme == "ws") strip(":80");
  if (scheme == "https" || scheme == "wss") strip(":443");
  return scheme + "://" + authority;
}

int web_error_status_of(int chromium_net_error) {
  int e = chromium_net_error > 0 ? -chromium_net_error : chromium_net_error;
  static constexpr std::pair<int, int> table[] = {
      {-200, 1},  // certificate common name
      {-201, 2},  // certificate date
      {-202, 5},  {-207, 5}, {-208, 5}, {-213, 5},  // certificate invalid
      {-206, 4},   // revoked
      {-109, 6},   // address unreachable
      {-7, 7},     {-118, 7},  // timed out
      {-320, 8},   {-324, 8},  // invalid or empty response
      {-103, 9},   // aborted connection
      {-101, 10},  // reset
      {-106, 11},  // disconnected
      {-102, 12},  {-104, 12},  // cannot connect
      {-105, 13},  {-137, 13},  // name not resolved
      {-3, 14},    // cancelled
      {-310, 15},  // redirect loop
      {-110, 17},  // client certificate needed
      {-127, 18},  {-115, 18},  // proxy authentication
  };
  for (auto [net, status] : table) {
    if (net == e) return status;
  }
  return e == 0 ? 0 : 16;  // anything else is an unexpected error
}

int download_interrupt_reason_of(int chromium_reason) {
  static constexpr std::pair<int, int> table[] = {
      {1, 1},   {2, 2},   {3, 3},   {5, 4},   {6, 5},   {7, 6},   {10, 7},  {11, 8},
      {12, 9},  {13, 10}, {14, 11}, {20, 12}, {21, 13}, {22, 14}, {23, 15}, {24, 16},
      {30, 17}, {31, 18}, {33, 19}, {34, 20}, {35, 21}, {36, 22}, {37, 23}, {38, 24},
      {39, 25}, {40, 26}, {41, 27}, {50, 29},
  };
  for (auto [from, to] : table) {
    if (from == chromium_reason) return to;
  }
  return chromium_reason == 0 ? 0 : 1;
}

}  // namespace parvello::host::qt

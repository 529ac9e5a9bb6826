// The parts of the backend that need no Qt: engine switches, origins and the
// translation of Chromium's numbers into the host interface's enums.
#include <cstdlib>
#include <utility>

#include "platform/host/qt/qt_mappings.h"

namespace parvello::host::qt {

std::vector<std::string> engine_switches(bool is_root) {
  // The engine would otherwise fetch components, safe-browsing lists and
  // field trials from the network on its own.
  std::vector<std::string> s = {
      "--disable-background-networking", "--disable-component-update",
      "--disable-domain-reliability",    "--disable-client-side-phishing-detection",
      "--disable-sync",                  "--no-pings",
      "--disable-breakpad",              "--no-default-browser-check",
      // The engine's own log lines name the addresses they are about (a
      // certificate refused for a host, a request that failed), private
      // windows' pages' too: only the fatal ones, said as the engine ends,
      // reach the standard error.
      "--log-level=3",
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

std::string site_of(const std::string& url) {
  std::string origin = origin_of(url);
  auto start = origin.find("://");
  return start == std::string::npos ? std::string() : origin.substr(start + 3);
}

WebErrorStatus web_error_status_of(int chromium_net_error) {
  using S = WebErrorStatus;
  int e = chromium_net_error > 0 ? -chromium_net_error : chromium_net_error;
  // The errors whose status is not their class's.
  static constexpr std::pair<int, S> table[] = {
      {-3, S::OperationCanceled},  // aborted: stopped, or replaced by another navigation
      {-7, S::Timeout},
      {-21, S::Disconnected},  // the network changed under the load
      {-100, S::ConnectionReset},  // closed
      {-101, S::ConnectionReset},
      {-103, S::ConnectionReset},  // aborted by the peer or the network, not by the browser
      {-105, S::HostNameNotResolved},
      {-106, S::Disconnected},  // no network at all
      {-109, S::ServerUnreachable},  // address unreachable
      {-110, S::AuthenticationCredentialsRequired},  // client certificate needed
      {-115, S::ProxyAuthenticationRequired},
      {-117, S::ClientCertificateContainsErrors},
      {-118, S::Timeout},
      {-121, S::ServerUnreachable},  // unreachable through the SOCKS proxy
      {-127, S::ProxyAuthenticationRequired},
      {-136, S::CertificateIsInvalid},  // the proxy's certificate
      {-137, S::HostNameNotResolved},
      {-200, S::CertificateCommonNameIsIncorrect},
      {-201, S::CertificateExpired},
      {-206, S::CertificateRevoked},
      {-300, S::UnexpectedError},  // an address the engine cannot load is not the server's doing
      {-301, S::UnexpectedError},
      {-302, S::UnexpectedError},
      {-312, S::UnexpectedError},  // a port the engine never connects to
      {-303, S::RedirectFailed},
      {-310, S::RedirectFailed},  // redirect loop
      {-311, S::RedirectFailed},
      {-323, S::ProxyAuthenticationRequired},
      {-501, S::CertificateIsInvalid},  // a response refused for its certificate
  };
  for (auto [net, status] : table) {
    if (net == e) return status;
  }
  // Every other error takes its class's status, which Chromium's numbering
  // gives: -100 to -199 the connection, -200 to -299 the certificate, -300
  // to -399 the HTTP exchange, -800 to -899 the name's resolution.
  if (e <= -100 && e > -200) return S::CannotConnect;
  if (e <= -200 && e > -300) return S::CertificateIsInvalid;
  if (e <= -300 && e > -400) return S::InvalidServerResponse;
  if (e <= -800 && e > -900) return S::HostNameNotResolved;
  return e == 0 ? S::Unknown : S::UnexpectedError;
}

WebErrorStatus failed_load_status(bool http_status, int code, bool engine_error_page) {
  if (!http_status) return web_error_status_of(code);
  // An error status with the server's own page is that page; without one,
  // the engine would show its own page in its place.
  return engine_error_page ? WebErrorStatus::InvalidServerResponse : WebErrorStatus::Unknown;
}

DownloadInterruptReason download_interrupt_reason_of(int chromium_reason) {
  using R = DownloadInterruptReason;
  static constexpr std::pair<int, R> table[] = {
      {1, R::FileFailed},
      {2, R::FileAccessDenied},
      {3, R::FileNoSpace},
      {5, R::FileNameTooLong},
      {6, R::FileTooLarge},
      {7, R::FileMalicious},
      {10, R::FileTransientError},
      {11, R::FileBlockedByPolicy},
      {12, R::FileSecurityCheckFailed},
      {13, R::FileTooShort},
      {14, R::FileHashMismatch},
      {20, R::NetworkFailed},
      {21, R::NetworkTimeout},
      {22, R::NetworkDisconnected},
      {23, R::NetworkServerDown},
      {24, R::NetworkInvalidRequest},
      {30, R::ServerFailed},
      {31, R::ServerNoRange},
      {33, R::ServerBadContent},
      {34, R::ServerUnauthorized},
      {35, R::ServerCertificateProblem},
      {36, R::ServerForbidden},
      {37, R::ServerUnexpectedResponse},
      {38, R::ServerContentLengthMismatch},
      {39, R::ServerCrossOriginRedirect},
      {40, R::UserCanceled},
      {41, R::UserShutdown},
      {50, R::DownloadProcessCrashed},
  };
  for (auto [from, to] : table) {
    if (from == chromium_reason) return to;
  }
  return chromium_reason == 0 ? R::None : R::FileFailed;
}

}  // namespace parvello::host::qt

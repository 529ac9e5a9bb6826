// Reads one URL per line, hex-encoded (so any byte may appear in a URL), and
// writes one JSON object per line with the parse result in the shape of the
// web platform's URL object. Used by the differential test and benchmark
// against Node's URL.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/url/url.h"

namespace {

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out.append(buffer);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

void field(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(',');
  append_json_string(out, name);
  out.push_back(':');
  append_json_string(out, value);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string input;
  std::string out;
  while (std::getline(std::cin, line)) {
    input.clear();
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
      input.push_back(static_cast<char>(hex(line[i]) * 16 + hex(line[i + 1])));
    }
    out.clear();
    auto url = parvello::url::parse(input);
    if (!url) {
      out.append("{\"ok\":false,\"error\":");
      append_json_string(out, parvello::url::error_text(url.error()));
      out.append("}\n");
      std::cout << out;
      continue;
    }
    const std::string port = url->port() ? std::to_string(*url->port()) : std::string();
    out.append("{\"ok\":true");
    field(out, "href", url->href());
    field(out, "origin", url->origin());
    field(out, "protocol", std::string(url->scheme()) + ":");
    field(out, "username", url->username());
    field(out, "password", url->password());
    field(out, "host", port.empty() ? std::string(url->host()) : std::string(url->host()) + ":" + port);
    field(out, "hostname", url->host());
    field(out, "port", port);
    field(out, "pathname", url->path());
    const auto query = url->query().value_or("");
    field(out, "search", query.empty() ? std::string() : "?" + std::string(query));
    const auto fragment = url->fragment().value_or("");
    field(out, "hash", fragment.empty() ? std::string() : "#" + std::string(fragment));
    out.append("}\n");
    std::cout << out;
  }
  return 0;
}

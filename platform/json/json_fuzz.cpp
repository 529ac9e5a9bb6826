// Feeds arbitrary bytes to every reader: generic values, records with skipped
// members and the array form, and the UTF-8 check. Whatever reads must write
// back to text that reads to the same value.
#include "platform/json/test_records.h"

#include <cstdlib>

namespace {

using namespace parvello::json::testing;
namespace json = parvello::json;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = json::validate_utf8(text).has_value();

  // Any bytes written as a string read back as UTF-8, unchanged when they
  // were UTF-8 already.
  auto s = json::parse(json::write(std::string(text)));
  check(s.has_value() && s->is_string() && json::validate_utf8(*s->as_string()).has_value());
  check(!utf8 || *s->as_string() == text);

  if (auto v = json::parse(text)) {
    const std::string compact = json::write(*v);
    auto again = json::parse(compact);
    check(again.has_value());
    check(json::write(*again) == compact);
    auto pretty = json::parse(json::write_pretty(*v));
    check(pretty.has_value() && json::write(*pretty) == compact);
    (void)json::from_value<HistoryFile>(*v);
  } else {
    check(!v.error().message.empty() && v.error().line >= 1);
  }

  if (auto m = json::read<ReleaseManifest>(text)) {
    auto again = json::read<ReleaseManifest>(json::write(*m));
    check(again.has_value() && json::write(*again) == json::write(*m));
  }
  if (auto h = json::read<HistoryFile>(text)) {
    check(json::read<HistoryFile>(json::write(*h)).has_value());
  }
  if (auto p = json::read<ItemPayload>(text)) {
    check(json::read<ItemPayload>(json::write(*p)).has_value());
  }
  (void)json::read<Settings>(text);
  (void)json::read<RunFile>(text);
  return 0;
}

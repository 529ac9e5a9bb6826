/*
 * Percent-encodes and decodes byte strings, copying stretches that need no change in one append
 * and encoding each non-ASCII sequence as a unit.
 */
#include "platform/url/encode.h"

#include "platform/text/utf8.h"

namespace parvello::url::detail {

std::size_t percent_encode_until(std::string& out, std::string_view in, EncodeSet set, const ByteSet& stop) {
  std::size_t i = 0;
  std::size_t run = 0;  // start of the bytes that stay as they are
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (stop.has[c]) break;
    if (!in_set(c, set)) {
      ++i;
      continue;
    }
    // Flush the unchanged bytes before the escape, or they would land after it.
    out.append(in.data() + run, i - run);
    if (c < 0x80) {
      append_percent_byte(out, c);
      ++i;
    } else if (const text::Utf8Step step = text::decode_utf8_at(in, i); step.valid) {
      for (std::size_t k = 0; k < step.length; ++k) append_percent_byte(out, static_cast<unsigned char>(in[i + k]));
      i += step.length;
    } else {
      // The whole bad sequence gives one U+FFFD, so E2 82 before "A" becomes a single %EF%BF%BD.
      out.append("%EF%BF%BD");
      i += step.length;
    }
    run = i;
  }
  out.append(in.data() + run, i - run);
  return i;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the input; "%4" at the end stays as it is, and so does "%zz".
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace parvello::url::detail

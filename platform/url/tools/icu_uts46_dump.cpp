// Prints how the installed ICU maps each code point for IDNA (its "uts46"
// normalisation: mapping followed by NFC; disallowed code points become
// U+FFFD), one line "cp result" in hex for every code point that does not map
// to itself. node/idna_delta.mjs compares this with a newer mapping table.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdio>

int main() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* uts46 = icu::Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, status);
  if (U_FAILURE(status)) return 1;
  std::printf("unicode %s\n", U_UNICODE_VERSION);
  for (UChar32 cp = 0; cp <= 0x10ffff; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    const icu::UnicodeString in(cp);
    icu::UnicodeString out = uts46->normalize(in, status);
    if (U_FAILURE(status)) return 1;
    if (out == in) continue;
    std::printf("%X", static_cast<unsigned>(cp));
    for (int32_t i = 0; i < out.length();) {
      const UChar32 c = out.char32At(i);
      std::printf(" %X", static_cast<unsigned>(c));
      i += U16_LENGTH(c);
    }
    std::printf("\n");
  }
  return 0;
}

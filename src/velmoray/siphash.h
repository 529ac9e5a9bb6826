// SipHash with a chosen number of compression and finalisation rounds, fed
// incrementally. The verdict cache uses SipHash-1-3; the 2-4 form exists so
// the code can be checked against the published reference vectors.
#pragma once

#include <cstdint>
#include <string_view>

namespace parvello::velmoray {

// State carries over between writes, so the split of the input does not matter: writing "ab" and
// then "c" gives the same hash as "abc".
template <int CRounds, int DRounds>
class SipHasher {
 public:
  SipHasher(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  void write(std::string_view bytes) {
    for (unsigned char c : bytes) write_byte(c);
  }
  void write_byte(unsigned char c) {
    // The low three bits of the length choose the byte's place in the word, lowest first: with 10
    // bytes written, 10 & 7 is 2 and the shift is 16.
    tail_ |= static_cast<std::uint64_t>(c) << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
      absorb(tail_);
      tail_ = 0;
    }
  }
  void write_u64(std::uint64_t value) {
    // Goes byte by byte, low byte first, because earlier writes may have left a word partly
    // filled. The result does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i) write_byte(static_cast<unsigned char>(value >> (8 * i)));
  }

  std::uint64_t finish() const {
    // Works on a copy, so more bytes can be written after a hash has been taken.
    SipHasher copy = *this;
    // At most seven bytes wait in the tail, which leaves the top byte free for the length modulo
    // 256.
    const std::uint64_t last = copy.tail_ | (static_cast<std::uint64_t>(copy.length_ & 0xff) << 56);
    copy.absorb(last);
    copy.v2_ ^= 0xff;
    for (int i = 0; i < DRounds; ++i) copy.round();
    return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
  }

 private:
  // Requires b from 1 to 63; with 0 the right shift would be by 64, which is undefined.
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }
  void absorb(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < CRounds; ++i) round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

}  // namespace parvello::velmoray

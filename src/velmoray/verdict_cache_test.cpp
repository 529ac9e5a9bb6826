// The verdict cache and its hash.
#include "src/velmoray/verdict_cache.h"

#include <gtest/gtest.h>

#include <thread>

#include "src/velmoray/siphash.h"

namespace parvello::velmoray {
namespace {

// The key bytes 00 to 0f, read as two little-endian words: byte 00 is the lowest of kK0 and byte
// 08 the lowest of kK1.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

// Holds the bytes 0 to n-1, so a shorter message is a prefix of a longer one and n = 0 gives the
// empty message.
std::string bytes_upto(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// The reference vectors of the SipHash paper (key 00..0f, message 00..n-1):
// the rounds are shared, so they check the 1-3 form's arithmetic too.
TEST(SipHash, ReferenceVectors) {
  struct Case {
    int length;
    std::uint64_t expected;
  };
  // SipHash takes 8 bytes at a time. Length 0 reaches only the closing block, and length 15 is one
  // full word plus 7 bytes left over, the longest tail there can be.
  for (const Case c : {Case{0, 0x726fdb47dd0e0e31ULL}, Case{15, 0xa129ca6149be45e5ULL}}) {
    SipHasher24 hasher(kK0, kK1);
    hasher.write(bytes_upto(c.length));
    EXPECT_EQ(hasher.finish(), c.expected) << c.length;
  }
}

// The cuts at 5 and 25 fall inside 8-byte words, so the hasher has to carry a part-filled word
// from one call to the next. The last 12 bytes go in one at a time, through write_byte.
TEST(SipHash, PiecesHashAsTheWhole) {
  const std::string all = bytes_upto(37);
  SipHasher13 whole(kK0, kK1);
  whole.write(all);
  SipHasher13 pieces(kK0, kK1);
  pieces.write(std::string_view(all).substr(0, 5));
  pieces.write(std::string_view(all).substr(5, 20));
  for (char c : std::string_view(all).substr(25)) pieces.write_byte(static_cast<unsigned char>(c));
  EXPECT_EQ(whole.finish(), pieces.finish());
  // Same keys and same bytes under the other round counts must differ, or the two hashers would be
  // one and the same.
  SipHasher24 other(kK0, kK1);
  other.write(all);
  EXPECT_NE(whole.finish(), other.finish());
}

TEST(VerdictKeyHash, EachTextEndsWithItsSeparator) {
  const VerdictKey a{1, "https://a.example/ab", "c", "script", "GET"};
  const VerdictKey b{1, "https://a.example/a", "bc", "script", "GET"};
  const VerdictKey c{2, "https://a.example/ab", "c", "script", "GET"};
  EXPECT_NE(hash_verdict_key(a, 1, 2), hash_verdict_key(b, 1, 2));
  EXPECT_NE(hash_verdict_key(a, 1, 2), hash_verdict_key(c, 1, 2));
  EXPECT_NE(hash_verdict_key(a, 1, 2), hash_verdict_key(a, 3, 2));
  // A copy has its texts at other addresses, so equal hashes show that contents are hashed and not
  // pointers.
  EXPECT_EQ(hash_verdict_key(a, 1, 2), hash_verdict_key(VerdictKey(a), 1, 2));
}

// Each test gets its own engine, cache and counters, so the counts it expects start from zero. The
// context refers to the members above it and sees their changes, such as a new generation, without
// being rebuilt.
class VerdictTest : public ::testing::Test {
 protected:
  bool verdict(std::string_view url, std::string_view source = "https://page.example/",
               std::string_view type = "script", std::string_view method = "GET") {
    return request_verdict(context, url, source, type, method);
  }
  // The first rule names no request type, so the script and image requests to ads.example below
  // are both blocked; the second applies to images only.
  Velmoray engine{filter::Engine::build("||ads.example^\n/banner/*$image\n")};
  VerdictCache cache;
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::uint64_t> checks{0};
  VerdictContext context{engine, cache, generation, &checks};
};

TEST_F(VerdictTest, RepeatedRequestIsAnsweredFromTheCache) {
  EXPECT_TRUE(verdict("https://ads.example/x.js"));
  EXPECT_TRUE(verdict("https://ads.example/x.js"));
  EXPECT_FALSE(verdict("https://cdn.example/x.js"));
  EXPECT_FALSE(verdict("https://cdn.example/x.js"));
  EXPECT_EQ(checks.load(), 2u);
  EXPECT_EQ(cache.size(), 2u);
  // Each field is part of the key.
  EXPECT_TRUE(verdict("https://ads.example/x.js", "https://other.example/"));
  EXPECT_TRUE(verdict("https://ads.example/x.js", "https://page.example/", "image"));
  // Source, type and method were each changed once from the first request, which gives three
  // misses: 2 + 3 = 5 checks.
  EXPECT_TRUE(verdict("https://ads.example/x.js", "https://page.example/", "script", "POST"));
  EXPECT_EQ(checks.load(), 5u);
}

TEST_F(VerdictTest, NewGenerationAsksTheEngineAgain) {
  EXPECT_TRUE(verdict("https://ads.example/x.js"));
  // The new engine would not block this URL, so a true answer after the exchange can only come
  // from the entry stored under generation 0.
  auto replaced = engine.exchange(std::make_shared<filter::Engine>(filter::Engine::build("||other.example^")));
  // Before the generation moves, the old verdict still stands.
  EXPECT_TRUE(verdict("https://ads.example/x.js"));
  // Lookups now carry generation 1 and cannot equal the old key, so the second check goes to the
  // new engine.
  generation.fetch_add(1);
  EXPECT_FALSE(verdict("https://ads.example/x.js"));
  EXPECT_EQ(checks.load(), 2u);
}

// No engine check is counted for a URL that does not parse, yet its false verdict takes an entry,
// which the second call finds.
TEST_F(VerdictTest, UnparseableUrlIsNotBlockedAndIsCached) {
  EXPECT_FALSE(verdict("not a url"));
  EXPECT_FALSE(verdict("not a url"));
  EXPECT_EQ(checks.load(), 0u);
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(VerdictTest, FullCacheIsEmptiedByTheNextMiss) {
  // The size is tested before storing: the 512th request finds 511 entries and is added, and the
  // next one finds 512, empties the cache and stays as the single entry.
  for (int i = 0; i < 512; ++i) verdict("https://cdn.example/" + std::to_string(i));
  EXPECT_EQ(cache.size(), 512u);
  verdict("https://cdn.example/new");
  EXPECT_EQ(cache.size(), 1u);

  // One entry is left from above, so 511 more fill the cache again.
  for (int i = 0; i < 511; ++i) verdict("https://cdn.example/more" + std::to_string(i));
  ASSERT_EQ(cache.size(), 512u);
  // A request too long to keep still empties the full cache.
  verdict("https://cdn.example/" + std::string(8200, 'a'));
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(VerdictTest, UrlsOf8192BytesTogetherAreNeverStored) {
  const std::string source = "https://page.example/";
  const std::string prefix = "https://ads.example/";
  // The source takes 21 bytes and the prefix 20, which leaves 8151 for the padding. The limit
  // counts both URLs, so this URL of 8171 bytes is already too long with this source.
  const std::string at_limit = prefix + std::string(8192 - source.size() - prefix.size(), 'a');
  ASSERT_EQ(at_limit.size() + source.size(), 8192u);
  EXPECT_TRUE(verdict(at_limit, source));
  EXPECT_TRUE(verdict(at_limit, source));
  EXPECT_EQ(checks.load(), 2u);
  EXPECT_EQ(cache.size(), 0u);
  // One byte less makes 8191 together, which is stored: the third check serves both calls.
  const std::string shorter = prefix + std::string(at_limit.size() - prefix.size() - 1, 'a');
  verdict(shorter, source);
  verdict(shorter, source);
  EXPECT_EQ(checks.load(), 3u);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(VerdictThreads, ChecksRunBesideAnExchange) {
  Velmoray engine{filter::Engine::build("||ads.example^")};
  VerdictCache cache;
  std::atomic<std::uint64_t> generation{0};
  VerdictContext context{engine, cache, generation, nullptr};
  // Several threads may set this flag, so it is atomic, and the expectation is made once, on the
  // main thread.
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Steps of 7 modulo 700 give each thread 100 URLs, and the offset t keeps the three sets
        // apart. One generation therefore needs at most 300 entries, and the flush at 512 comes
        // into play only as generations add up.
        const bool blocked = request_verdict(context, "https://ads.example/" + std::to_string((i * 7 + t) % 700),
                                             "https://page.example/", "script", "GET");
        if (!blocked) wrong = true;
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    // Each new engine has the same rule, so the verdict must be true whichever engine answers. The
    // exchange comes before the generation moves; the other way round, an old engine's answer
    // could be stored under the new number.
    auto old = engine.exchange(std::make_shared<filter::Engine>(filter::Engine::build("||ads.example^")));
    generation.fetch_add(1);
  }
  // The threads use this function's locals by reference, so they must end before the flag is read
  // and the locals go.
  for (auto& t : threads) t.join();
  EXPECT_FALSE(wrong.load());
}

}  // namespace
}  // namespace parvello::velmoray

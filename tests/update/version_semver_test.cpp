// The release version order beside npm's semver on 10,000 generated
// versions: the two agree on every pair semver accepts, except where the
// order deliberately departs from it (numeric identifiers of any length,
// which semver compares as text past 2^53). Texts semver refuses (leading
// zeros in numeric identifiers, empty identifiers, other characters) are
// counted apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/json/json.h"
#include "src/store/update_policy.h"
#include "tests/support/test_paths.h"

namespace parvello {
namespace {

std::string generate(std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* kNumbers[] = {"0", "1", "2", "3", "9", "10", "11", "99", "100"};
  static const char* kIdentifiers[] = {"alpha", "beta", "rc",  "Beta", "a",   "b-c", "0",  "1",    "2",   "9",
                                       "10",    "11",   "99",  "x1",  "1x",  "-",   "01", "",     "002", "é",
                                       "99999999999999999999", "9007199254740993", "9007199254740992"};
  std::string v = std::string(kNumbers[pick(4)]) + "." + kNumbers[pick(9)] + "." + kNumbers[pick(9)];
  if (pick(4) != 0) {
    const std::size_t count = 1 + pick(4);
    v += "-";
    for (std::size_t i = 0; i < count; ++i) {
      if (i) v += ".";
      // Mostly identifiers semver accepts; now and then a departure.
      v += kIdentifiers[pick(10) < 8 ? pick(17) : pick(std::size(kIdentifiers))];
    }
  }
  return v;
}

TEST(VersionOrder, MatchesSemverExceptWhereItDeparts) {
  std::mt19937_64 rng(20261214);
  std::vector<std::string> versions;
  while (versions.size() < 10'000) {
    std::string v = generate(rng);
    if (parse_version(v)) versions.push_back(std::move(v));
  }
  // Two pairs that show the departure for certain.
  for (const char* v : {"1.0.0-9007199254740993", "1.0.0-9007199254740992", "1.0.0-99999999999999999999",
                        "1.0.0-99999999999999999998"}) {
    versions.emplace_back(v);
  }
  json::Array pairs;
  std::vector<std::pair<std::size_t, std::size_t>> index{{10'000, 10'001}, {10'002, 10'003}};
  for (const auto& [i, j] : index) pairs.push_back(json::Value(json::Array{json::Value(versions[i]), json::Value(versions[j])}));
  for (std::size_t i = 0; i < 10'000; ++i) {
    for (std::size_t j : {(i + 1) % 10'000, static_cast<std::size_t>(rng() % 10'000)}) {
      pairs.push_back(json::Value(json::Array{json::Value(versions[i]), json::Value(versions[j])}));
      index.emplace_back(i, j);
    }
  }
  fs::testing::TestDir dir;
  ASSERT_TRUE(fs::write_file_bytes(dir / "pairs.json", json::write(json::Value(pairs))));
  const std::string command = std::string(PARVELLO_NODE) + " " + PARVELLO_SOURCE_DIR +
                              "/tests/update/semver/compare.mjs " + (dir / "pairs.json").string() + " " +
                              (dir / "orders.json").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto orders = json::parse(fs::read_file(dir / "orders.json").value_or(""));
  ASSERT_TRUE(orders && orders->as_array());
  ASSERT_EQ(orders->as_array()->size(), index.size());

  std::size_t agree = 0, refused_by_semver = 0, beyond_2_53 = 0;
  for (std::size_t k = 0; k < index.size(); ++k) {
    const auto& [i, j] = index[k];
    const auto ours = compare_versions(*parse_version(versions[i]), *parse_version(versions[j]));
    const int our = ours < 0 ? -1 : ours > 0 ? 1 : 0;
    const json::Value& theirs = (*orders)[k];
    if (theirs.is_null()) {
      ++refused_by_semver;
      continue;
    }
    if (theirs.as_i64() == our) {
      ++agree;
      continue;
    }
    // The one accepted departure: a numeric identifier past 2^53.
    const bool long_number = (versions[i] + versions[j]).find("900719925474099") != std::string::npos ||
                             (versions[i] + versions[j]).find("99999999999999999999") != std::string::npos;
    EXPECT_TRUE(long_number) << versions[i] << " vs " << versions[j] << ": ours " << our << ", semver "
                             << json::write(theirs);
    ++beyond_2_53;
  }
  std::printf("pairs %zu: agree %zu, semver refuses a text %zu, differ past 2^53 %zu\n", index.size(), agree,
              refused_by_semver, beyond_2_53);
  EXPECT_GT(agree, index.size() / 2);
  EXPECT_GE(beyond_2_53, 2u);
}

}  // namespace
}  // namespace parvello

/*
 * Exercises the steps of an install one at a time: the size limit, the download into a file, the
 * digest and signature check, the file name check, the swap of executables and the pending record.
 * install_update_command itself is not run. Downloads come from an HTTP server inside the test
 * process, and files live in a directory that each test makes for itself. The memory test also
 * reads and resets the process-wide peak through /proc, so it needs Linux.
 */
#include "src/update/install.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/test_signer.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/http/test_server.h"
#include "src/update/pending_record.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;

// An unreadable file yields a marker text instead of an error, so a comparison with the expected
// bytes fails and prints it.
std::string bytes_of(const sfs::path& p) { return fs::read_file(p).value_or("<missing>"); }

TEST(Install, ArtifactSizeLimitIsTheManifestsSizeWithinTheCeiling) {
  EXPECT_EQ(artifact_size_limit(std::nullopt), kArtifactSizeCeiling);
  // A size of 0 is a real limit, not a missing one: only nullopt falls back to the ceiling.
  EXPECT_EQ(artifact_size_limit(0), 0u);
  EXPECT_EQ(artifact_size_limit(12'345), 12'345u);
  EXPECT_EQ(artifact_size_limit(kArtifactSizeCeiling), kArtifactSizeCeiling);
  EXPECT_EQ(artifact_size_limit(kArtifactSizeCeiling + 1), kArtifactSizeCeiling);
  EXPECT_EQ(artifact_size_limit(UINT64_MAX), kArtifactSizeCeiling);
}

// A body in many chunks of uneven size, as a server streams it.
std::string chunked_reply(const std::string& body) {
  std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // The piece sizes run 1, 8, 57, 400, 2801, 1606 and so on. The remainder plus 1 keeps them
  // between 1 and 9001, so no piece is empty, which would end the body early. `at` must advance by
  // the old piece before the next one is computed, or bytes would be skipped.
  for (std::size_t at = 0, piece = 1; at < body.size(); at += piece, piece = piece * 7 % 9001 + 1) {
    // substr cuts the last piece at the end of the body, so the chunk header is written from
    // part.size() and not from `piece`.
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    raw += size + part + "\r\n";
  }
  return raw + "0\r\n\r\n";
}

TEST(Install, DownloadDigestsTheBodyAsItStreamsAndStopsPastTheLimit) {
  fs::testing::TestDir dir;
  const sfs::path file = dir.path() / "artifact.tmp";
  std::string body;
  // The i / 7 term keeps the pattern from repeating every 256 bytes, so lost or reordered blocks
  // would show in the comparison. The largest value is about 39 million, which fits an int before
  // the cast keeps the low byte.
  for (int i = 0; i < 300'000; ++i) body += static_cast<char>(i * 131 + i / 7);
  // The handler holds `body` by reference and answers both downloads, so `body` is declared before
  // the server and outlives it.
  http::testing::TestServer server([&](const http::testing::ReceivedRequest&) {
    return http::testing::Reply(chunked_reply(body));
  });
  const auto whole = crypto::sha256({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});

  // A limit equal to the body's 300,000 bytes still passes; the download below allows one byte
  // less and is refused.
  auto exact = download_artifact(server.url("/a"), body.size(), file);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size, body.size());
  EXPECT_EQ(bytes_of(file), body);
  EXPECT_EQ(crypto::hex_encode(exact->digest), crypto::hex_encode(whole));

  auto over = download_artifact(server.url("/a"), body.size() - 1, file);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("is larger than 299999 bytes"), std::string::npos) << over.error();
  // The first download left a complete file here, so its absence shows that the failed one removed
  // it.
  EXPECT_FALSE(sfs::exists(file));
}

// The peak resident size of this process since the last reset, in bytes.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives the value in kB, hence the factor 1024. stoull skips the blanks before the
    // number and stops at the unit: "VmHWM:   5120 kB" gives 5,242,880.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// A download refused at its limit never held the body in memory: the bytes
// went to the file as they came.
TEST(Install, ADownloadRefusedAtItsLimitKeepsItsMemorySmall) {
  constexpr std::size_t kLimit = 64u << 20;
  fs::testing::TestDir dir;
  const sfs::path file = dir.path() / "artifact.tmp";
  // Built before the peak is reset and handed over without a copy.
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  // One byte past the limit. The reply has no Content-Length and ends when the connection closes,
  // so the excess can only be found by counting the bytes that arrive.
  reply.append(kLimit + 1, 'x');
  http::testing::TestServer server([&](const http::testing::ReceivedRequest&) {
    // The move empties `reply`, so this server can answer one request only.
    return http::testing::Reply(std::move(reply));
  });
  // Writing 5 resets the peak to the present size.
  std::ofstream("/proc/self/clear_refs") << "5";
  // The 64 MiB reply is already resident and counted here, so the difference below covers only
  // what the transfer adds.
  const std::uint64_t before = peak_resident_bytes();
  ASSERT_GT(before, 0u);
  auto over = download_artifact(server.url("/a"), kLimit, file);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("is larger than"), std::string::npos) << over.error();
  // The allowance is 16 MiB, a quarter of the limit: room for buffers on both ends, but far too
  // little for a second copy of the body.
  EXPECT_LT(peak_resident_bytes() - before, kLimit / 4);
  EXPECT_FALSE(sfs::exists(file));
}

// The digest is compared before the signature is checked, and both must hold:
// a signature over the bytes actually served does not excuse a digest that
// differs from the manifest's.
TEST(Install, ArtifactMustHaveTheManifestsDigestAndASignatureOverIt) {
  auto key = crypto::testing::Ed25519TestKey::generate();
  auto other = crypto::testing::Ed25519TestKey::generate();
  const std::string served = "the new executable";
  const auto digest = crypto::sha256({reinterpret_cast<const std::uint8_t*>(served.data()), served.size()});
  const std::string hex = crypto::hex_encode(digest);
  const auto other_digest = crypto::sha256(std::span<const std::uint8_t>());
  const std::string other_hex = crypto::hex_encode(other_digest);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Signs the 32 raw digest bytes, not their hex text; one case below signs the text and must be
  // refused.
  const std::string good_sig = key.sign_base64(digest);
  struct Case {
    const char* what;
    std::string sha256;
    std::string sig;
    std::string error;  // empty: accepted
  } cases[] = {
      {"digest and signature hold", hex, good_sig, ""},
      {"the digest in capitals with blanks around", " " + upper + "\t\n", good_sig, ""},
      {"another file's digest, signed over the bytes served", other_hex, good_sig,
       "artifact digest mismatch: expected " + other_hex + ", got " + hex},
      {"another file's digest and signature", other_hex, key.sign_base64(other_digest),
       "artifact digest mismatch: expected " + other_hex + ", got " + hex},
      {"a digest cut short", hex.substr(0, 63), good_sig,
       "artifact digest mismatch: expected " + hex.substr(0, 63) + ", got " + hex},
      {"no digest", "", good_sig, "artifact digest mismatch: expected , got " + hex},
      {"signed by another key", hex, other.sign_base64(digest),
       "artifact signature refused: the signature does not verify"},
      {"signed over the digest's text", hex, key.sign_base64(std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size())),
       "artifact signature refused: the signature does not verify"},
  };
  for (const auto& c : cases) {
    ReleaseFile file;
    file.path = "parvello";
    file.type = "full";
    file.sha256 = c.sha256;
    file.sig = c.sig;
    // The key is the same in every case, so a signature made with `other` fails although its
    // digest matches.
    const auto verified = verify_artifact(file, digest, key.spki_base64());
    EXPECT_EQ(verified ? std::string() : verified.error(), c.error) << c.what;
  }
}

TEST(Install, VersionsThatCanNameAFile) {
  for (const char* ok : {"1.2.3", "1.2.3-rc.1", "1.0.0-a-b..c", "2.0.0-Preview"}) EXPECT_TRUE(version_fits_file_name(ok)) << ok;
  // Each text has one character outside the set, apart from the empty one. In "1.2.3-..\x" it is
  // the backslash that counts, since two dots in a row pass above.
  for (const char* bad : {"1.2.3-a/b", "1.2.3-..\\x", "1.2.3-a b", "1.2.3-\xc3\xa9", "1.2.3-a_b", ""})
    EXPECT_FALSE(version_fits_file_name(bad)) << bad;
}

TEST(Install, SwapReplacesAnOldLeftoverAndUndoesAFailedSecondMove) {
  fs::testing::TestDir dir;
  const auto exe = dir / "parvello";
  const auto old = dir / "parvello.old";
  const auto fresh = dir / "parvello-2.0.0.new";
  ASSERT_TRUE(fs::write_file_bytes(exe, "v1"));
  ASSERT_TRUE(fs::write_file_bytes(old, "leftover"));
  ASSERT_TRUE(fs::write_file_bytes(fresh, "v2"));
  // Two moves: "v1" goes over the leftover at `old`, then "v2" takes the place of the executable.
  ASSERT_TRUE(swap_executables(exe, fresh, old));
  EXPECT_EQ(bytes_of(exe), "v2");
  EXPECT_EQ(bytes_of(old), "v1");
  EXPECT_FALSE(sfs::exists(fresh));

  // Moves `old` back over "v2", which also leaves `old` free for the failing swap below.
  restore_after_failed_relaunch(exe, old);
  EXPECT_EQ(bytes_of(exe), "v1");
  EXPECT_FALSE(sfs::exists(old));

  // The new file is missing: the executable is moved back.
  auto failed = swap_executables(exe, dir / "missing.new", old);
  EXPECT_FALSE(failed);
  EXPECT_EQ(bytes_of(exe), "v1");
  EXPECT_FALSE(sfs::exists(old));
}

TEST(Install, PendingRecordIsCompactInKeyOrderThroughATemporaryFile) {
  fs::testing::TestDir dir;
  const auto record = dir / "updates" / "pending-update.json";
  // The "updates" directory does not exist yet, so the write has to create it.
  ASSERT_TRUE(write_pending_update(record, PendingUpdate{"2.0.0", "ab", "/x/parvello.old", "/y/parvello-2.0.0.new"}));
  EXPECT_EQ(bytes_of(record),
            R"({"version":"2.0.0","sha256":"ab","old_path":"/x/parvello.old","pending_path":"/y/parvello-2.0.0.new"})");
  EXPECT_FALSE(sfs::exists(dir / "updates" / "pending-update.tmp"));
}

TEST(Install, UnusableRecordIsCopiedAsideBeforeItIsReplaced) {
  fs::testing::TestDir dir;
  const auto record = dir / "pending-update.json";
  EXPECT_TRUE(keep_unusable_record_copy(record, 5));  // none there
  const std::string good = R"({"version":"2.0.0","sha256":"a","old_path":"b","pending_path":"c"})";
  ASSERT_TRUE(fs::write_file_bytes(record, good));
  // The number becomes the suffix of the copy's name. A usable record gets no copy, and the call
  // still succeeds.
  EXPECT_TRUE(keep_unusable_record_copy(record, 6));
  EXPECT_FALSE(sfs::exists(dir / "pending-update.json.corrupt-6"));
  // A null version is a usable record (completed with no version).
  ASSERT_TRUE(fs::write_file_bytes(record, R"({"version":null,"sha256":"a","old_path":"b","pending_path":"c"})"));
  EXPECT_TRUE(keep_unusable_record_copy(record, 8));
  EXPECT_FALSE(sfs::exists(dir / "pending-update.json.corrupt-8"));
  // Two kinds of damage: text that is not JSON, and a well-formed record whose version cannot be
  // read.
  for (const char* damaged : {"{not json", R"({"version":"latest","sha256":"a","old_path":"b","pending_path":"c"})"}) {
    ASSERT_TRUE(fs::write_file_bytes(record, damaged));
    // Both rounds use the suffix 7, so the second copy has to replace the first.
    EXPECT_TRUE(keep_unusable_record_copy(record, 7));
    EXPECT_EQ(bytes_of(dir / "pending-update.json.corrupt-7"), damaged);
  }
}

}  // namespace
}  // namespace parvello

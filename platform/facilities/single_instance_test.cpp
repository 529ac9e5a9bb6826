#include "platform/facilities/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/facilities/socket_address.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

namespace sfs = std::filesystem;
using namespace std::chrono_literals;

struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<HandOver> all;
  void add(HandOver h) {
    std::lock_guard lock(mutex);
    all.push_back(std::move(h));
    cv.notify_all();
  }
};

ClaimOptions options_for(const sfs::path& data, const sfs::path& runtime,
                         std::chrono::milliseconds patience = 5000ms) {
  ClaimOptions o;
  o.identifier = "com.tabrinhold.parvello";
  o.data_dir = data;
  o.runtime_dir = runtime;
  o.patience = patience;
  return o;
}

// The claim of a start that must become the writer.
std::unique_ptr<InstanceClaim> writer(const ClaimOptions& options, Received* received = nullptr) {
  auto claim = claim_instance(options, {"/w", {"prog"}});
  EXPECT_TRUE(claim) << (claim ? "" : claim.error().detail);
  if (!claim || !*claim) {
    ADD_FAILURE() << "no claim";
    return nullptr;
  }
  if (received) (*claim)->deliver_to([received](HandOver h) { received->add(std::move(h)); });
  return std::move(*claim);
}

// Whether another open of the data folder's lock file could take the lock now.
bool lock_free(const sfs::path& data) {
  const int fd = ::open((data / std::string(kFolderLockName)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(SingleInstance, FirstTakesTheLockAndTheSecondHandsOver) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  Received received;
  auto first = writer(options_for(data, root.path() / "run"), &received);
  ASSERT_TRUE(first);
  struct stat st {};
  ASSERT_EQ(::stat(first->socket_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(lock_free(data));

  HandOver second{"/home/u/dir with space", {"prog", "parvello://auth/callback?code=1&state=2", "ünï"}};
  auto again = claim_instance(options_for(data, root.path() / "run"), second);
  ASSERT_TRUE(again) << again.error().detail;
  EXPECT_FALSE(*again);  // handed over, not the writer
  ASSERT_EQ(received.all.size(), 1u);  // the receipt comes after the callback
  EXPECT_EQ(received.all[0], second);

  // Once the first is gone the next launch is a first launch again.
  first.reset();
  EXPECT_TRUE(lock_free(data));
  EXPECT_TRUE(writer(options_for(data, root.path() / "run")));
}

// A hand-over that comes before the application asks for them waits.
TEST(SingleInstance, HandOversBeforeTheApplicationIsReadyWait) {
  fs::testing::TestDir root;
  auto first = writer(options_for(root.path() / "data", root.path() / "run"));
  ASSERT_TRUE(first);
  auto again = claim_instance(options_for(root.path() / "data", root.path() / "run"), {"/b", {"prog", "x"}});
  ASSERT_TRUE(again && !*again);
  Received received;
  first->deliver_to([&](HandOver h) { received.add(std::move(h)); });
  ASSERT_EQ(received.all.size(), 1u);
  EXPECT_EQ(received.all[0], (HandOver{"/b", {"prog", "x"}}));
}

// Every way of reaching one data folder meets the one lock: another
// spelling hands over to the writer through the same runtime folder; with
// another runtime folder the start cannot reach the writer, and is refused
// naming it, having written nothing in the folder.
TEST(SingleInstance, EveryWayToTheDataFolderMeetsItsOneLock) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  Received received;
  // The first start names the folder before it exists, with a trailing slash.
  auto first = writer(options_for(root.path() / "data/", root.path() / "run"), &received);
  ASSERT_TRUE(first);
  ASSERT_EQ(::symlink(data.c_str(), (root.path() / "link").c_str()), 0);
  const auto other_runtime = root.path() / "run-2";

  struct Case {
    const char* name;
    sfs::path data;
    sfs::path runtime;
    bool hands_over;
  };
  const Case cases[] = {
      {"the same folder", data, root.path() / "run", true},
      {"another spelling", root.path() / "x" / ".." / "data", root.path() / "run", true},
      {"through a link", root.path() / "link", root.path() / "run", true},
      {"another runtime folder", data, other_runtime, false},
      {"another runtime folder and spelling", root.path() / "data/", other_runtime, false},
  };
  sfs::create_directories(root.path() / "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = fs::read_file(data / std::string(kFolderLockName));
    const auto claim = claim_instance(options_for(c.data, c.runtime, 300ms), {"/c", {"prog", c.name}});
    if (c.hands_over) {
      ASSERT_TRUE(claim) << claim.error().detail;
      EXPECT_FALSE(*claim);
      ASSERT_FALSE(received.all.empty());
      EXPECT_EQ(received.all.back().args.back(), c.name);
    } else {
      ASSERT_FALSE(claim);
      EXPECT_EQ(claim.error().kind, ClaimFailure::Kind::InUse);
      EXPECT_EQ(claim.error().holder, std::optional<long>(::getpid()));
      EXPECT_FALSE(claim.error().detail.empty());
    }
    EXPECT_EQ(fs::read_file(data / std::string(kFolderLockName)), before);
    EXPECT_FALSE(lock_free(data));
  }
  // Nothing but the writer's lock file is in the folder.
  std::vector<std::string> names;
  for (const auto& entry : sfs::directory_iterator(data)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{std::string(kFolderLockName)});
}

TEST(SingleInstance, ABindMountOfTheDataFolderMeetsItsLock) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  const auto mounted = root.path() / "mounted";
  sfs::create_directories(data);
  sfs::create_directories(mounted);
  if (::mount(data.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a bind mount needs root: " << std::strerror(errno);
  }
  struct Unmount {
    sfs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  Received received;
  auto first = writer(options_for(data, root.path() / "run"), &received);
  ASSERT_TRUE(first);
  auto through_mount = claim_instance(options_for(mounted, root.path() / "run"), {"/m", {"prog", "mounted"}});
  ASSERT_TRUE(through_mount) << through_mount.error().detail;
  EXPECT_FALSE(*through_mount);
  ASSERT_EQ(received.all.size(), 1u);
  auto elsewhere = claim_instance(options_for(mounted, root.path() / "run-2", 300ms), {"/m", {"prog"}});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind, ClaimFailure::Kind::InUse);
}

// A holder that does not answer (stopped): its socket takes the connection
// but nothing reads it. The start gives up once its patience is spent,
// instead of trying again and again.
TEST(SingleInstance, AHolderThatDoesNotAnswerIsReported) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  auto first = writer(options_for(data, root.path() / "run"));
  ASSERT_TRUE(first);
  const auto socket_path = first->socket_path();
  // The writer's socket, replaced by one that never accepts.
  first->stop_serving();
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto address = SocketAddress::of(socket_path);
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(silent, address->get(), address->size()), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  auto claim = claim_instance(options_for(data, root.path() / "run", 300ms), {"/s", {"prog"}});
  ::close(silent);
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().kind, ClaimFailure::Kind::InUse);
  EXPECT_EQ(claim.error().detail, "it did not take the hand-over in time");
  EXPECT_EQ(claim.error().holder, std::optional<long>(::getpid()));
}

// A writer that is ending takes no more hand-overs but keeps the lock until
// it is gone; a start that comes meanwhile takes the folder once it is free.
TEST(SingleInstance, AnEndingWriterKeepsTheLockUntilItIsGone) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  auto first = writer(options_for(data, root.path() / "run"));
  ASSERT_TRUE(first);
  first->stop_serving();
  EXPECT_FALSE(sfs::exists(first->socket_path()));
  EXPECT_FALSE(lock_free(data));
  auto refused = claim_instance(options_for(data, root.path() / "run", 0ms), {"/e", {"prog"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClaimFailure::Kind::InUse);
  first.reset();
  EXPECT_TRUE(writer(options_for(data, root.path() / "run", 0ms)));
}

// Where the data folder cannot carry a lock file, the runtime folder's lock
// keeps one process per folder.
TEST(SingleInstance, AFolderWithoutALockFileIsHeldThroughTheRuntimeFolder) {
  fs::testing::TestDir root;
  ASSERT_TRUE(fs::write_file_bytes(root.path() / "file", "x"));
  const auto data = root.path() / "file" / "data";  // no folder can be made there
  Received received;
  auto first = writer(options_for(data, root.path() / "run"), &received);
  ASSERT_TRUE(first);
  auto again = claim_instance(options_for(data, root.path() / "run"), {"/f", {"prog"}});
  ASSERT_TRUE(again) << again.error().detail;
  EXPECT_FALSE(*again);
  EXPECT_EQ(received.all.size(), 1u);
}

// A socket path that does not fit an address with its terminating zero is
// reached through its folder's handle; one that fits is used as it is. The
// edge is exactly the size of `sun_path`.
TEST(SingleInstance, SocketAddressesAlwaysEndWithinTheirField) {
  fs::testing::TestDir root;
  constexpr std::size_t kField = sizeof(sockaddr_un{}.sun_path);
  for (std::size_t length : {kField - 2, kField - 1, kField, kField + 1, kField + 60}) {
    SCOPED_TRACE(length);
    // root/<padding>/s.sock of exactly `length` bytes.
    const std::size_t fixed = root.path().native().size() + std::string("/").size() + std::string("/s.sock").size();
    ASSERT_GT(length, fixed);
    const auto folder = root.path() / std::string(length - fixed, 'p');
    sfs::create_directories(folder);
    const auto path = folder / "s.sock";
    ASSERT_EQ(path.native().size(), length);
    auto address = SocketAddress::of(path);
    ASSERT_TRUE(address) << address.error();
    const auto& field = address->address().sun_path;
    ASSERT_LT(::strnlen(field, kField), kField) << "the zero must lie inside the field";
    const std::string used(field);
    if (length < kField) {
      EXPECT_EQ(used, path.native());
    } else {
      EXPECT_TRUE(used.starts_with("/proc/self/fd/")) << used;
      EXPECT_TRUE(used.ends_with("/s.sock")) << used;
    }
    // It serves and is reached.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(server, address->get(), address->size()), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(server, 1), 0);
    EXPECT_TRUE(sfs::is_socket(path));
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto again = SocketAddress::of(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(::connect(client, again->get(), again->size()), 0) << std::strerror(errno);
    ::close(client);
    ::close(server);
  }
}

// A runtime folder deeper than a socket address holds still serves, and so
// does one whose socket path is exactly the size of the address's field.
TEST(SingleInstance, ARuntimeFolderOfAnyLengthServes) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  sfs::create_directories(data);
  const std::string name = "com.tabrinhold.parvello-" + folder_identity(data);
  constexpr std::size_t kField = sizeof(sockaddr_un{}.sun_path);
  for (std::size_t length : {kField - 1, kField, kField + 60}) {
    SCOPED_TRACE(length);
    const std::size_t fixed =
        root.path().native().size() + 1 + 1 + name.size() + std::string("/instance.sock").size();
    const auto runtime = root.path() / std::string(length - fixed, 'r');
    auto options = options_for(data, runtime);
    Received received;
    auto first = writer(options, &received);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->socket_path().native().size(), length);
    EXPECT_TRUE(sfs::is_socket(first->socket_path()));
    auto again = claim_instance(options, {"/b", {"prog", "x"}});
    ASSERT_TRUE(again) << again.error().detail;
    EXPECT_FALSE(*again);
    ASSERT_EQ(received.all.size(), 1u);
    EXPECT_EQ(received.all[0], (HandOver{"/b", {"prog", "x"}}));
  }
}

TEST(SingleInstance, RefusesOversizedAndMalformedMessages) {
  fs::testing::TestDir root;
  Received received;
  auto server = writer(options_for(root.path() / "data", root.path() / "run"), &received);
  ASSERT_TRUE(server);

  auto raw_send = [&](std::string bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto addr = SocketAddress::of(server->socket_path());
    EXPECT_TRUE(addr);
    EXPECT_EQ(::connect(fd, addr->get(), addr->size()), 0);
    (void)!::write(fd, bytes.data(), bytes.size());
    char ack = 0;
    ssize_t n = ::read(fd, &ack, 1);
    ::close(fd);
    return n == 1 && ack == '1';
  };
  std::string huge_header("\x7f\xff\xff\xff", 4);
  EXPECT_FALSE(raw_send(huge_header + "{}"));
  std::string body = R"({"cwd":1,"args":[]})";
  std::string header{0, 0, 0, static_cast<char>(body.size())};
  EXPECT_FALSE(raw_send(header + body));
  std::string good = encode_hand_over({"/x", {"p"}});
  std::string good_header{0, 0, 0, static_cast<char>(good.size())};
  EXPECT_TRUE(raw_send(good_header + good));
  ASSERT_EQ(received.all.size(), 1u);
  EXPECT_EQ(received.all[0], (HandOver{"/x", {"p"}}));
}

TEST(SingleInstance, RefusesARuntimeFolderOthersMayWrite) {
  fs::testing::TestDir root;
  auto shared = root.path() / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  EXPECT_FALSE(instance_dir(shared, "id"));
  ASSERT_EQ(::symlink(root.path().c_str(), (root.path() / "link").c_str()), 0);
  EXPECT_FALSE(instance_dir(root.path() / "link", "id"));
  // A missing runtime folder is made private.
  auto fresh = root.path() / "fresh";
  ASSERT_TRUE(instance_dir(fresh, "id"));
  struct stat st {};
  ::stat(fresh.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A claim in such a folder fails before it takes any lock.
  auto claim = claim_instance(options_for(root.path() / "data", shared), {"/", {"prog"}});
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().kind, ClaimFailure::Kind::Failed);
  EXPECT_TRUE(lock_free(root.path() / "data"));
}

TEST(SingleInstance, RefusesAFolderThatIsNotOurs) {
  fs::testing::TestDir runtime;
  // A link planted where the folder should be.
  ASSERT_EQ(::symlink("/tmp", (runtime.path() / "id").c_str()), 0);
  EXPECT_FALSE(instance_dir(runtime.path(), "id"));
  // A folder open to others is closed again.
  ASSERT_EQ(::mkdir((runtime.path() / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((runtime.path() / "open").c_str(), 0777), 0);
  ASSERT_TRUE(instance_dir(runtime.path(), "open"));
  struct stat st {};
  ::stat((runtime.path() / "open").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder has one identity however it is named; two folders have two.
TEST(SingleInstance, FolderIdentityFollowsTheFolderNotItsName) {
  fs::testing::TestDir root;
  sfs::create_directories(root.path() / "a");
  sfs::create_directories(root.path() / "b");
  EXPECT_EQ(folder_identity(root.path() / "a"), folder_identity(root.path() / "b" / ".." / "a"));
  EXPECT_EQ(folder_identity(root.path() / "a"), folder_identity(root.path() / "a/"));
  EXPECT_NE(folder_identity(root.path() / "a"), folder_identity(root.path() / "b"));
  // A folder that cannot be read is named by its path, of one length whatever the path's.
  const auto missing = [&](const std::string& name) { return folder_identity(root.path() / "file" / name); };
  ASSERT_TRUE(fs::write_file_bytes(root.path() / "file", "x"));
  EXPECT_TRUE(missing("one").starts_with("path-"));
  EXPECT_NE(missing("one"), missing("two"));
  EXPECT_EQ(missing("one"), missing("one"));
  EXPECT_EQ(missing("one").size(), missing(std::string(200, 'x')).size());
}

TEST(SingleInstance, HandOverRoundTripsAndRejectsOtherShapes) {
  HandOver h{"/w", {"prog", "a\"b", ""}};
  EXPECT_EQ(decode_hand_over(encode_hand_over(h)), h);
  for (const char* bad : {"", "[]", R"({"cwd":"/"})", R"({"cwd":"/","args":[1]})", R"({"cwd":"/","args":"x"})"}) {
    EXPECT_FALSE(decode_hand_over(bad)) << bad;
  }
}

}  // namespace
}  // namespace parvello::facilities

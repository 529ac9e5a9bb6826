#include "platform/facilities/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <thread>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>

#include "platform/facilities/socket_address.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"

namespace parvello::facilities {

// A failed comparison names the answer instead of showing its bytes.
static void PrintTo(HandOverAnswer answer, std::ostream* out) {
  *out << (answer == HandOverAnswer::Taken ? "Taken" : "Ending");
}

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

// Whether another open of the data folder could take its lock now.
bool lock_free(const sfs::path& data) {
  const int fd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::vector<std::string> names_in(const sfs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : sfs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
    EXPECT_FALSE(lock_free(data));
  }
  // Taking the lock wrote nothing in the folder.
  EXPECT_EQ(names_in(data), std::vector<std::string>{});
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

// A writer that is ending takes no more hand-overs: it says so, and the
// start waits for the folder and takes it once the writer is gone, so what
// it was started for is not lost with the writer, and a successor started
// by an ending writer (an update's relaunch) is left running.
TEST(SingleInstance, AStartMeetingAnEndingWriterTakesTheFolderOnceItIsGone) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  Received received;
  auto first = writer(options_for(data, root.path() / "run"), &received);
  ASSERT_TRUE(first);
  first->set_ending(true);
  const auto answer = send_hand_over(first->socket_path(), {"/e", {"prog", "link"}},
                                     std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, HandOverAnswer::Ending);
  EXPECT_TRUE(received.all.empty());
  EXPECT_FALSE(lock_free(data));

  auto options = options_for(data, root.path() / "run", 600s);  // bounds against a hang only
  options.ending_patience = 600s;
  std::expected<std::unique_ptr<InstanceClaim>, ClaimFailure> next;
  std::thread start([&] { next = claim_instance(options, {"/e", {"prog", "link"}}); });
  // Once the start has been told the writer is ending, the writer goes.
  const auto bound = std::chrono::steady_clock::now() + 600s;
  while (first->ending_answers() < 2 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  EXPECT_EQ(first->ending_answers(), 2u);
  first.reset();
  start.join();
  ASSERT_TRUE(next) << next.error().detail;
  EXPECT_TRUE(*next);  // the writer now, with its own arguments to act on
  EXPECT_TRUE(received.all.empty());
}

// A writer that stays ending past the start's patience refuses it, naming it.
TEST(SingleInstance, AWriterThatStaysEndingRefusesTheStartNamingIt) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  auto first = writer(options_for(data, root.path() / "run"));
  ASSERT_TRUE(first);
  first->set_ending(true);
  auto options = options_for(data, root.path() / "run", 600s);  // a bound against a hang only
  options.ending_patience = 0ms;
  auto refused = claim_instance(options, {"/e", {"prog"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClaimFailure::Kind::InUse);
  EXPECT_EQ(refused.error().detail, "it was ending, and still held the folder when this start stopped waiting");
  EXPECT_EQ(refused.error().holder, std::optional<long>(::getpid()));
}

// The lock is the folder's own: no file planted in the folder, whatever it
// is, lets a second start write beside the writer, none is written through
// or waited on, and the folder's name and disk state do not matter.
TEST(SingleInstance, NoFileInTheFolderMakesASecondWriter) {
  struct Case {
    const char* name;
    std::function<void(const sfs::path& data, const sfs::path& users)> plant;
  };
  const Case cases[] = {
      {"nothing", [](const auto&, const auto&) {}},
      {"an earlier lock file, deleted", [](const auto& data, const auto&) { sfs::remove(data / "instance.lock"); }},
      {"a file renamed over it",
       [](const auto& data, const auto&) {
         ASSERT_TRUE(fs::write_file_bytes(data / "restored", "1234\n"));
         sfs::rename(data / "restored", data / "instance.lock");
       }},
      {"a symbolic link", [](const auto& data, const auto& users) { sfs::create_symlink(users, data / "instance.lock"); }},
      {"a hard link", [](const auto& data, const auto& users) { sfs::create_hard_link(users, data / "instance.lock"); }},
      {"a pipe", [](const auto& data, const auto&) { ASSERT_EQ(::mkfifo((data / "instance.lock").c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::testing::TestDir root;
    const auto data = root.path() / "data";
    const auto users = root.path() / "notes.txt";
    ASSERT_TRUE(fs::write_file_bytes(users, "the user's own"));
    auto first = writer(options_for(data, root.path() / "run"));
    ASSERT_TRUE(first);
    c.plant(data, users);
    // Another runtime folder: the second start cannot hand over, so only the
    // lock stands between it and the folder.
    const auto second = claim_instance(options_for(data, root.path() / "run-2", 0ms), {"/s", {"prog"}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ClaimFailure::Kind::InUse);
    EXPECT_EQ(second.error().holder, std::optional<long>(::getpid()));
    EXPECT_EQ(fs::read_file(users).value(), "the user's own");
  }
}

// An earlier version locked the file "instance.lock" in the folder and wrote
// its process id there; one still ending (an update's relaunch) or running
// keeps a start of this version out, and is named.
TEST(SingleInstance, AnEarlierVersionsLockFileKeepsTheFolder) {
  fs::testing::TestDir root;
  const auto data = root.path() / "data";
  sfs::create_directories(data);
  ASSERT_TRUE(fs::write_file_bytes(data / "instance.lock", "4242\n"));
  const int earlier = ::open((data / "instance.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
  const auto refused = claim_instance(options_for(data, root.path() / "run", 0ms), {"/s", {"prog"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ClaimFailure::Kind::InUse);
  EXPECT_EQ(refused.error().holder, std::optional<long>(::getpid()));
  // The folder's own lock was let go again with the refusal.
  EXPECT_TRUE(lock_free(data));
  ::close(earlier);
  auto next = writer(options_for(data, root.path() / "run", 0ms));
  ASSERT_TRUE(next);
  EXPECT_EQ(fs::read_file(data / "instance.lock").value(), "4242\n");  // never written
}

// The writer's descriptors stay out of the programs it starts (a mail
// program, a file manager): once the claim is gone the folder is free,
// though such a program still runs.
TEST(SingleInstance, AProgramTheWriterStartedDoesNotKeepTheFolder) {
  for (bool through_runtime_folder : {false, true}) {
    SCOPED_TRACE(through_runtime_folder ? "held through the runtime folder" : "held in the data folder");
    fs::testing::TestDir root;
    ASSERT_TRUE(fs::write_file_bytes(root.path() / "file", "x"));
    // A folder under a file cannot be opened: held through the runtime folder.
    const auto data = through_runtime_folder ? root.path() / "file" / "data" : root.path() / "data";
    auto first = writer(options_for(data, root.path() / "run"));
    ASSERT_TRUE(first);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's end of the pipe, made its standard output, tells the
      // parent the program runs.
      ::dup2(ready[1], 1);
      ::execl("/bin/sh", "sh", "-c", "echo started; exec sleep 600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    char line[16] = {};
    ASSERT_GT(::read(ready[0], line, sizeof line), 0);
    first.reset();
    auto next = claim_instance(options_for(data, root.path() / "run", 0ms), {"/n", {"prog"}});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ASSERT_TRUE(next) << "the folder stayed held after its writer ended: " << next.error().detail;
    EXPECT_TRUE(*next);
  }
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

// The plugin in a running application on the headless backend, with a
// probe plugin after it that hands a start over as the exit begins.
struct PluginApp {
  fs::testing::TestDir root;
  std::shared_ptr<InstanceClaim> claim;
  std::atomic<int> starts_shown{0};
  std::optional<HandOverAnswer> answered_during_exit;
  std::unique_ptr<host::headless::HeadlessSession> session;

  PluginApp() {
    claim = writer(options_for(root.path() / "data", root.path() / "run"));
    host::headless::SessionOptions options;
    options.data_dir = root.path() / "data";
    session = std::make_unique<host::headless::HeadlessSession>(
        [this](const host::LaunchContext&) -> host::Result<host::AppBuilder> {
          host::AppBuilder builder;
          builder.plugin(single_instance_plugin(
              {claim, [this](host::AppHost&, const std::vector<std::string>&, const std::string&) { ++starts_shown; }}));
          host::Plugin probe;
          probe.name = "probe";
          probe.on_run_event = [this](host::AppHost&, const host::RunEvent& event) {
            if (event.kind != host::RunEvent::Kind::ExitRequested) return;
            answered_during_exit = hand_over("a link from another program");
          };
          builder.plugin(std::move(probe));
          builder.setup([](host::AppHost&) -> host::Result<> { return {}; });
          return builder;
        },
        options);
  }

  // What the browser answered; a start that got no answer fails the test
  // with why.
  std::optional<HandOverAnswer> hand_over(std::string arg) {
    auto answer = send_hand_over(claim->socket_path(), {"/p", {"prog", arg}}, std::chrono::steady_clock::now() + 600s);
    if (!answer) {
      ADD_FAILURE() << "the start \"" << arg << "\" got no answer: " << answer.error();
      return std::nullopt;
    }
    return *answer;
  }
};

// A start handed over while the browser runs is shown; one that comes once
// the exit has begun is told the browser is ending (so it waits and opens
// its link itself) and never reaches the ending browser.
TEST(SingleInstancePlugin, AnEndingBrowserTakesNoStart) {
  PluginApp app;
  ASSERT_TRUE(app.claim);
  ASSERT_TRUE(app.session->start());
  EXPECT_EQ(app.hand_over("while running"), HandOverAnswer::Taken);
  app.session->settle();
  EXPECT_EQ(app.starts_shown.load(), 1);
  ASSERT_TRUE(app.session->exit(0));
  ASSERT_TRUE(app.answered_during_exit) << "no start was answered as the exit began";
  EXPECT_EQ(*app.answered_during_exit, HandOverAnswer::Ending);
  EXPECT_EQ(app.starts_shown.load(), 1);
}

// An update's relaunch starts the successor with the browser already
// ending, so the successor waits instead of handing over to a browser about
// to go; a successor that cannot start leaves the browser serving.
TEST(SingleInstancePlugin, ASuccessorFindsTheBrowserEnding) {
  PluginApp app;
  ASSERT_TRUE(app.claim);
  ASSERT_TRUE(app.session->start());
  auto host = app.session->host();
  const auto refused = start_successor(host, app.root.path() / "no such program");
  ASSERT_FALSE(refused);
  EXPECT_EQ(app.hand_over("still serving"), HandOverAnswer::Taken);
  ASSERT_TRUE(start_successor(host, "/bin/true")) << "a program that can start";
  EXPECT_EQ(app.hand_over("the successor"), HandOverAnswer::Ending);
  ASSERT_TRUE(app.session->exit(0));
}

}  // namespace
}  // namespace parvello::facilities

#include "platform/facilities/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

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

TEST(SingleInstance, FirstTakesTheLockAndTheSecondHandsOver) {
  fs::testing::TestDir runtime;
  auto dir = instance_dir(runtime.path(), "com.tabrinhold.parvello");
  ASSERT_TRUE(dir) << dir.error();
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Received received;
  auto first = InstanceLock::acquire_or_hand_over(*dir, {"/a", {"prog"}}, [&](HandOver h) { received.add(h); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);

  HandOver second{"/home/u/dir with space", {"prog", "parvello://auth/callback?code=1&state=2", "ünï"}};
  auto again = InstanceLock::acquire_or_hand_over(*dir, second, [](HandOver) { FAIL() << "second must not serve"; });
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again);  // handed over, not serving
  ASSERT_EQ(received.all.size(), 1u);  // the receipt comes after the callback
  EXPECT_EQ(received.all[0], second);

  // Once the first is gone the next launch is a first launch again.
  (*first)->stop();
  auto third = InstanceLock::acquire_or_hand_over(*dir, {"/b", {"prog"}}, [](HandOver) {});
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(*third);
}

// A runtime folder deeper than a socket address holds still serves: the
// socket is reached through the folder's handle.
TEST(SingleInstance, ARuntimeFolderOfAnyLengthServes) {
  fs::testing::TestDir root;
  const auto runtime = root.path() / std::string(60, 'r') / std::string(60, 's');
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  auto dir = instance_dir(runtime, "com.tabrinhold.parvello-0123456789abcdef");
  ASSERT_TRUE(dir) << dir.error();
  ASSERT_GE((*dir / "instance.sock").native().size(), sizeof(sockaddr_un{}.sun_path));
  Received received;
  auto first = InstanceLock::acquire_or_hand_over(*dir, {"/a", {"prog"}}, [&](HandOver h) { received.add(h); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);
  EXPECT_TRUE(std::filesystem::is_socket(*dir / "instance.sock"));
  auto again = InstanceLock::acquire_or_hand_over(*dir, {"/b", {"prog", "x"}}, [](HandOver) {});
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again);
  ASSERT_EQ(received.all.size(), 1u);
  EXPECT_EQ(received.all[0], (HandOver{"/b", {"prog", "x"}}));
}

TEST(SingleInstance, RefusesOversizedAndMalformedMessages) {
  fs::testing::TestDir runtime;
  auto dir = instance_dir(runtime.path(), "id");
  ASSERT_TRUE(dir);
  Received received;
  auto server = InstanceLock::acquire_or_hand_over(*dir, {}, [&](HandOver h) { received.add(h); });
  ASSERT_TRUE(server && *server);

  auto raw_send = [&](std::string bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (*server)->socket_path().c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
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

TEST(SingleInstance, HandOverRoundTripsAndRejectsOtherShapes) {
  HandOver h{"/w", {"prog", "a\"b", ""}};
  EXPECT_EQ(decode_hand_over(encode_hand_over(h)), h);
  for (const char* bad : {"", "[]", R"({"cwd":"/"})", R"({"cwd":"/","args":[1]})", R"({"cwd":"/","args":"x"})"}) {
    EXPECT_FALSE(decode_hand_over(bad)) << bad;
  }
}

}  // namespace
}  // namespace parvello::facilities

#include "platform/host/system_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include "tests/support/test_paths.h"

extern char** environ;

namespace parvello::host {
namespace {

TEST(SystemOpener, StartsProgramsFromAnArgumentList) {
  auto dir = std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener";
  std::filesystem::create_directories(dir);
  // A name a shell would split or expand stays one argument.
  auto target = dir / "a b; $(x) 'c'";
  std::filesystem::remove(target);
  ASSERT_TRUE(spawn_detached({"touch", target.string()}));
  for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(spawn_detached({"parvello-no-such-program"}));
  EXPECT_FALSE(spawn_detached({}));
}

// What a program handed an address prints (xdg-open's complaint names the
// address) never reaches the browser's own output or error.
TEST(SystemOpener, AProgramsOutputIsNotTheBrowsers) {
  const auto dir = std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener-quiet";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto ours = dir / "ours.txt";
  const auto done = dir / "done";
  // This process's standard output and error go to a file while the
  // program runs.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = ::dup(STDOUT_FILENO);
  const int saved_err = ::dup(STDERR_FILENO);
  const int file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  ::dup2(file, STDERR_FILENO);
  const auto started = spawn_detached(
      {"sh", "-c", "echo 'out mailto:privsecret@example.com'; echo 'err mailto:privsecret@example.com' >&2; touch \"$0\"",
       done.string()});
  // The marker comes after both lines; the limit only bounds a hang.
  for (int i = 0; i < 3000 && !std::filesystem::exists(done); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  ::close(file);
  ASSERT_TRUE(started);
  ASSERT_TRUE(std::filesystem::exists(done));
  std::ifstream in(ours);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, "");
}

TEST(SystemOpener, CommandsKeepTargetsAsData) {
  EXPECT_EQ(open_command("https://example.org/?a=1&b=2").value(),
            (std::vector<std::string>{"xdg-open", "https://example.org/?a=1&b=2"}));
  EXPECT_FALSE(open_command("--help"));
  EXPECT_FALSE(open_command(""));
  EXPECT_EQ(file_url("/tmp/a b/it's.txt"), "file:///tmp/a%20b/it%27s.txt");
  auto reveal = reveal_command("/tmp/x'y.zip");
  EXPECT_EQ(reveal[0], "gdbus");
  EXPECT_EQ(reveal[9], "['file:///tmp/x%27y.zip']");
}

// A session bus of the test's own, which can start a file manager or not;
// the process's bus address points at it while it lives.
class PrivateBus {
 public:
  PrivateBus(const std::filesystem::path& dir, bool startable_file_manager) : dir_(dir) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "services");
    if (startable_file_manager) {
      std::ofstream(dir_ / "services" / "org.freedesktop.FileManager1.service")
          << "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/bin/true\n";
    }
    const auto socket = dir_ / "bus";
    std::ofstream(dir_ / "bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << socket.string()
                                     << "</listen><auth>EXTERNAL</auth><servicedir>" << (dir_ / "services").string()
                                     << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    // The daemon prints its address once it takes connections; its socket
    // file is there a moment earlier, when a call to it is still refused.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const std::string print_address = "--print-address=" + std::to_string(ready[1]);
    char* args[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--nofork"), const_cast<char*>(config.c_str()),
                    const_cast<char*>(print_address.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, ready[1], ready[1]);  // clears close-on-exec in the daemon
    if (posix_spawnp(&pid_, "dbus-daemon", &quiet, nullptr, args, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&quiet);
    ::close(ready[1]);
    // Read to the end of the printed line; end of file: the daemon ended.
    std::string printed;
    char c = 0;
    while (pid_ != 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') printed += c;
    ::close(ready[0]);
    if (printed.empty()) return;
    ready_ = true;
    address_.emplace("unix:path=" + socket.string());
  }
  ~PrivateBus() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool running() const { return ready_; }

 private:
  // The address is set last and put back first.
  class Address {
   public:
    void emplace(const std::string& value) {
      if (const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = was;
      set_ = true;
      ::setenv("DBUS_SESSION_BUS_ADDRESS", value.c_str(), 1);
    }
    ~Address() {
      if (!set_) return;
      if (saved_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
      } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      }
    }

   private:
    bool set_ = false;
    std::optional<std::string> saved_;
  };
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  bool ready_ = false;
  Address address_;
};

TEST(SystemOpener, RunToEndGivesOutputOrTheReason) {
  EXPECT_EQ(run_to_end({"printf", "%s", "a b"}).value(), "a b");
  EXPECT_EQ(run_to_end({"sh", "-c", "echo out; echo 'the reason' >&2; echo more >&2; exit 3"}).error(), "the reason");
  EXPECT_EQ(run_to_end({"false"}).error(), "false failed");
  EXPECT_FALSE(run_to_end({"parvello-no-such-program"}));
}

// What a call answered: its failure, or that it succeeded.
template <class T>
std::string failure_of(const Result<T>& result) {
  return result ? std::string("(succeeded)") : result.error();
}

// Showing a file tells why when no file manager can do it, instead of
// starting a call that fails where nobody sees it.
TEST(SystemOpener, RevealSaysWhyNoFileManagerShowsTheFile) {
  const auto file = std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener" / "shown.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  {
    const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    EXPECT_EQ(failure_of(reveal_in_file_manager(file)),
              "no file manager can be reached to show the file: the desktop's session bus does not answer");
    if (saved) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  {
    PrivateBus bus(std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener-bus", false);
    ASSERT_TRUE(bus.running());
    const auto present = file_manager_on_session_bus();
    ASSERT_TRUE(present) << "a bus without a file manager did not answer: " << failure_of(present);
    EXPECT_FALSE(*present);
    EXPECT_EQ(failure_of(reveal_in_file_manager(file)), "no file manager is available to show the file");
  }
  PrivateBus bus(std::filesystem::path(PARVELLO_ARTIFACTS_DIR) / "system-opener-startable", true);
  ASSERT_TRUE(bus.running());
  const auto present = file_manager_on_session_bus();
  ASSERT_TRUE(present) << "a bus that can start a file manager did not answer: " << failure_of(present);
  EXPECT_TRUE(*present);
  EXPECT_EQ(failure_of(reveal_in_file_manager(file)), "(succeeded)");
}

}  // namespace
}  // namespace parvello::host

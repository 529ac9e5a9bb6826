/*
 * Runs the Secret Service store against real processes: a private D-Bus daemon and, where a test
 * needs it, a GNOME keyring daemon, both working in a temporary directory. A PrivateSession starts
 * them and points this process's DBUS_SESSION_BUS_ADDRESS at its bus, so it must exist before a
 * store first connects. As that variable belongs to the whole process, these tests can't overlap
 * within one. The last two cover the ways a store can be out of reach: no bus at all, and a bus on
 * which nobody offers the service.
 */
#include "platform/credstore/secret_service_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

// GLib and libsecret are not built for ThreadSanitizer, so it cannot see
// their locks; what it reports inside them is noise, not a finding here.
extern "C" const char* __tsan_default_suppressions() {
  // Each library is listed in two ways: called_from_lib ignores intercepted calls made from it,
  // and race drops reports with it in the stack.
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libsecret-1.so.0\n"
         "race:libglib-2.0.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libgobject-2.0.so.0\n"
         "race:libsecret-1.so.0\n";
}

namespace parvello::credstore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process started for the test and ended by its pid.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
        const std::string& input = {}) {
    // Both arrays are built before the fork, so the child has no need to allocate them. Each ends
    // with the null pointer that execvpe expects, and the strings still belong to the caller's
    // vectors.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) std::abort();
    // Close-on-exec applies to this descriptor alone; the copies that dup2 makes as output and
    // error stay open in the new program.
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Ends with the test even when the test dies without cleaning up.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have died between the fork and the prctl call, and then the death signal
      // would never come. A changed parent pid shows that.
      if (getppid() != parent) _exit(127);
      dup2(in[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      // If the child kept the writing end, its own input would never reach an end.
      close(in[1]);
      execvpe(args[0], args.data(), envp.data());
      // Reached only when the program could not be run. _exit leaves the exit handlers and buffers
      // copied from the test process alone.
      _exit(127);
    }
    close(in[0]);
    close(out);
    if (!input.empty() && pid_ > 0) (void)!write(in[1], input.data(), input.size());
    // Gives the child end of input, also when there was nothing to send.
    close(in[1]);
  }
  // The source is left with -1, so only one Child ever stops the process.
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&& other) noexcept {
    // Ends the process this object already had before it takes over another.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }
  // Tells only that the fork worked, not that the program could be run; bus_started() therefore
  // looks for the socket as well.
  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits until the process is gone, so no zombie stays behind and its files are no longer in
    // use. With the pid reset, a second stop, such as the destructor's, does nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A private session bus in a temporary home, with no service files, so
// nothing is started behind the test's back. With_keyring adds an unlocked
// keyring daemon that serves the Secret Service on it.
class PrivateSession {
 public:
  explicit PrivateSession(bool with_keyring) {
    // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed.
    char pattern[] = "/tmp/parvello-credstore-XXXXXX";
    dir_ = mkdtemp(pattern);
    for (const char* sub : {"home", "run", "data", "config", "cache"}) fs::create_directories(dir_ / sub);
    // A runtime directory is expected to be open to its owner alone.
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    std::ofstream(dir_ / "bus.conf") << "<busconfig><type>session</type>"
                                     << "<listen>unix:path=" << (dir_ / "bus").string() << "</listen>"
                                     << "<auth>EXTERNAL</auth><policy context=\"default\">"
                                     << "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    address_ = "unix:path=" + (dir_ / "bus").string();
    // The store talks to the session bus the environment names.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    // The daemons get just these variables, so they work in the temporary home and not in the
    // user's own. PATH is the one value passed on from outside.
    std::vector<std::string> env = {
        "HOME=" + (dir_ / "home").string(),        "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
        "XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
        "XDG_CACHE_HOME=" + (dir_ / "cache").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_,
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    bus_ = Child({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()}, env, dir_ / "bus.log");
    // The socket file appears once the daemon listens. If it hasn't after ten seconds the
    // constructor goes on, and bus_started() reports the failure.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !fs::exists(dir_ / "bus") && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(10ms);
    }
    if (with_keyring) {
      // With --unlock the daemon reads the password from its standard input up to the end, which
      // Child supplies and then closes.
      keyring_ = Child({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                       dir_ / "keyring.log", "test-password");
    }
  }
  ~PrivateSession() {
    // The keyring is a client of the bus and goes first; the directory is removed last, when
    // neither process can still write to it. The error code keeps the removal from throwing out of
    // a destructor.
    keyring_.stop();
    bus_.stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const std::string& address() const { return address_; }
  bool bus_started() const { return bus_.started() && fs::exists(dir_ / "bus"); }
  bool keyring_started() const { return keyring_.started(); }
  // Put into failure messages, because the log files vanish with the session.
  std::string logs() const {
    std::string out;
    for (const char* name : {"bus.log", "keyring.log"}) {
      std::ifstream in(dir_ / name);
      out += std::string(name) + ":\n" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
    return out;
  }

  // The keyring takes a moment to claim its name on the bus.
  std::shared_ptr<SecretServiceStore> wait_for_store() {
    // One store serves all the attempts, since a failed connection is not kept and each open tries
    // again.
    auto store = std::make_shared<SecretServiceStore>("com.tabrinhold.parvello");
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      // Opening looks nothing up, so the probe names leave no trace in the keyring.
      if (store->open("probe", "probe")) return store;
      std::this_thread::sleep_for(50ms);
    }
    return nullptr;
  }

 private:
  fs::path dir_;
  std::string address_;
  Child bus_;
  Child keyring_;
};

TEST(SecretServiceStore, RoundTripThroughARealKeyring) {
  PrivateSession session(true);
  ASSERT_TRUE(session.bus_started()) << session.logs();
  ASSERT_TRUE(session.keyring_started()) << session.logs();
  auto store = session.wait_for_store();
  ASSERT_TRUE(store) << session.logs();

  auto entry = Entry::open(store, "com.tabrinhold.parvello.corvanta-id", "supabase-session");
  ASSERT_TRUE(entry) << entry.error().description();
  EXPECT_EQ(entry->read().value(), std::nullopt);
  EXPECT_EQ(entry->remove().value(), false);

  const std::string session_json = R"({"access_token":"t\u00e9","user":{"id":"u-1"}} caf)" "\xc3\xa9";
  auto written = entry->write(session_json);
  ASSERT_TRUE(written) << written.error().description();
  EXPECT_EQ(entry->read().value(), session_json);
  ASSERT_TRUE(entry->write("second"));  // replaces, never duplicates
  EXPECT_EQ(entry->read().value(), "second");

  // The daemon keeps it, not this object: a fresh connection sees it.
  auto again = Entry::open(std::make_shared<SecretServiceStore>("com.tabrinhold.parvello"),
                           "com.tabrinhold.parvello.corvanta-id", "supabase-session");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->read().value(), "second");

  // Same name under another service, and another name, are other entries.
  auto other_service = Entry::open(store, "com.tabrinhold.parvello.murzen", "supabase-session");
  auto other_name = Entry::open(store, "com.tabrinhold.parvello.corvanta-id", "pending-pkce");
  ASSERT_TRUE(other_service && other_name);
  EXPECT_EQ(other_service->read().value(), std::nullopt);
  EXPECT_EQ(other_name->read().value(), std::nullopt);

  EXPECT_EQ(entry->remove().value(), true);
  EXPECT_EQ(entry->read().value(), std::nullopt);
  // The second store has its own connection, yet it sees the removal made through the first.
  EXPECT_EQ(again->remove().value(), false);
}

TEST(SecretServiceStore, KeepsUtf16AndItsLimit) {
  PrivateSession session(true);
  auto store = session.wait_for_store();
  ASSERT_TRUE(store) << session.logs();
  auto entry = Entry::open(store, "com.tabrinhold.parvello.murzen", "user-1");
  ASSERT_TRUE(entry);

  std::string longest(1279, 'k');
  longest += "\xc3\xa9";  // 1280 code units, 1281 bytes of UTF-8
  ASSERT_TRUE(entry->write(longest));
  // 1281 units would be 2562 bytes. Encoding refuses that before the store is called, so the
  // earlier secret is still there to read.
  auto too_long = entry->write(longest + "x");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind(), ErrorKind::TooLong);
  EXPECT_EQ(entry->read().value(), longest);

  // Asking the store itself skips the decoding and shows the raw bytes: each k is 6b 00, and 1280
  // units make 2560 bytes.
  auto stored = store->read("com.tabrinhold.parvello.murzen", "user-1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2560u);
  EXPECT_EQ((*stored)[0], 'k');
  EXPECT_EQ((*stored)[1], 0);

  // Bytes another program left there that are no UTF-16 text.
  const std::uint8_t odd[] = {'a', 0, 'b'};
  // Writing through the store skips the encoding, which would never give an odd number of bytes.
  ASSERT_TRUE(store->write("com.tabrinhold.parvello.murzen", "user-1", odd));
  EXPECT_EQ(entry->read().error().kind(), ErrorKind::BadEncoding);
}

TEST(SecretServiceStore, UnavailableWithoutABus) {
  // Nothing listens at this path, so the connection to the bus itself fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/parvello-bus", 1);
  auto store = std::make_shared<SecretServiceStore>("com.tabrinhold.parvello");
  auto entry = Entry::open(store, "svc", "acct");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind(), ErrorKind::NoStorageAccess);
  EXPECT_TRUE(entry.error().description().starts_with(
      "Couldn't access platform secure storage: no Secret Service is reachable on the session bus ("))
      << entry.error().description();
  // Each operation says the same, and nothing is written anywhere else.
  EXPECT_EQ(store->write("svc", "acct", {}).error().kind(), ErrorKind::NoStorageAccess);
  // These go to the store directly, as no Entry could be opened, and each call tries to connect
  // again.
  EXPECT_EQ(store->read("svc", "acct").error().kind(), ErrorKind::NoStorageAccess);
  EXPECT_EQ(store->remove("svc", "acct").error().kind(), ErrorKind::NoStorageAccess);
}

// The bus can be reached, but no keyring runs on it and no service files can start one, so opening
// the service fails and gives the same error kind as having no bus.
TEST(SecretServiceStore, UnavailableOnABusWithoutSecretService) {
  PrivateSession session(false);
  ASSERT_TRUE(session.bus_started()) << session.logs();
  auto entry = Entry::open(std::make_shared<SecretServiceStore>("com.tabrinhold.parvello"), "svc", "acct");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind(), ErrorKind::NoStorageAccess) << entry.error().description();
}

}  // namespace
}  // namespace parvello::credstore

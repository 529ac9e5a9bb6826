// The Qt backend for real: its own virtual display, a page server on
// 127.0.0.1, and the framework on top, driven from a second thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/fs/own_folder.h"
#include "platform/host/core.h"
#include "platform/host/qt/page_box.h"
#include "platform/host/qt/qt_backend.h"

// After the framework's headers: Qt's `emit` keyword would rename a member there.
#include <QApplication>

namespace parvello::host::qt {
namespace {

using namespace std::chrono_literals;

// Speaks the web channel's message protocol, as the interface's adapter does.
constexpr const char* kChromePage = R"(<!doctype html><title>chrome</title><script>
const t = qt.webChannelTransport; let n = 0; const waiting = new Map(); let info, obj = 'parvello';
t.onmessage = (m) => { const d = JSON.parse(m.data);
  if (d.type === 10) { const f = waiting.get(d.id); waiting.delete(d.id); f && f(d.data); }
  else if (d.type === 1 && d.object === obj) {
    const name = info.signals.find(s => s[1] === d.signal)[0];
    if (name === 'answered') window.answers.push(d.args);
    if (name === 'event') window.events.push(d.args);
  } };
window.answers = []; window.events = [];
const exec = (m) => new Promise(r => { const id = n++; waiting.set(id, r); t.send(JSON.stringify({...m, id})); });
exec({type: 3}).then(objects => { info = objects[obj];
  window.label = info.properties.find(p => p[1] === 'windowLabel')[3];
  for (const s of info.signals) t.send(JSON.stringify({type: 7, object: obj, signal: s[1]}));
  t.send(JSON.stringify({type: 4}));
  window.call = (id, command, args) => t.send(JSON.stringify({type: 6, object: obj, id: n++,
      method: info.methods.find(m => m[0] === 'invoke')[1], args: [id, command, JSON.stringify(args || {})]}));
  window.ready = true; });
</script>)";

// A virtual display for the test's process.
class Display {
 public:
  Display() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The display ends with the test, however the test ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~Display() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return pid_ > 0 && std::getenv("DISPLAY"); }

 private:
  pid_t pid_ = -1;
};

// A socket listening on 127.0.0.1 at a port the system chooses, which
// `port` is set to.
int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 16);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Serves one fixed page to every request until stopped; `headers` (each
// line ending in CRLF) go with it.
class PageServer {
 public:
  // `held`: the body is said to be a megabyte longer than `page`, and the
  // rest never comes (a download that stays under way).
  explicit PageServer(std::string page, std::string headers = "Content-Type: text/html\r\n", bool held = false)
      : page_(std::move(page)), headers_(std::move(headers)), fd_(listen_on_loopback(port_)) {
    thread_ = std::thread([this, held] {
      while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        // The engine may open a connection it never sends on (a preconnect):
        // the destructor shuts it down, so the read cannot hold the end.
        {
          std::lock_guard lock(mutex_);
          if (stopping_) {
            ::close(c);
            return;
          }
          connection_ = c;
        }
        char buf[4096];
        (void)::read(c, buf, sizeof buf);
        std::string reply = "HTTP/1.1 200 OK\r\n" + headers_ + "Connection: close\r\nContent-Length: " +
                            std::to_string(page_.size() + (held ? 1000000 : 0)) + "\r\n\r\n" + page_;
        (void)::write(c, reply.data(), reply.size());
        // Until the engine lets go of the connection, or the server stops.
        if (held) (void)::read(c, buf, sizeof buf);
        {
          std::lock_guard lock(mutex_);
          connection_ = -1;
        }
        ::close(c);
      }
    });
  }
  ~PageServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page.html"; }

 private:
  std::string page_;
  std::string headers_;
  int port_ = 0;  // before fd_, which sets it
  int fd_ = -1;
  std::mutex mutex_;
  int connection_ = -1;
  bool stopping_ = false;
  std::thread thread_;
};

// Serves one file that honours Range: a request without one gets the
// first half and a cut connection; a request for the rest waits until
// `release` before it is answered, so the engine's resumption stays under
// way as long as the test needs.
class CuttingServer {
 public:
  explicit CuttingServer(std::string body) : body_(std::move(body)), fd_(listen_on_loopback(port_)) {
    thread_ = std::thread([this] {
      while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const auto n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t from = 0;
        if (auto at = request.find("Range: bytes="); at != std::string::npos) {
          from = std::stoul(request.substr(at + 13));
          std::unique_lock lock(mutex_);
          ranged_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return released_ || stopping_; });
        }
        const std::string headers = "Content-Type: application/octet-stream\r\n"
                                    "Content-Disposition: attachment; filename=\"cut.bin\"\r\n"
                                    "Accept-Ranges: bytes\r\nETag: \"cut-1\"\r\nConnection: close\r\n";
        std::string reply;
        if (from == 0) {
          reply = "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" +
                  body_.substr(0, body_.size() / 2);
        } else {
          reply = "HTTP/1.1 206 Partial Content\r\n" + headers + "Content-Range: bytes " + std::to_string(from) + "-" +
                  std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()) +
                  "\r\nContent-Length: " + std::to_string(body_.size() - from) + "\r\n\r\n" + body_.substr(from);
        }
        (void)::write(c, reply.data(), reply.size());
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
      }
    });
  }
  ~CuttingServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cut.bin"; }
  // Whether the engine asked for the rest.
  bool wait_ranged() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [this] { return ranged_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::string body_;
  int port_ = 0;  // before fd_, which sets it
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ranged_ = false;
  bool released_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Takes connections and never answers them: a host that does not answer.
class SilentServer {
 public:
  // The kernel completes the connections; nobody reads them.
  SilentServer() : fd_(listen_on_loopback(port_)) {}
  ~SilentServer() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/never"; }

 private:
  int port_ = 0;  // before fd_, which sets it
  int fd_ = -1;
};

// A port on 127.0.0.1 that nothing listens on: connections are refused.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Runs a script in a webview from the driver thread and waits for its JSON.
// A fetch is an XHR-like request in the engine's resource contexts.
void check_context(ResourceContext context) { EXPECT_EQ(context, ResourceContext::XmlHttpRequest); }

json::Value eval(const AppHost& host, const std::string& label, const std::string& script) {
  // Every failure reads as null, so a waiting caller tries again.
  auto view = host.find_webview(label);
  if (!view) return json::Value();
  auto promise = std::make_shared<std::promise<json::Value>>();
  auto future = promise->get_future();
  auto sent = view->eval_with_result(script, [promise](Result<json::Value> r) {
    promise->set_value(r ? *r : json::Value());
  });
  if (!sent) return json::Value();
  if (future.wait_for(20s) != std::future_status::ready) return json::Value();
  return future.get();
}

json::Value wait_for(const AppHost& host, const std::string& label, const std::string& script) {
  for (int i = 0; i < 300; ++i) {
    auto v = eval(host, label, script);
    if (!v.is_null() && !(v.is_bool() && !*v.as_bool())) return v;
    std::this_thread::sleep_for(50ms);
  }
  return json::Value();
}

TEST(QtBackendLive, ChromeBridgeAccessCheckAndContentPage) {
  Display display;
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  // A bare virtual display has no session bus, and Qt's accessibility
  // bridge would wait for one to start.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  PageServer server("<!doctype html><title>Local page</title><p>hello");


  auto data = std::filesystem::temp_directory_path() / ("parvello-qt-test-" + std::to_string(::getpid()));
  QtBackendOptions options;
  options.data_dir = data;
  options.identifier = "com.example.qt-test";
  // The chrome page, for every path.
  options.assets = [](std::string_view) -> Result<AppAsset> {
    return AppAsset{"text/html", std::vector<std::uint8_t>(kChromePage, kChromePage + std::strlen(kChromePage))};
  };
  auto backend = make_qt_backend({"host_qt_test"}, options);
  ASSERT_TRUE(backend) << backend.error();

  AccessList acl;
  AccessList::Entry entry;
  entry.webview_patterns = {"main"};
  acl.allow("ping", entry);
  acl.allow("plugin:event|listen", entry);
  WindowConfig main;
  main.size = LogicalSize{900, 600};
  std::atomic<int> pings{0};
  AppBuilder builder;
  builder.access_list(std::move(acl)).windows({main}).invoke_handler([&pings](Invocation inv) -> bool {
    if (inv.command != "ping") return false;
    ++pings;
    inv.resolver.resolve(json::Value(json::Object{{"origin", json::Value(inv.origin)}}));
    return true;
  });
  auto app = builder.build(std::move(*backend));
  ASSERT_TRUE(app) << app.error();
  AppHost host = app->handle();

  std::vector<std::string> failures;
  std::string title;
  auto check = [&failures](bool ok, std::string what) {
    if (!ok) failures.push_back(std::move(what));
  };
  std::thread driver([&] {
    for (int i = 0; i < 200 && !host.find_webview("main"); ++i) std::this_thread::sleep_for(50ms);
    check(wait_for(host, "main", "window.ready === true").is_bool(), "chrome page never got its bridge");
    check(json::write(eval(host, "main", "location.href")) == "\"parvello-app://localhost/index.html\"", "chrome address");
    check(json::write(eval(host, "main", "window.label")) == "\"main\"", "window label");
    // One answer per call; the framework's text for a refused command comes as a plain string.
    eval(host, "main", "call(1, 'ping', {}); call(2, 'secret', {}); true");
    auto answers = wait_for(host, "main", "window.answers.length >= 2 ? JSON.stringify(window.answers) : false");
    std::string text = answers.is_string() ? *answers.as_string() : "";
    check(text.find("[1,true,\"{\\\"origin\\\":\\\"parvello-app://localhost\\\"}\"]") != std::string::npos,
          "ping answer: " + text);
    check(text.find("[2,false,\"\\\"Command secret not allowed by ACL\\\"\"]") != std::string::npos,
          "refusal: " + text);
    // Events reach the chrome page through the bridge, once it listens.
    eval(host, "main", "call(3, 'plugin:event|listen', {event: 'hello'}); true");
    wait_for(host, "main", "window.answers.length >= 3");
    host.emit_event_to("main", "hello", json::Value(7));
    check(wait_for(host, "main", "window.events.length > 0 ? JSON.stringify(window.events) : false").is_string(),
          "event not delivered");

    ContentWebviewConfig tab;
    tab.label = "tab-1";
    tab.url = server.url();
    tab.bounds = Bounds{0, 80, 900, 520};
    tab.hooks.title_changed = [&title](const HostWebview&, const std::string& t, const std::string&) { title = t; };
    auto view = host.create_content_webview("main", tab);
    check(view.has_value(), "content webview");
    check(wait_for(host, "tab-1", "document.readyState === 'complete' && document.title === 'Local page'").is_bool(),
          "content page never loaded");
    // The content page reports over its own channel, as the text it posted,
    // with its own address as the sender; its scripts never reach the
    // channel, let alone the bridge.
    std::mutex message_mutex;
    std::vector<WebMessage> messages;
    (void)host.with_native_webview("tab-1", [&](EngineWebview& engine) {
      engine.on_web_message([&](const WebMessage& m) {
        std::lock_guard lock(message_mutex);
        messages.push_back(m);
      });
    });
    eval(host, "tab-1", "window.chrome.webview.postMessage('{\"kind\":\"icon\"}'); true");
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(message_mutex);
        if (!messages.empty()) break;
      }
      std::this_thread::sleep_for(20ms);
    }
    {
      std::lock_guard lock(message_mutex);
      check(messages.size() == 1 && messages[0].json == "\"{\\\"kind\\\":\\\"icon\\\"}\"" &&
                messages[0].source_url == server.url(),
            "page report");
    }
    check(json::write(eval(host, "tab-1", "typeof qt")) == "\"undefined\"", "content page sees the channel");
    check(json::write(eval(host, "tab-1", "({a: [1, 'x']})")) == "{\"a\":[1,\"x\"]}", "script JSON result");
    auto url = host.webview_url("tab-1");
    check(url && *url == server.url(), "content url");

    // A request the browser answers is blocked: the page sees it fail.
    std::atomic<int> answered{0};
    (void)host.with_native_webview("tab-1", [&answered](EngineWebview& engine) {
      engine.on_web_resource_requested([&answered](const WebResourceRequest& r) -> std::optional<WebResourceResponse> {
        if (r.uri.find("/ad.js") == std::string::npos) return std::nullopt;
        ++answered;
        check_context(r.resource_context);
        return WebResourceResponse{204, "No Content", {}, {}};
      });
    });
    // A promise is not awaited (the other engine does not either): it reads as {}.
    check(json::write(eval(host, "tab-1", "fetch('/ad.js').then(() => window.fetched = 'loaded', "
                                          "() => window.fetched = 'blocked')")) == "{}", "promise result");
    auto fetched = wait_for(host, "tab-1", "window.fetched || false");
    check(json::write(fetched) == "\"blocked\"", "blocked request: " + json::write(fetched));
    check(answered.load() == 1, "interceptor saw the request");

    // A download in a normal page and one in a private page: the engine
    // numbers its requests per profile, so both would be its first; the
    // keys the program sees name one download each.
    PageServer file_server("file body", "Content-Type: application/octet-stream\r\n"
                                        "Content-Disposition: attachment; filename=\"f.bin\"\r\n");
    std::mutex download_mutex;
    std::vector<std::pair<std::string, std::uint64_t>> requested;
    std::vector<std::pair<std::string, std::uint64_t>> finished;
    auto download_hook = [&download_mutex, &requested, &finished, &data](const HostWebview& view, DownloadEvent& e) {
      std::lock_guard lock(download_mutex);
      if (e.kind == DownloadEvent::Kind::Requested) {
        e.destination = data / ("download-" + view.label() + ".bin");
        requested.emplace_back(view.label(), e.key.value_or(0));
      } else if (e.success) {
        finished.emplace_back(view.label(), e.key.value_or(0));
      }
      return true;
    };
    for (const auto& [label, incognito] : {std::pair{"dl-normal", false}, std::pair{"dl-private", true}}) {
      ContentWebviewConfig downloading;
      downloading.label = label;
      downloading.url = file_server.url();
      if (incognito) downloading.private_session = 1;
      downloading.bounds = Bounds{0, 80, 900, 520};
      downloading.hooks.download = download_hook;
      check(host.create_content_webview("main", downloading).has_value(), std::string("webview ") + label);
      for (int i = 0; i < 600; ++i) {
        {
          std::lock_guard lock(download_mutex);
          if (std::ranges::any_of(finished, [&](const auto& f) { return f.first == label; })) break;
        }
        std::this_thread::sleep_for(50ms);
      }
    }
    {
      std::lock_guard lock(download_mutex);
      check(requested.size() == 2 && finished.size() == 2, "two downloads requested and finished");
      if (requested.size() == 2 && finished.size() == 2) {
        check(requested[0].second != requested[1].second,
              "download keys: " + std::to_string(requested[0].second) + " and " + std::to_string(requested[1].second));
        for (const auto& f : finished) {
          check(std::ranges::find(requested, f) != requested.end(), "Finished carries its Requested key: " + f.first);
        }
      }
    }
    for (const char* label : {"dl-normal", "dl-private"}) {
      if (auto view = host.find_webview(label)) (void)view->close();
    }
    // A private session's download under way goes with the session: the
    // engine cancels it and removes what it had written.
    PageServer held("the first part", "Content-Type: application/octet-stream\r\n"
                                      "Content-Disposition: attachment; filename=\"held.bin\"\r\n", true);
    const std::filesystem::path held_file = data / "held.bin";
    std::atomic<bool> held_finished{false};
    std::atomic<int> held_reason{-1};
    ContentWebviewConfig holding;
    holding.label = "dl-held";
    holding.url = held.url();
    holding.private_session = 2;
    holding.bounds = Bounds{0, 80, 900, 520};
    holding.hooks.download = [&](const HostWebview&, DownloadEvent& e) {
      if (e.kind == DownloadEvent::Kind::Requested) {
        e.destination = held_file;
      } else {
        held_reason = static_cast<int>(e.reason);
        held_finished = true;
      }
      return true;
    };
    check(host.create_content_webview("main", holding).has_value(), "webview dl-held");
    const auto written = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().filename().string().starts_with("held.bin")) return true;
      }
      return false;
    };
    for (int i = 0; i < 600 && !written(); ++i) std::this_thread::sleep_for(50ms);
    check(written(), "the held download writes its first part");
    host.end_private_session(2);
    for (int i = 0; i < 600 && !held_finished; ++i) std::this_thread::sleep_for(50ms);
    check(held_finished && held_reason == static_cast<int>(DownloadInterruptReason::UserCanceled),
          "the session's download cancelled: reason " + std::to_string(held_reason.load()));
    for (int i = 0; i < 600 && written(); ++i) std::this_thread::sleep_for(50ms);
    check(!written(), "nothing of the cancelled download left");
    if (auto view = host.find_webview("dl-held")) (void)view->close();

    // The engine resumes a download whose connection was cut by asking for
    // it again; its tab goes to a page of another site meanwhile, so the
    // resumption comes with no page. The download goes on under its one key
    // and ends complete, with every byte. It is written into a folder of its
    // own reached through a held descriptor; moved away before the engine
    // resumes, with a link to another folder put at its name that holds a
    // file of the name the engine writes, the folder still gets every byte,
    // and the other folder's file stays as it was.
    {
      std::string body(400000, '\0');
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
      CuttingServer cutting(body);
      PageServer linking("<!doctype html><title>Linking</title><a href=\"" + cutting.url() + "\">file</a>");
      PageServer away("<!doctype html><title>Away</title>");
      std::string away_url = away.url();
      away_url.replace(away_url.find("127.0.0.1"), 9, "localhost");
      const auto cut_folder = fs::make_own_folder(data / "cut-part");
      check(cut_folder.has_value(), "the download's folder made");
      auto held_folder = fs::HeldOwnFolder::hold(data / "cut-part", cut_folder.value_or(fs::FileIdentity{}));
      check(held_folder.has_value(), "the download's folder held");
      const std::filesystem::path cut_file = held_folder ? held_folder->path() / "cut.bin" : data / "cut.bin";
      std::mutex cut_mutex;
      std::vector<std::uint64_t> cut_keys;
      std::vector<DownloadEvent> cut_ends;
      ContentWebviewConfig cutter;
      cutter.label = "dl-cut";
      cutter.url = linking.url();
      cutter.bounds = Bounds{0, 80, 900, 520};
      cutter.hooks.download = [&](const HostWebview&, DownloadEvent& e) {
        std::lock_guard lock(cut_mutex);
        if (e.kind == DownloadEvent::Kind::Requested) {
          e.destination = cut_file;
          cut_keys.push_back(e.key.value_or(0));
        } else {
          cut_ends.push_back(e);
        }
        return true;
      };
      check(host.create_content_webview("main", cutter).has_value(), "webview dl-cut");
      check(wait_for(host, "dl-cut", "document.title === 'Linking'").is_bool(), "the linking page never loaded");
      eval(host, "dl-cut", "document.querySelector('a').click(); true");
      check(cutting.wait_ranged(), "the engine never asked for the rest of the cut download");
      (void)host.find_webview("dl-cut")->navigate(away_url);
      check(wait_for(host, "dl-cut", "document.title === 'Away'").is_bool(), "the tab never went away");
      std::error_code swap;
      std::filesystem::rename(data / "cut-part", data / "cut-moved", swap);
      std::filesystem::create_directory(data / "theirs", swap);
      std::ofstream(data / "theirs" / "cut.bin.download") << "the user's";
      std::filesystem::create_directory_symlink(data / "theirs", data / "cut-part", swap);
      check(!swap, "the folder swapped: " + swap.message());
      cutting.release();
      const auto ends = [&] {
        std::lock_guard lock(cut_mutex);
        return cut_ends.size();
      };
      for (int i = 0; i < 600 && ends() == 0; ++i) std::this_thread::sleep_for(50ms);
      std::lock_guard lock(cut_mutex);
      check(cut_keys.size() == 1 && cut_ends.size() == 1, "one download asked for and ended: " +
                                                              std::to_string(cut_keys.size()) + " and " +
                                                              std::to_string(cut_ends.size()));
      if (cut_keys.size() == 1 && cut_ends.size() == 1) {
        check(cut_ends[0].success && cut_ends[0].key == cut_keys[0],
              "the resumed download's end: reason " + std::to_string(static_cast<int>(cut_ends[0].reason)));
      }
      std::ifstream in(data / "cut-moved" / "cut.bin", std::ios::binary);
      const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      check(written == body, "the resumed file has " + std::to_string(written.size()) + " bytes, not the body");
      std::ifstream theirs(data / "theirs" / "cut.bin.download", std::ios::binary);
      const std::string kept((std::istreambuf_iterator<char>(theirs)), std::istreambuf_iterator<char>());
      check(kept == "the user's" && !std::filesystem::exists(data / "theirs" / "cut.bin"),
            "the other folder's file: \"" + kept + "\"");
      if (auto view = host.find_webview("dl-cut")) (void)view->close();
    }

    // The private session ended: no page joins it any more.
    host.end_private_session(1);
    ContentWebviewConfig late;
    late.label = "late-private";
    late.url = file_server.url();
    late.private_session = 1;
    auto refused = host.create_content_webview("main", late);
    check(!refused && refused.error() == "the private session has ended", "a page of an ended private session refused");

    // A page's alert waits in the page for its box, drawn over the page's
    // view; nothing else waits for it: the chrome's script answers while the
    // box is up (a box waited for on the main thread would hold every
    // page). Closing the webview under the box takes the box with it.
    PageServer alerting("<!doctype html><title>Alerting</title>"
                        "<script>setTimeout(() => alert('still open'), 50)</script>");
    ContentWebviewConfig alert_tab;
    alert_tab.label = "alerting";
    alert_tab.url = alerting.url();
    alert_tab.bounds = Bounds{0, 80, 900, 520};
    check(host.create_content_webview("main", alert_tab).has_value(), "alerting webview");
    const auto box_shown = [&host] {
      auto answer = std::make_shared<std::promise<bool>>();
      auto future = answer->get_future();
      if (!host.post_to_main_thread([answer] {
            bool shown = false;
            for (QWidget* w : QApplication::allWidgets()) shown = shown || (qobject_cast<PageBox*>(w) && w->isVisible());
            answer->set_value(shown);
          })) {
        return false;
      }
      return future.wait_for(20s) == std::future_status::ready && future.get();
    };
    bool shown = false;
    for (int i = 0; i < 600 && !(shown = box_shown()); ++i) std::this_thread::sleep_for(50ms);
    check(shown, "the page's alert never showed its box");
    check(json::write(eval(host, "main", "window.label")) == "\"main\"", "the chrome while a page's box is up");
    check(host.find_webview("alerting")->close().has_value(), "close under a box");
    bool gone = false;
    for (int i = 0; i < 600 && !(gone = !box_shown()); ++i) std::this_thread::sleep_for(50ms);
    check(gone, "the page's box outlived its webview");
    check(!host.find_webview("alerting"), "the webview under the box still listed");
    check(json::write(eval(host, "main", "window.label")) == "\"main\"", "the chrome after the box");

    // Navigations as the engine reports them: which is the backend's own load
    // of an address, and when the document on screen changes.
    {
      PageServer other("<!doctype html><title>Other page</title><p>other");
      SilentServer silent;
      const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/refused";
      std::mutex seen_mutex;
      std::vector<std::string> seen;
      auto note = [&seen_mutex, &seen](std::string line) {
        std::lock_guard lock(seen_mutex);
        seen.push_back(std::move(line));
      };
      auto lines = [&seen_mutex, &seen] {
        std::lock_guard lock(seen_mutex);
        return seen;
      };
      auto count = [&](const std::string& line) { return std::ranges::count(lines(), line); };
      auto has = [&](const std::string& line) { return count(line) > 0; };
      auto all_lines = [&] {
        std::string text;
        for (const auto& line : lines()) text += "\n  " + line;
        return text;
      };
      auto wait_line = [&](const std::string& line, long times = 1) {
        for (int i = 0; i < 600 && count(line) < times; ++i) std::this_thread::sleep_for(50ms);
        check(count(line) >= times, "no `" + line + "` (" + std::to_string(times) + ") among:" + all_lines());
      };
      ContentWebviewConfig nav;
      nav.label = "tab-nav";
      nav.url = server.url();
      nav.bounds = Bounds{0, 80, 900, 520};
      nav.hooks.page_load = [note](const HostWebview&, const PageLoad& load) {
        if (load.phase == PageLoadPhase::Finished) return note("finished " + load.url);
        note(std::string(load.kind == NavigationKind::AddressLoad ? "load " : "other ") + load.url);
      };
      nav.hooks.committed = [note](const HostWebview&, const DocumentCommitted& c) {
        note((c.same_document ? "moved " : "committed ") + c.url);
      };
      check(host.create_content_webview("main", nav).has_value(), "navigation webview");
      (void)host.with_native_webview("tab-nav", [note](EngineWebview& engine) {
        engine.on_navigation_completed([note](const NavigationCompleted& c) {
          if (!c.success) note("failed " + c.url);
        });
      });
      wait_line("load " + server.url());
      wait_line("committed " + server.url());
      wait_line("finished " + server.url());
      // A page's navigation to a host that never answers: it starts, and the
      // page on screen stays until it is stopped.
      eval(host, "tab-nav", "location.href = " + json::write(json::Value(silent.url())) + "; true");
      wait_line("other " + silent.url());
      check(json::write(eval(host, "tab-nav", "location.href")) == json::write(json::Value(server.url())),
            "the page on screen while the navigation is pending");
      const auto pending_url = host.webview_url("tab-nav");
      check(pending_url && *pending_url == server.url(), "the webview's address while pending");
      (void)host.with_native_webview("tab-nav", [](EngineWebview& engine) { (void)engine.stop(); });
      wait_line("finished " + server.url());
      check(!has("committed " + silent.url()), "a navigation that never answered committed");
      // The document moving within itself, then the page going to about:blank.
      const std::string origin = server.url().substr(0, server.url().rfind('/'));
      eval(host, "tab-nav", "history.pushState({}, '', '/pushed'); true");
      wait_line("moved " + origin + "/pushed");
      eval(host, "tab-nav", "location.href = 'about:blank'; true");
      wait_line("committed about:blank");
      // A failed navigation: the engine's error page commits at its address
      // before the failure is reported.
      eval(host, "tab-nav", "location.href = " + json::write(json::Value(refused)) + "; true");
      wait_line("failed " + refused);
      {
        const auto all = lines();
        const auto commit = std::ranges::find(all, "committed " + refused);
        check(commit != all.end() && commit < std::ranges::find(all, "failed " + refused),
              "the error page's commit before the failure");
      }
      // The browser's own loads, back and forward; then the page's history.back().
      (void)host.find_webview("tab-nav")->navigate(other.url());
      wait_line("committed " + other.url());
      (void)host.find_webview("tab-nav")->navigate(server.url());
      wait_line("committed " + server.url(), 2);
      (void)host.with_native_webview("tab-nav", [](EngineWebview& engine) { (void)engine.go_back(); });
      wait_line("committed " + other.url(), 2);
      (void)host.with_native_webview("tab-nav", [](EngineWebview& engine) { (void)engine.go_forward(); });
      wait_line("committed " + server.url(), 3);
      eval(host, "tab-nav", "history.back(); true");
      wait_line("committed " + other.url(), 3);
      // Only the backend's own loads are loads: the browser's back and forward
      // are steps like the page's own history.back().
      check(count("load " + other.url()) == 1 && count("load " + server.url()) == 2 &&
                count("other " + other.url()) == 2 && count("other " + server.url()) == 1,
            "the kinds of the steps:" + all_lines());
      (void)host.find_webview("tab-nav")->close();
    }

    // A closed webview is gone; its scripts fail instead of waiting.
    check(host.find_webview("tab-1")->close().has_value(), "close");
    for (int i = 0; i < 100 && host.find_webview("tab-1"); ++i) std::this_thread::sleep_for(20ms);
    check(!host.find_webview("tab-1"), "closed webview still listed");
    host.exit(0);
  });
  auto code = app->run({});
  driver.join();
  std::filesystem::remove_all(data);
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(pings.load(), 1);
  EXPECT_EQ(title, "Local page");
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace parvello::host::qt

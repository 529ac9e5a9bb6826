/*
 * Turns request lines into calls on a HeadlessSession and writes one JSON answer line for each.
 * headless_main parses the arguments and gives run_driver a line source over standard input;
 * run_driver keeps one session for the whole loop, skips blank lines and passes the others to
 * handle_driver_line, which picks a branch by `op`. `start` has to come first, since the other ops
 * are refused until the session has started. The loop ends on a successful `exit`, at the end of
 * the input or on a termination signal, and in the last two cases a started application is still
 * told to exit before the return.
 */
#include "platform/host/headless/headless_driver.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include "platform/host/launch_endpoints.h"
#include "platform/host/termination_signals.h"

namespace parvello::host::headless {

namespace {

using json::Value;

constexpr const char* kUsage = "usage: parvello-headless --data-dir DIR [-- LAUNCH_ARGS...]";

std::string ok_line(Value value) {
  json::Object o;
  o.set("ok", std::move(value));
  return json::write(Value(std::move(o)));
}

std::string err_line(const std::string& text) {
  json::Object o;
  o.set("err", text);
  return json::write(Value(std::move(o)));
}

std::string pending_line(std::uint64_t id) {
  json::Object o;
  o.set("pending", id);
  return json::write(Value(std::move(o)));
}

// A call without a result becomes {"pending":id}, and the client asks again later with `answer`
// and that id. The result is an optional around an expected, so the first star reaches the outcome
// and the second its value.
std::string call_line(const HeadlessSession::Call& call) {
  if (!call.result) return pending_line(call.id);
  return *call.result ? ok_line(**call.result) : err_line(call.result->error());
}

// The members are tried in the order `fail`, `write`, `delete`, and the first that applies
// decides: a request with both `fail` and `write` stores nothing. With none of them the stored
// secret is read.
std::string credential_line(HeadlessSession& session, const Value& request) {
  const Value* service = request.find("service");
  const Value* name = request.find("name");
  if (!service || !service->as_string() || !name || !name->as_string()) {
    return err_line("parvello-headless: credential needs texts `service` and `name`");
  }
  auto& store = session.credentials();
  const std::string& s = *service->as_string();
  const std::string& n = *name->as_string();
  if (const Value* fail = request.find("fail")) {
    static const std::map<std::string, TestCredentialStore::Operation> kOperations = {
        {"open", TestCredentialStore::Operation::Open},
        {"read", TestCredentialStore::Operation::Read},
        {"write", TestCredentialStore::Operation::Write},
        {"delete", TestCredentialStore::Operation::Delete}};
    // A `fail` that is not a text gets the same end iterator as an unknown word, so one error
    // answer covers both.
    auto it = fail->as_string() ? kOperations.find(*fail->as_string()) : kOperations.end();
    if (it == kOperations.end()) return err_line("parvello-headless: `fail` is \"open\", \"read\", \"write\" or \"delete\"");
    store.fail_next(s, n, it->second);
    return ok_line(true);
  }
  if (const Value* write = request.find("write")) {
    if (!write->as_string()) return err_line("parvello-headless: `write` is a text");
    // The secret is stored in its encoded form, which the read at the end of this function undoes
    // with decode_secret. A text that cannot be encoded gives an error and leaves the store as it
    // was.
    auto encoded = credstore::encode_secret(*write->as_string());
    if (!encoded) return err_line(encoded.error().description());
    store.memory().put_stored(s, n, std::vector<std::uint8_t>(encoded->begin(), encoded->end()));
    return ok_line(true);
  }
  // Only the boolean true deletes; false or a text falls through to the read below. The result of
  // the removal is dropped, so the answer is the same whether or not something was stored.
  if (const Value* del = request.find("delete"); del && del->as_bool() == std::optional<bool>(true)) {
    (void)store.memory().remove(s, n);
    return ok_line(true);
  }
  auto stored = store.memory().stored(s, n);
  // Nothing stored is an answer, {"ok":null}, and not an error.
  if (!stored) return ok_line(Value());
  auto text = credstore::decode_secret(*stored);
  if (!text) return err_line(text.error().description());
  return ok_line(Value(*text));
}

}  // namespace

// `--data-dir /tmp/x -- a b` gives the directory /tmp/x and the launch arguments a and b. What
// follows the first `--` is copied unread, so options meant for the application pass through. A
// second `--data-dir`, or one with no value after it, ends in the error that names it.
Result<DriverOptions> parse_driver_args(const std::vector<std::string>& args) {
  DriverOptions options;
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      options.launch_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (args[i] == "--data-dir" && i + 1 < args.size() && !have_dir) {
      // The increment here uses up the directory, so that the loop does not take it for an
      // argument of its own.
      options.data_dir = args[++i];
      have_dir = true;
      continue;
    }
    return std::unexpected("unexpected argument `" + args[i] + "`\n" + kUsage);
  }
  // An empty directory counts as a missing one.
  if (!have_dir || options.data_dir.empty()) return std::unexpected(Error(kUsage));
  return options;
}

// A bad request comes back as an `err` line and leaves the loop running. The ops that report what
// the application did settle first, so that their answer includes the work set off by earlier
// lines.
std::string handle_driver_line(HeadlessSession& session, const std::string& line, bool& stop) {
  auto parsed = json::parse(line);
  if (!parsed) return err_line("parvello-headless: not a JSON line: " + parsed.error().to_string());
  const Value& request = *parsed;
  const Value* op_value = request.find("op");
  if (!request.is_object() || !op_value || !op_value->as_string()) {
    return err_line("parvello-headless: a request is an object with a text `op`");
  }
  const std::string& op = *op_value->as_string();
  if (op == "start") {
    HeadlessSession::StartOptions start_options;
    // Both members of `start` are optional, but a malformed one refuses the request before the
    // session is touched, so the client can send `start` again.
    if (const Value* endpoints = request.find("endpoints")) {
      auto read = read_launch_endpoints(*endpoints);
      if (!read) return err_line("parvello-headless: " + read.error());
      start_options.endpoints = std::move(*read);
    }
    if (const Value* exe = request.find("exePath")) {
      if (!exe->as_string()) return err_line("parvello-headless: start's `exePath` must be a text");
      start_options.executable = std::filesystem::path(*exe->as_string());
    }
    auto started = session.start(std::move(start_options));
    return started ? ok_line(true) : err_line(started.error());
  }
  if (!session.started()) return err_line("parvello-headless: the application is not started");
  if (op == "invoke") {
    const Value* webview = request.find("webview");
    const Value* cmd = request.find("cmd");
    if (!webview || !webview->as_string() || !cmd || !cmd->as_string()) {
      return err_line("parvello-headless: invoke needs text members `webview` and `cmd`");
    }
    const Value* args = request.find("args");
    std::optional<std::string> origin;
    // An `origin` that is not a text is treated as absent, and a missing `args` is sent as an
    // empty object.
    if (const Value* o = request.find("origin"); o && o->as_string()) origin = *o->as_string();
    Value object_args = args ? *args : Value(json::Object());
    return call_line(session.invoke(*webview->as_string(), *cmd->as_string(), object_args, origin));
  }
  if (op == "answer") {
    const Value* id = request.find("id");
    if (!id || !id->as_u64()) return err_line("parvello-headless: answer needs a number `id`");
    // Settling first lets a pending call finish if it can by now. The result is removed as it is
    // handed over, so a second `answer` for the same id gives an error.
    session.settle();
    HeadlessSession::Call call;
    call.id = *id->as_u64();
    call.result = session.answer(call.id);
    return call_line(call);
  }
  if (op == "events") {
    session.settle();
    return ok_line(session.take_events());
  }
  if (op == "advance") {
    const Value* ms = request.find("ms");
    if (!ms || !ms->as_u64()) return err_line("parvello-headless: advance needs a whole number `ms`");
    session.advance(std::chrono::milliseconds(*ms->as_u64()));
    return ok_line(true);
  }
  if (op == "state") {
    session.settle();
    return ok_line(session.state());
  }
  if (op == "log") {
    session.settle();
    json::Array lines;
    for (auto& l : session.take_log()) lines.push_back(Value(std::move(l)));
    return ok_line(Value(std::move(lines)));
  }
  if (op == "calls") {
    session.settle();
    return ok_line(session.take_calls());
  }
  if (op == "scripts") {
    const Value* webview = request.find("webview");
    if (!webview || !webview->as_string()) return err_line("parvello-headless: scripts needs a text member `webview`");
    session.settle();
    return ok_line(session.take_scripts(*webview->as_string()));
  }
  if (op == "engine") {
    auto outcome = session.engine(request);
    return outcome ? ok_line(std::move(*outcome)) : err_line(outcome.error());
  }
  if (op == "credential") return credential_line(session, request);
  if (op == "random") {
    const Value* fail = request.find("fail");
    if (!fail || !fail->as_bool()) return err_line("parvello-headless: random needs a boolean `fail`");
    session.set_random_fails(*fail->as_bool());
    return ok_line(true);
  }
  if (op == "clock") {
    const Value* ms = request.find("unixMs");
    // A missing `unixMs` and a fractional one both leave this empty and share one error; negative
    // numbers are accepted.
    std::optional<std::int64_t> value;
    if (ms) value = ms->as_i64();
    if (!value) return err_line("parvello-headless: clock needs a whole number `unixMs`");
    // Work that is ready runs under the old wall time before the clock is changed.
    session.settle();
    session.time().set_wall_unix_ms(*value);
    return ok_line(true);
  }
  if (op == "exit") {
    auto done = session.exit(0);
    if (!done) return err_line(done.error());
    // Set only after the exit succeeded; after a failed one the client can go on sending requests.
    stop = true;
    return ok_line(true);
  }
  return err_line("parvello-headless: unknown op `" + op + "`");
}

int run_driver(const LineSource& next_line, std::ostream& out, const DriverOptions& options, AppEntry entry) {
  SessionOptions session_options;
  session_options.data_dir = options.data_dir;
  session_options.launch_args = options.launch_args;
  HeadlessSession session(std::move(entry), session_options);
  bool stop = false;
  while (!stop) {
    auto line = next_line();
    if (!line) break;
    // A blank line gets no answer, so a client must match answers to its non-blank lines. The
    // carriage return is in the set so that an empty line with a CRLF ending counts as blank.
    if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
    // Flushed each time, because a client on a pipe may wait for this answer before it sends the
    // next line.
    out << handle_driver_line(session, *line, stop) << '\n' << std::flush;
  }
  // End of input without `exit` still exits in order.
  if (!stop && session.started()) (void)session.exit(0);
  return 0;
}

int run_driver(std::istream& in, std::ostream& out, const DriverOptions& options, AppEntry entry) {
  return run_driver(
      [&in]() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(in, line)) return std::nullopt;
        return line;
      },
      out, options, std::move(entry));
}

// The buffer and the end flag are shared pointers, so copies of the returned function continue
// from one common position. A read can bring several lines: from "a\nb\nc" the first call gives a,
// the next gives b without reading, and c waits for its newline or the end.
LineSource lines_until_terminated(int fd) {
  auto signal_fd = install_termination_signals();
  auto buffer = std::make_shared<std::string>();
  auto ended = std::make_shared<bool>(false);
  return [fd, signal_fd = signal_fd.value_or(-1), buffer, ended]() -> std::optional<std::string> {
    while (true) {
      if (auto nl = buffer->find('\n'); nl != std::string::npos) {
        std::string line = buffer->substr(0, nl);
        buffer->erase(0, nl + 1);
        return line;
      }
      if (*ended) {
        if (buffer->empty()) return std::nullopt;
        // The exchange empties the buffer, so the call after this one reports the end.
        return std::exchange(*buffer, std::string());  // a last line without its newline
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
      // Waits without a time limit. When no signal descriptor could be installed, the count of 1
      // leaves the second entry out.
      if (::poll(fds, signal_fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      // A signal ends the input at once: the requests after it are not run.
      if (signal_fd >= 0 && fds[1].revents != 0 && take_termination_signal(signal_fd)) return std::nullopt;
      if (fds[0].revents == 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // The end and a read error are treated alike: neither returns here, so that an unfinished
      // line in the buffer is still handed out first.
      if (n <= 0) {
        *ended = true;
        continue;
      }
      buffer->append(chunk, static_cast<std::size_t>(n));
    }
  };
}

int headless_main(int argc, char** argv, AppEntry entry) {
  // With an argc of 0 there is no program name to skip, and the range is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = parse_driver_args(args);
  if (!options) {
    std::fputs((options.error() + "\n").c_str(), stderr);
    return 2;
  }
  std::ios::sync_with_stdio(false);
  return run_driver(lines_until_terminated(STDIN_FILENO), std::cout, *options, std::move(entry));
}

}  // namespace parvello::host::headless

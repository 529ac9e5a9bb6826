/*
 * Saves the active tab's page as one HTML file. save_page first captures the source, then asks for
 * a path with a name made from the tab's title, and last writes the file on the blocking pool. A
 * cancelled dialog is a success without a path, while a dialog that ends without an answer is an
 * error. The steps are coroutines that own their arguments, since the window and its tabs may
 * change during the waits.
 */
#include "src/browser/save_page.h"

#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "src/browser/page_answer.h"
#include "src/browser/page_source.h"
#include "src/store/settings_commands.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/command_caller.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;
using runtime::Task;

constexpr std::size_t kMaxSaveNameChars = 80;

bool is_forbidden_in_name(char32_t c) {
  switch (c) {
    case U'<':
    case U'>':
    case U':':
    case U'"':
    case U'/':
    case U'\\':
    case U'|':
    case U'?':
    case U'*':
      return true;
    default:
      // Control characters are refused too: 0x00 to 0x1F, and 0x7F to 0x9F.
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t c) {
  // The ranges choose one to four bytes, with six bits in each byte after the first. U+00E9 gives
  // 0xC3 0xA9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point of valid UTF-8 (a title is a UTF-8 text) at `at`.
char32_t next_code_point(std::string_view s, std::size_t& at) {
  const auto b = static_cast<unsigned char>(s[at]);
  // The first byte tells how many follow: 0xE2 announces two, so 0xE2 0x80 0xA8 is read as U+2028.
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++at;
  // Stops at the end of the text even if bytes are still due. `at` has moved by at least one, so a
  // caller's loop comes to its end.
  for (; extra > 0 && at < s.size(); --extra, ++at) c = (c << 6) | (static_cast<unsigned char>(s[at]) & 0x3F);
  return c;
}

std::string_view trim_trailing_dots(std::string_view s) {
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

// A name part no other save uses at the same time.
std::string unique_suffix(const AppHost& app) {
  // Eight bytes make a part of 16 hex digits.
  std::array<std::uint8_t, 8> random{};
  (void)app.random_bytes(random);
  std::string unique;
  for (std::uint8_t b : random) {
    constexpr char kHex[] = "0123456789abcdef";
    unique.push_back(kHex[b >> 4]);
    unique.push_back(kHex[b & 0xF]);
  }
  return unique;
}

}  // namespace

using Choice = std::optional<std::filesystem::path>;

host::DialogOptions save_dialog_options(const AppHost& app, const std::string& window_label,
                                        const std::string& title) {
  host::DialogOptions options;
  options.kind = host::DialogOptions::Kind::SaveFile;
  options.file_name = default_save_name(title);
  options.filters = {{"Web page", {"html", "htm"}}};
  options.parent_window = window_label;
  // Where downloads go: the chosen folder, else the desktop's own.
  options.user_folder = host::DialogOptions::UserFolder::Downloads;
  // A configured folder is set in addition to the Downloads choice above; without a store or a
  // setting, only that choice remains.
  if (auto store = managed_store_of(app)) {
    if (auto folder = get_download_dir(*store)) options.directory = std::filesystem::path(*folder);
  }
  return options;
}

// The save dialog's answer; no deadline, the dialog stays open as long as
// the user needs.
Task<Awaited<Choice>> ask_save_path(AppHost app, host::DialogOptions options) {
  std::function<bool(AnswerChannel<Choice>)> begin = [app, options](AnswerChannel<Choice> channel) {
    // The dialog is opened from the main thread. The result of posting goes back as `begin`'s own,
    // which tells the wait whether an answer can be expected at all.
    return app.post_to_main_thread([app, options, channel] {
      app.show_dialog(options, [channel](std::optional<std::vector<std::filesystem::path>> paths) {
        // Cancelling is sent as an answer holding an empty Choice, so that save_page can tell it
        // from a dialog that gave no answer. Only the first path is used.
        channel.send(paths && !paths->empty() ? Choice(paths->front()) : Choice());
      });
    });
  };
  const std::optional<std::chrono::nanoseconds> no_deadline;
  co_return co_await await_answer<Choice>(app, begin, no_deadline);
}

// On the blocking pool: the file replaced whole, or the failure's text.
// Answers the path as text.
Task<host::Result<std::string>> write_saved_page(AppHost app, std::filesystem::path path, std::string bytes) {
  const std::string unique = unique_suffix(app);
  // The captured references point into this coroutine's frame, which stays alive while it is
  // suspended below. `write` must therefore not run after that wait is over.
  std::function<std::optional<std::string>()> write = [&path, &bytes, &unique] {
    auto done = replace_file_contents(path, bytes, unique);
    return done ? std::nullopt : std::optional(done.error());
  };
  auto written = co_await app.spawn_blocking_task(write);
  // There are two layers of failure: the outer one means that the task itself did not complete,
  // the inner text that the file could not be replaced.
  if (!written) co_return std::unexpected(runtime::to_string(written.error()));
  if (*written) co_return std::unexpected(std::move(**written));
  co_return path.string();
}

std::string default_save_name(std::string_view title) {
  std::string replaced;
  for (std::size_t at = 0; at < title.size();) {
    const char32_t c = next_code_point(title, at);
    // A forbidden character becomes a space and is not dropped, so the words stay apart: "a/b"
    // turns into "a b".
    append_utf8(replaced, is_forbidden_in_name(c) ? U' ' : c);
  }
  std::string_view name = text::trim(replaced);
  // Removing dots can uncover spaces, hence the second trim: "Report ..." becomes "Report " and
  // then "Report".
  name = text::trim(trim_trailing_dots(name));
  name = text::truncate_chars(name, kMaxSaveNameChars);
  // Done again because the cut may fall right behind a dot or a space.
  name = text::trim(trim_trailing_dots(name));
  if (name.empty()) return "saved page.html";
  // The extension comes after the cut, so the limit of 80 does not include it.
  return std::string(name) + ".html";
}

host::Result<> replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                                     std::string_view unique) {
  // The unique part goes into the suffix handed over here, such as ".0123456789abcdef.part", so
  // that two saves to the same path do not share it.
  auto replaced = fs::replace_file_contents(path, bytes, "." + std::string(unique) + ".part");
  if (!replaced) return std::unexpected(replaced.error().message());
  return {};
}

namespace {

// The saved file's path; none when the dialog was cancelled.
Task<Answered<std::optional<std::string>>> save_page(AppHost app, std::shared_ptr<BrowserState> state,
                                                     std::string window_label) {
  // Captured before the dialog opens, so the file holds the page as it was then, however long the
  // user takes to choose. A page that cannot be saved also fails here, before any question is put.
  auto document = co_await fetch_page_source(app, state, window_label);
  if (!document) co_return std::unexpected(document.error());
  const std::string title = state->strips.with([&](std::vector<WindowTabs>& strips) {
    WindowTabs& strip = strip_for_window(strips, window_label);
    const TabRecord* tab = strip.active_tab ? find_tab(strip, *strip.active_tab) : nullptr;
    // Without an active tab the title is empty, and the dialog then proposes "saved page.html".
    return tab ? tab->title : std::string();
  });
  const Awaited<Choice> chosen = co_await ask_save_path(app, save_dialog_options(app, window_label, title));
  if (chosen.end != AnswerEnd::Answered) co_return std::unexpected(std::string("the file dialog closed without an answer"));
  // Cancelled: there is no path to report and nothing is written.
  if (!*chosen.value) co_return std::nullopt;
  auto written = co_await write_saved_page(app, **chosen.value, std::move(*document));
  if (!written) co_return std::unexpected(written.error());
  co_return std::optional<std::string>(std::move(*written));
}

}  // namespace

Task<Answered<std::optional<std::string>>> save_page_command(AppHost app, const Invocation& inv) {
  auto state = state_of(app, inv);
  if (!state) co_return std::unexpected(state.error());
  // The label is copied into save_page's own parameter, so its later steps do not depend on `inv`.
  Answered<std::optional<std::string>> result = co_await save_page(app, *state, inv.window_label);
  co_return result;
}

}  // namespace parvello

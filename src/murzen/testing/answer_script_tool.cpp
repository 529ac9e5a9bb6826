// Test support: prints the vault's answer scripts for the page-script tests,
// so that the content script in a real engine runs exactly what the browser
// sends.
//   answer_script_tool candidates '<[{"id","title","username","itemType","fieldKinds"}]>' false|true|cannot-unlock
//   answer_script_tool fill <origin> <selector> <value>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "src/murzen/commands/page_answers.h"
#include "src/murzen/commands/vault_lookup.h"

namespace {

// The members carry the JSON names unchanged, and main copies them into the summary type that the
// script builder takes.
struct Candidate {
  std::string id;
  std::string title;
  // Optional, so a candidate without a username can be told from one whose username is empty text.
  std::optional<std::string> username;
  std::string itemType;
  std::vector<std::string> fieldKinds;
  static constexpr auto json_record() {
    using parvello::json::field;
    return parvello::json::record<Candidate>("Candidate", field("id", &Candidate::id), field("title", &Candidate::title),
                                             field("username", &Candidate::username),
                                             field("itemType", &Candidate::itemType),
                                             field("fieldKinds", &Candidate::fieldKinds));
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace parvello;
  // Without arguments the mode is empty and falls through to the usage message, so argv[1] is not
  // read.
  const std::string_view mode = argc > 1 ? argv[1] : "";
  std::string script;
  if (mode == "candidates" && argc == 4) {
    auto list = json::read<std::vector<Candidate>>(argv[2]);
    // Unreadable JSON ends with the same exit code 2 as wrong usage, but prints nothing.
    if (!list) return 2;
    std::vector<murzen::ItemSummary> summaries;
    for (auto& c : *list) {
      murzen::ItemSummary s;
      s.id = c.id;
      s.title = c.title;
      s.username = c.username;
      s.item_type = c.itemType;
      s.field_kinds = c.fieldKinds;
      summaries.push_back(std::move(s));
    }
    const std::string_view lock = argv[3];
    // Text other than the two named values means Open, so "false" needs no comparison of its own.
    const murzen::CandidatesLock state = lock == "true"            ? murzen::CandidatesLock::Locked
                                         : lock == "cannot-unlock" ? murzen::CandidatesLock::CannotUnlock
                                                                   : murzen::CandidatesLock::Open;
    script = murzen::candidates_script(murzen::vault_candidates_json(summaries), state);
  } else if (mode == "fill" && argc == 5) {
    script = murzen::fill_script(argv[2], argv[3], argv[4]);
  } else {
    std::fputs("usage: answer_script_tool candidates <json> false|true|cannot-unlock | fill <origin> <selector> <value>\n", stderr);
    return 2;
  }
  // Writes by length and adds no newline, so the output is exactly the script. A NUL inside it
  // would not cut it short.
  std::fwrite(script.data(), 1, script.size(), stdout);
  return 0;
}

/*
 * Holds the release notes as built-in text and works out whether they are news to the user. Two
 * independent comparisons decide: the previous run's version against the running one gives
 * `updated`, the stored seen version against the notes version gives `unseen`. Marking the notes
 * as seen writes the setting and reads the state back through the same function, so it changes
 * `unseen` and leaves `updated` alone.
 */
#include "src/update/whats_new.h"

#include <initializer_list>

#include "platform/text/text.h"
#include "src/store/store.h"
#include "src/update/update_server.h"

namespace parvello {

namespace {

// Separate from `kRunningVersion`, so a build can keep older notes. If the running version moved
// to preview.14 and this stayed, a user who had seen preview.13 would get `updated` true and
// `unseen` false.
constexpr std::string_view kNotesVersion = "1.0.0-preview.13";

// Copies all the text into owned strings: the list's backing array is gone once the calling
// expression ends.
ReleaseSection section(std::string_view title, std::string_view blurb, std::string_view icon,
                       std::initializer_list<std::string_view> items) {
  return {std::string(title), std::string(blurb), std::string(icon),
          std::vector<std::string>(items.begin(), items.end())};
}

std::string notes_version() { return std::string(kNotesVersion); }

}  // namespace

// Built afresh from constants at each call, so two calls compare equal. The test pins the number
// of items per section in this order, and a section or item added here needs a new count there.
ReleaseNotes release_notes() {
  ReleaseNotes notes;
  // Neighbouring literals join into one string and a comma ends an item. A comma lost between two
  // items would merge them without a compile error.
  notes.sections.push_back(section(
      "Parvello Velmoray", "A cleaner view of the web.", "shield",
      {"Block advertising and tracking requests with EasyList, EasyPrivacy and Tabrinhold additions. Lists update "
       "automatically and stay available offline.",
       "Cosmetic filtering hides matching ad elements, including content added as a page changes.",
       "The omnibar shield shows protection status and lets you turn Velmoray on or off. On Windows, hover to see "
       "request counts and blocked domains."}));
  notes.sections.push_back(section(
      "More room to run", "Choose how your browser spends its resources.", "zap",
      {"Memory Saver checks idle tabs regularly, protecting pinned tabs, visible split panes, edited forms and active "
       "media.",
       "Energy Saver works independently, reducing background checks and browser animations while reclaiming "
       "eligible idle pages.",
       "Booster keeps your three recent tabs warm and releases older eligible pages sooner. Energy Saver takes "
       "priority.",
       "Restored background tabs load when selected. Released tabs reload when you return to them; downloads pause "
       "automatic reclamation."}));
  notes.sections.push_back(section(
      "Meet the Deck", "Everyday tools, with room for what matters now.", "layout",
      {"The former sidebar is now the Deck: a compact home for New Tab, Bookmarks, History, Downloads, Murzen and "
       "Settings.",
       "Page tools adapt to websites, PDFs and playing or muted media. Secondary controls stay neatly tucked away.",
       "Site permission details follow navigation and tab changes without showing late results from another tab."}));
  notes.sections.push_back(section(
      "A new tab, your way", "Three very different starting points.", "wand",
      {"Focus pairs an editorial headline with numbered recent sites. Dashboard puts a search station beside "
       "destination tiles. Quiet leaves room for a simple search and familiar links.",
       "Choose your own background image in Customize New Tab. Images are resized and saved locally on your device.",
       "Light and dark colors adapt to your image, with text shadows and protective overlays for readability."}));
  // The test reads this section's third item by position and exact text, so reordering these items
  // breaks it.
  notes.sections.push_back(section(
      "Small fixes, less hunting", "Find the control and carry on.", "sparkles",
      {"Settings sections now match their table of contents. Search finds setting names, descriptions and control "
       "labels.",
       "When an installable update is available, Update & restart appears in the top toolbar. One click starts "
       "downloading, verification and installation.",
       "What's New opens as the selected page on the first launch after an update, while preserving restored tabs.",
       "Single-click new-tab links, including Google's redirect links, now open through Parvello's link handling.",
       "Loading indicators reconcile with document readiness, and Velmoray background work is bounded to keep "
       "browsing responsive."}));
  notes.sections.push_back(section(
      "Save it to Murzen", "A visible invitation when you sign in.", "form",
      {"Fixed the tab-to-window lookup that prevented password-save prompts from appearing.",
       "Sign-in detection now covers form submissions, supported sign-in buttons and Enter-key sign-ins.",
       "The save prompt stays visible in the chrome and shows the site and username. Open Murzen from the prompt to "
       "unlock it before saving.",
       "Save offers belong to the submitting tab and expire after two minutes. Private windows do not offer to save "
       "logins."}));
  // The running build and the notes are named separately, since the two versions may differ.
  notes.version = std::string(kRunningVersion);
  notes.notes_version = std::string(kNotesVersion);
  notes.released = "2026-11-23";
  notes.name = "Make room for your web.";
  notes.summary =
      "Meet Velmoray and the Deck, find a new starting point, and take more control over how Parvello runs.";
  notes.patch = false;
  return notes;
}

std::optional<std::string> whats_new_seen_of(Store& store) {
  // The lambda returns the optional by value, so the caller holds a copy and nothing that points
  // into the settings.
  return store.read_settings([](const SettingsFile& s) { return s.whats_new_seen; });
}

WhatsNewState whats_new_state_of(Store& store, const std::optional<std::string>& previous_version) {
  WhatsNewState state;
  state.current_version = std::string(kRunningVersion);
  state.notes_version = notes_version();
  state.seen_version = whats_new_seen_of(store);
  // Texts, not versions: "v1.0.0-preview.13" counts as another version.
  state.updated = previous_version.has_value() && *previous_version != kRunningVersion;
  // True when nothing is stored or the stored text differs in any byte. A stored
  // "1.0.0-PREVIEW.13" or one with a leading space leaves the notes unseen.
  state.unseen = !(state.seen_version && *state.seen_version == state.notes_version);
  return state;
}

Answered<WhatsNewState> mark_whats_new_seen(Store& store, const std::optional<std::string>& previous_version) {
  // `notes_version()` gives a temporary, so the trimmed text is copied into its own string within
  // the same expression, before the temporary ends.
  const std::string notes(text::trim(notes_version()));
  // A blank notes version is not stored; the current state is then answered without a save.
  if (!notes.empty()) {
    auto saved = answer_of(store.change_settings([&](SettingsFile& settings, StoreEdit& edit) {
      settings.whats_new_seen = notes;
      edit.save = true;
    }));
    // Returned before the state is built, so a failed save cannot be answered as seen.
    if (!saved) return std::unexpected(std::move(saved.error()));
  }
  // Read back from the Store: `unseen` turns false because the stored text now equals the notes
  // version, not because it is set here.
  return whats_new_state_of(store, previous_version);
}

}  // namespace parvello

#include "src/windows/tab_snapshot.h"

#include "platform/text/text.h"

namespace parvello {

bool is_pdf_address(std::string_view text) {
  const std::size_t cut = text.find_first_of("?#");
  if (cut == 0) return false;
  std::string_view path = text::trim_end(text.substr(0, cut));
  if (path.size() < 4) return false;
  return text::equals_ignore_ascii_case(path.substr(path.size() - 4), ".pdf");
}

bool tab_shows_pdf(std::string_view url, std::string_view title) {
  if (internal_route_of(url)) return false;
  return is_pdf_address(url) || is_pdf_address(title);
}

json::Value target_json(const TabTarget& target) {
  json::Object o;
  switch (target.kind) {
    case TabTarget::Kind::Web:
      o.set("kind", "web");
      o.set("url", target.text);
      break;
    case TabTarget::Kind::Internal:
      o.set("kind", "internal");
      o.set("route", internal_route_text(target.route));
      break;
    case TabTarget::Kind::NotFound:
      o.set("kind", "notfound");
      o.set("route", target.text);
      break;
    case TabTarget::Kind::Failed:
      o.set("kind", "failed");
      o.set("url", target.text);
      o.set("reason", failure_reason_text(target.reason));
      break;
  }
  return json::Value(std::move(o));
}

namespace {

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

json::Value tab_json(const TabRecord& tab) {
  json::Array autofill;
  for (const auto& f : tab.autofill) {
    autofill.push_back(json::Value(json::Object{{"kind", f.kind}, {"type", f.type}, {"name", f.name}}));
  }
  json::Object o;
  o.set("id", tab.id);
  o.set("label", tab.label);
  o.set("title", tab.title);
  o.set("url", tab.url);
  o.set("active", tab.active);
  o.set("loading", tab.loading);
  o.set("target", target_json(tab.target));
  o.set("favicon", optional_text(tab.favicon));
  o.set("pdf", tab.pdf);
  o.set("pinned", tab.pinned);
  o.set("audio", tab.audio);
  o.set("muted", tab.muted);
  o.set("autofill", json::Value(std::move(autofill)));
  o.set("group_id", optional_text(tab.group_id));
  o.set("group_name", optional_text(tab.group_name));
  o.set("group_color", optional_text(tab.group_color));
  o.set("group_collapsed", tab.group_collapsed);
  return json::Value(std::move(o));
}

std::vector<TabRecord> window_tabs_snapshot(BrowserState& state, std::string_view label) {
  auto tabs = state.strips.with([&](auto& strips) { return strip_for_window(strips, label).tabs; });
  for (auto& t : tabs) t.pdf = tab_shows_pdf(t.url, t.title);
  return tabs;
}

json::Value tabs_changed_payload(const std::vector<TabRecord>& tabs) {
  json::Array list;
  list.reserve(tabs.size());
  for (const auto& t : tabs) list.push_back(tab_json(t));
  return json::Value(std::move(list));
}

void emit_tabs_changed(const host::AppHost& app, BrowserState& state, std::string_view label) {
  auto payload = tabs_changed_payload(window_tabs_snapshot(state, label));
  app.emit_event_to(std::string(label), "tabs-changed", payload);
}

void emit_tabs_changed_for_tab(const host::AppHost& app, BrowserState& state, std::string_view webview_label) {
  auto window = state.strips.with([&](auto& strips) -> std::optional<std::string> {
    for (const auto& s : strips) {
      for (const auto& t : s.tabs) {
        if (t.label == webview_label) return s.label;
      }
    }
    return std::nullopt;
  });
  if (window) emit_tabs_changed(app, state, *window);
}

json::Value open_tabs_json(BrowserState& state) {
  auto not_ordinary = state.window_manager.with([](const WindowManager& wm) {
    std::vector<std::string> labels;
    for (const auto& w : wm.windows) {
      if (w.kind != WindowKind::Main && w.kind != WindowKind::Normal) labels.push_back(w.label);
    }
    return labels;
  });
  return state.strips.with([&](const auto& strips) {
    json::Array list;
    std::uint64_t index = 0;
    for (const auto& s : strips) {
      const bool is_private = std::find(not_ordinary.begin(), not_ordinary.end(), s.label) != not_ordinary.end();
      for (const auto& t : s.tabs) {
        json::Object o;
        o.set("id", t.id);
        o.set("window", s.label);
        o.set("windowIsPrivate", is_private);
        o.set("title", t.title);
        o.set("url", t.url);
        o.set("active", t.active);
        o.set("pinned", t.pinned);
        o.set("audio", t.audio);
        o.set("muted", t.muted);
        o.set("windowIndex", index);
        list.push_back(json::Value(std::move(o)));
      }
      ++index;
    }
    return json::Value(std::move(list));
  });
}

}  // namespace parvello

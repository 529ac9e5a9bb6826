#pragma once
// What the engine's signals leave unsaid about a content page's main-frame
// navigations: whether one is the backend's own load of an address, and
// whether a change of the page's address is a navigation's commit or a move
// within the document on screen.
//
// The page's `url()` changes when a navigation commits (`urlChanged`), and
// also when the document moves within itself (history.pushState or
// replaceState, a fragment), which starts no load and passes no navigation
// request. A change to the address of the navigation in flight is that
// navigation's commit (the engine's own error page for one that failed
// commits at its address too) once the history's current entry is at that
// address; any other change is a move within the document still on screen.
//
// The engine may also name the address of a load it started itself before
// anything answered (its pending entry, while the history's current entry is
// still the document before, or none in a new page), and then says nothing
// more when that navigation commits, nor when it never does (an empty answer,
// a download). That change is no commit: the commit is seen on the next
// signal once the history's current entry has reached the address.

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <optional>

#include "platform/host/engine.h"

namespace parvello::host::qt {

class NavigationTracker {
 public:
  // What kind of main-frame navigation of `type` starts. Only the backend's
  // own load makes a typed navigation (QWebEnginePage::load); every other
  // type is another kind, whoever asked for it: a back, forward or reload
  // from the toolbar or a key comes with the same type as the page's own
  // history.back() or reload (which the engine reports as a redirect).
  static NavigationKind kind_of(QWebEnginePage::NavigationType type);
  // How a load the engine reports ended (any status but a start): an answer
  // the server gave with an HTTP error status is its document, loaded; a
  // failure of the engine's own (its error page on screen) failed.
  static LoadEnd end_of(QWebEngineLoadingInfo::LoadStatus status, QWebEngineLoadingInfo::ErrorDomain domain);
  // Whether a navigation of `type` that starts now is a redirect of the
  // navigation in flight, and so still that navigation; any other is a new
  // one.
  bool redirects(QWebEnginePage::NavigationType type) const;
  // That navigation, to `url`, goes ahead. Its redirects come again, each
  // of `type` redirect: they are still the navigation in flight.
  void going_ahead(const QUrl& url, QWebEnginePage::NavigationType type);
  // The address of the navigation in flight, where its redirects have led
  // it so far, if one is.
  const std::optional<QUrl>& in_flight() const { return in_flight_; }
  // The address the navigation in flight was asked for, before any of its
  // redirects: the one the document that started it knows it by.
  const std::optional<QUrl>& asked_for() const { return asked_for_; }
  // The engine's loadingChanged: a load starting (also one that passed no
  // navigation request, such as about:blank's) or ending.
  void loading_changed(QWebEngineLoadingInfo::LoadStatus status, const QUrl& url);
  // The page's address changed to `url` with the history's current entry at
  // `current_entry`: what that change is, or none when it names the
  // navigation in flight ahead of its commit.
  std::optional<DocumentCommitted> committed(const QUrl& url, const QUrl& current_entry);
  // Any later signal of the page, with the history's current entry: the
  // commit of a navigation whose address was named ahead of it, once the
  // entry is there.
  std::optional<DocumentCommitted> caught_up(const QUrl& current_entry);
  // Whether a commit is awaited that way.
  bool named_ahead() const { return named_ahead_; }
  // A download of `url` starts from the page: whether it is the answer to the
  // navigation in flight, which then never commits. A link with the
  // `download` attribute, or a script's download, passes no navigation.
  bool answered_by_download(const QUrl& url);
  // The address of the document on screen: the last one that committed or
  // moved within itself; none before the page's first commit. The page's
  // `url()` may already name the navigation in flight instead.
  const QUrl& document() const { return document_; }

 private:
  QUrl document_;
  std::optional<QUrl> in_flight_;
  std::optional<QUrl> asked_for_;
  // The navigation in flight's address was named before its commit.
  bool named_ahead_ = false;
};

}  // namespace parvello::host::qt

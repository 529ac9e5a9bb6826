#pragma once
// The engine's profiles: the persistent one every chrome page and normal
// page shares, one per private session (made for the session's first page,
// gone with its last page once the session has ended), and one per data
// directory a page asks for. Each answers the application origin and
// reports its downloads.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/app_assets.h"
#include "platform/host/engine.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace parvello::host::qt {

class AppSchemeHandler;

class QtProfiles final {
 public:
  using DownloadRequested = std::function<void(QWebEngineDownloadRequest*)>;
  // The profiles are children of `owner`, which also receives their
  // download requests. `name` names the persistent profile; its storage goes
  // under data_dir/engine.
  QtProfiles(QObject* owner, const std::string& scheme, AppAssetSource assets, const QString& name,
             const std::filesystem::path& data_dir, DownloadRequested download_requested);
  // The pages of every profile must be gone already.
  ~QtProfiles();
  QtProfiles(const QtProfiles&) = delete;
  QtProfiles& operator=(const QtProfiles&) = delete;

  // The chrome pages' profile.
  QWebEngineProfile* persistent() const { return persistent_; }
  // A content page's profile, by its configuration (none: the persistent
  // one); none for a page of a private session that has ended.
  QWebEngineProfile* for_content(const ContentWebviewConfig* config);
  // A page of `profile` now exists: a private session's profile stays until
  // the page is destroyed.
  void page_made(QWebEngineProfile* profile, QObject* page);
  // The private session ended: its downloads under way are cancelled, no
  // later page may join it, and its profile, with everything it keeps in
  // memory, goes once its last page has.
  void end_private_session(std::uint64_t session);

 private:
  struct PrivateProfile {
    QPointer<QWebEngineProfile> profile;
    int pages = 0;
    bool ended = false;
    std::vector<QPointer<QWebEngineDownloadRequest>> downloads;
  };
  QWebEngineProfile* make_profile(QWebEngineProfile* profile, std::function<void(QWebEngineDownloadRequest*)> noted);
  void page_gone(std::uint64_t session);
  void drop_if_done(std::uint64_t session);

  QObject* owner_;
  std::string scheme_;
  DownloadRequested download_requested_;
  AppSchemeHandler* scheme_handler_ = nullptr;
  QString profile_name_;
  QWebEngineProfile* persistent_ = nullptr;
  std::map<std::uint64_t, PrivateProfile> private_;
  std::set<std::uint64_t> ended_;
  // Ended sessions' profiles on their way out of the event loop.
  std::vector<QPointer<QWebEngineProfile>> retired_;
  std::map<std::filesystem::path, QWebEngineProfile*> stores_;
  // The context of the connections to pages: they go with these profiles.
  QObject pages_context_;
};

}  // namespace parvello::host::qt

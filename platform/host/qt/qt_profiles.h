#pragma once
// The engine's profiles: the persistent one every chrome page and normal
// page shares, the private one, made when the first private page opens, and
// one per data directory a page asks for. Each answers the application
// origin and reports its downloads.

#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/host/app_assets.h"
#include "platform/host/engine.h"

class QObject;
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
  // A content page's profile, by its configuration (none: the persistent one).
  QWebEngineProfile* for_content(const ContentWebviewConfig* config);

 private:
  QWebEngineProfile* make_profile(QWebEngineProfile* profile);

  QObject* owner_;
  std::string scheme_;
  DownloadRequested download_requested_;
  AppSchemeHandler* scheme_handler_ = nullptr;
  QString profile_name_;
  QWebEngineProfile* persistent_ = nullptr;
  QWebEngineProfile* private_ = nullptr;
  std::map<std::filesystem::path, QWebEngineProfile*> stores_;
};

}  // namespace parvello::host::qt

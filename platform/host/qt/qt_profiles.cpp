#include "platform/host/qt/qt_profiles.h"

#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "platform/host/engine_storage.h"
#include "platform/host/qt/app_scheme_handler.h"

namespace parvello::host::qt {

QtProfiles::QtProfiles(QObject* owner, const std::string& scheme, AppAssetSource assets, const QString& name,
                       const std::filesystem::path& data_dir, DownloadRequested download_requested)
    : owner_(owner), scheme_(scheme), download_requested_(std::move(download_requested)) {
  scheme_handler_ = new AppSchemeHandler(std::move(assets), owner_);
  profile_name_ = name;
  persistent_ = make_profile(new QWebEngineProfile(profile_name_, owner_));
  auto store = engine_storage_path(data_dir / "engine");
  persistent_->setPersistentStoragePath(QString::fromStdString(store.string()));
  persistent_->setCachePath(QString::fromStdString((store / "cache").string()));
  // Every window's chrome uses this profile, private windows' included. What
  // it fetches (favicons, the account picture) must not link a private visit
  // to a normal one, nor leave a private visit on disk: its page storage
  // stays, its cache lives in memory and it keeps and sends no cookie.
  persistent_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  persistent_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  // The engine asks the same filter before a page touches its local storage:
  // the interface's own origin keeps its storage (the theme preference lives
  // there), every other origin gets nothing.
  persistent_->cookieStore()->setCookieFilter([scheme = QString::fromStdString(scheme_)](
                                                  const QWebEngineCookieStore::FilterRequest& request) {
    return request.origin.scheme() == scheme;
  });
}

QtProfiles::~QtProfiles() {
  delete private_;
  for (auto& [path, p] : stores_) delete p;
  delete persistent_;
  delete scheme_handler_;
}

QWebEngineProfile* QtProfiles::make_profile(QWebEngineProfile* profile) {
  profile->installUrlSchemeHandler(QByteArray::fromStdString(scheme_), scheme_handler_);
  profile->setSpellCheckEnabled(false);
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, owner_,
                   [this](QWebEngineDownloadRequest* d) { download_requested_(d); });
  return profile;
}

QWebEngineProfile* QtProfiles::for_content(const ContentWebviewConfig* config) {
  if (!config) return persistent_;
  if (config->incognito) {
    // Made when the first private page opens: most sessions never need it.
    if (!private_) private_ = make_profile(new QWebEngineProfile(owner_));
    return private_;
  }
  if (!config->data_directory || config->data_directory->empty()) return persistent_;
  auto& p = stores_[*config->data_directory];
  if (!p) {
    p = make_profile(new QWebEngineProfile(profile_name_ + QStringLiteral("-") + QString::number(stores_.size()), owner_));
    const auto store = engine_storage_path(*config->data_directory);
    p->setPersistentStoragePath(QString::fromStdString(store.string()));
    p->setCachePath(QString::fromStdString((store / "cache").string()));
  }
  return p;
}

}  // namespace parvello::host::qt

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
  persistent_ = make_profile(new QWebEngineProfile(profile_name_, owner_), nullptr);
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
  for (auto& [session, p] : private_) delete p.profile.data();
  for (auto& p : retired_) delete p.data();
  for (auto& [path, p] : stores_) delete p;
  delete persistent_;
  delete scheme_handler_;
}

QWebEngineProfile* QtProfiles::make_profile(QWebEngineProfile* profile,
                                            std::function<void(QWebEngineDownloadRequest*)> noted) {
  profile->installUrlSchemeHandler(QByteArray::fromStdString(scheme_), scheme_handler_);
  profile->setSpellCheckEnabled(false);
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, owner_,
                   [this, noted = std::move(noted)](QWebEngineDownloadRequest* d) {
                     if (noted) noted(d);
                     download_requested_(d);
                   });
  return profile;
}

QWebEngineProfile* QtProfiles::for_content(const ContentWebviewConfig* config) {
  if (!config) return persistent_;
  if (config->private_session) {
    // Off the record: the engine keeps all of it in memory. Made for the
    // session's first page: most runs never need one.
    const std::uint64_t session = *config->private_session;
    if (ended_.contains(session)) return nullptr;
    PrivateProfile& p = private_[session];
    if (!p.profile) {
      p.profile = make_profile(new QWebEngineProfile(owner_), [this, session](QWebEngineDownloadRequest* d) {
        if (auto it = private_.find(session); it != private_.end()) it->second.downloads.emplace_back(d);
      });
    }
    return p.profile;
  }
  if (!config->data_directory || config->data_directory->empty()) return persistent_;
  auto& p = stores_[*config->data_directory];
  if (!p) {
    p = make_profile(new QWebEngineProfile(profile_name_ + QStringLiteral("-") + QString::number(stores_.size()), owner_),
                     nullptr);
    const auto store = engine_storage_path(*config->data_directory);
    p->setPersistentStoragePath(QString::fromStdString(store.string()));
    p->setCachePath(QString::fromStdString((store / "cache").string()));
  }
  return p;
}

void QtProfiles::page_made(QWebEngineProfile* profile, QObject* page) {
  for (auto& [session, p] : private_) {
    if (p.profile != profile) continue;
    ++p.pages;
    QObject::connect(page, &QObject::destroyed, &pages_context_, [this, session = session] { page_gone(session); });
    return;
  }
}

void QtProfiles::page_gone(std::uint64_t session) {
  auto it = private_.find(session);
  if (it == private_.end()) return;
  --it->second.pages;
  drop_if_done(session);
}

void QtProfiles::end_private_session(std::uint64_t session) {
  ended_.insert(session);
  auto it = private_.find(session);
  if (it == private_.end()) return;
  it->second.ended = true;
  // A download goes with the session whose cookies and sign-ins it runs on;
  // the engine removes what it had written.
  for (const auto& d : std::exchange(it->second.downloads, {})) {
    if (d && (d->state() == QWebEngineDownloadRequest::DownloadRequested ||
              d->state() == QWebEngineDownloadRequest::DownloadInProgress)) {
      d->cancel();
    }
  }
  drop_if_done(session);
}

// A profile must outlive its pages: it goes, from the event loop, once the
// session has ended and its last page is gone.
void QtProfiles::drop_if_done(std::uint64_t session) {
  auto it = private_.find(session);
  if (it == private_.end() || !it->second.ended || it->second.pages > 0) return;
  if (QWebEngineProfile* profile = it->second.profile) {
    std::erase_if(retired_, [](const auto& p) { return p.isNull(); });
    retired_.emplace_back(profile);
    profile->deleteLater();
  }
  private_.erase(it);
}

}  // namespace parvello::host::qt

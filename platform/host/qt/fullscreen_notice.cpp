#include "platform/host/qt/fullscreen_notice.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <algorithm>
#include <string_view>

#include "platform/host/qt/qt_geometry.h"
#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {

constexpr const char* kLead = "%1 is full screen";
constexpr const char* kLeadWithoutSite = "This page is full screen";
constexpr const char* kLeave = "Press Esc to exit full screen";

// The interface's notice look (its banners: a raised surface with a hairline,
// 12 px corners, 13 px type, the lead in the foreground at weight 600, the
// rest in the softer ink), in the dark theme's colours, which read over any
// page.
const QColor kSurface(0x1c, 0x1c, 0x1e);
const QColor kLine(0xf2, 0xf2, 0xf0, 0x26);
const QColor kForeground(0xf2, 0xf2, 0xf0);
const QColor kInkSoft(0xb6, 0xb8, 0xbb);
constexpr int kRadius = 12;
constexpr int kPadX = 18;
constexpr int kPadY = 11;
constexpr int kGap = 10;
// From the top of the screen, and from its sides at the least.
constexpr int kTop = 24;
constexpr int kSide = 24;

QFont notice_font(bool lead) {
  QFont font;
  font.setFamilies({QStringLiteral("Google Sans"), QStringLiteral("Google Sans Text"), QStringLiteral("sans-serif")});
  font.setPixelSize(13);
  if (lead) font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

QString FullscreenNoticeText::whole() const { return lead + QStringLiteral(". ") + leave + QStringLiteral("."); }

FullscreenNoticeText fullscreen_notice_text(const std::string& site) {
  FullscreenNoticeText text;
  text.lead = site.empty() ? QString::fromLatin1(kLeadWithoutSite) : QString::fromLatin1(kLead).arg(qs(site));
  text.leave = QString::fromLatin1(kLeave);
  return text;
}

std::string fullscreen_site(const std::string& asking_origin, const std::string& page_url) {
  // A blob: address carries the origin that made it.
  const auto site = [](const std::string& url) {
    constexpr std::string_view kBlob = "blob:";
    return site_of(url.starts_with(kBlob) ? url.substr(kBlob.size()) : url);
  };
  std::string asking = site(asking_origin);
  return asking.empty() ? site(page_url) : asking;
}

FullscreenNotice::FullscreenNotice(QWidget* frame) : QWidget(frame) {
  // Its own window inside the browser window; the other views stay as they are.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
  hide();
}

void FullscreenNotice::show_for(const std::string& site) {
  text_ = fullscreen_notice_text(site);
  const QFontMetrics lead_metrics(notice_font(true));
  const QFontMetrics leave_metrics(notice_font(false));
  const int room = parentWidget() ? parentWidget()->width() - 2 * kSide : 640;
  const int leave_width = leave_metrics.horizontalAdvance(text_.leave);
  // A long host loses its start, never its end: the end names the site.
  lead_shown_ = lead_metrics.elidedText(text_.lead, Qt::ElideLeft,
                                        std::max(room - leave_width - kGap - 2 * kPadX, lead_metrics.averageCharWidth()));
  const int width = 2 * kPadX + lead_metrics.horizontalAdvance(lead_shown_) + kGap + leave_width;
  const int height = 2 * kPadY + std::max(lead_metrics.height(), leave_metrics.height());
  resize(width, height);
  setMask(rounded_region(rect(), kRadius));
  setAccessibleName(text_.whole());
  if (QWindow* window = windowHandle()) window->setTitle(text_.whole());
  place();
  show();
  raise();
  update();
  timer_.start(kFullscreenNoticeShownFor);
}

void FullscreenNotice::place() {
  if (QWidget* frame = parentWidget()) move((frame->width() - width()) / 2, kTop);
  raise();
}

void FullscreenNotice::dismiss() {
  timer_.stop();
  hide();
}

void FullscreenNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.fillPath(shape, kSurface);
  painter.setPen(kLine);
  painter.drawPath(shape);

  const QFont lead_font = notice_font(true);
  const QFont leave_font = notice_font(false);
  const QRect inner = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
  painter.setFont(lead_font);
  painter.setPen(kForeground);
  const int lead_width = QFontMetrics(lead_font).horizontalAdvance(lead_shown_);
  painter.drawText(QRect(inner.left(), inner.top(), lead_width, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lead_shown_);
  painter.setFont(leave_font);
  painter.setPen(kInkSoft);
  painter.drawText(QRect(inner.left() + lead_width + kGap, inner.top(), inner.right() - inner.left() - lead_width - kGap + 1,
                         inner.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text_.leave);
}

}  // namespace parvello::host::qt

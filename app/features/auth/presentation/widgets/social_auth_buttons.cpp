/*
 * Shows a caption between two lines and a column of provider buttons, and reports a click as
 * providerChosen unless the screen is busy. Each logo comes either from the cache at once or from
 * a queue that waits for the first key, click, wheel or touch in this window. An event filter on
 * the application watches for that input and is removed when the queue is emptied. Both ways end
 * in socialShowLogo(), which greys the picture; until then the button paints a generic icon.
 */
#include "features/auth/presentation/widgets/social_auth_buttons.h"

#include "core/config/build_settings.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/auth/data/social_logo_store.h"
#include "l10n/keys/comm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {
constexpr int kSocialButtonHeight = 48;
constexpr int kSocialLogo = 18;

void socialShowLogo(SocialButton* button, const QImage& image) {
  // Scaled to 36 pixels, twice the 18 it is painted at, which keeps the logo sharp on a screen
  // with a pixel ratio of 2.
  const QImage grey = SocialAuthButtons::greyscale(image);
  button->setLogo(QPixmap::fromImage(grey.scaled(kSocialLogo * 2, kSocialLogo * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The button can be destroyed while the download is awaited, so it is held by a guarded pointer
// and tested after resuming. Both parameters are taken by value because the coroutine outlives the
// caller's variables.
QCoro::Task<> socialFetchLogo(QPointer<SocialButton> button, QUrl url) {
  const QImage image = co_await SocialLogoStore::fetch(url);
  // On failure the generic icon stays.
  if (button && !image.isNull()) socialShowLogo(button, image);
}

QFrame* socialDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
}
}  // namespace

SocialButton::SocialButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kSocialButtonHeight);
  setAccessibleName(label);
}

void SocialButton::setLogo(const QPixmap& logo) {
  m_logo = logo;
  update();
}

// Must use the same font, logo size and gap as paintEvent(), or the text would not fit the hinted
// width. A text 150 wide gives 150 + 18 + 10 + 32 = 210, where 32 is the room left at the sides.
QSize SocialButton::sizeHint() const {
  QFont f = font();
  HalvixTextScale::apply(f, 14);
  f.setWeight(QFont::DemiBold);
  return QSize(QFontMetrics(f).horizontalAdvance(text()) + kSocialLogo + 10 + 32, kSocialButtonHeight);
}

void SocialButton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.5);
  // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not blurred
  // over two.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.border, 1));
  p.setBrush(isDown() ? c.surfaceAlt : c.surface);
  p.drawRoundedRect(box, 12, 12);

  QFont f = font();
  HalvixTextScale::apply(f, 14);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  const int textWidth = QFontMetrics(f).horizontalAdvance(text());
  const int contentWidth = kSocialLogo + 10 + textWidth;
  // Logo, gap and text are centred as one group. With a width of 300 and a text of 150 the group
  // is 178 wide and starts at 61: the logo is at 61 and the text at 89. Right to left, the text is
  // at 61 and the logo at 221.
  const int x = (width() - contentWidth) / 2;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int logoX = rtl ? x + textWidth + 10 : x;
  const int textX = rtl ? x : x + kSocialLogo + 10;
  // The generic sign-in icon while the logo loads, and when it cannot.
  const QPixmap logo = m_logo.isNull() ? HalvixGlyphs::pixmap(HalvixGlyph::person, kSocialLogo, c.textMuted, devicePixelRatioF())
                                       : m_logo;
  p.drawPixmap(QRect(logoX, (height() - kSocialLogo) / 2, kSocialLogo, kSocialLogo), logo);
  p.setPen(c.text);
  const QRect textRect(textX, 0, textWidth + 1, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

SocialAuthButtons::SocialAuthButtons(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("social-auth-buttons"));
  // Comes before the connections, whose handlers use the caption and buttons without null checks.
  build();
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    const AppLocalizations& t = AppLocalizations::of(this);
    m_caption->setText(t.text(tx::commAuthOrContinueWith));
    m_google->setText(t.text(tx::commAuthContinueWithGoogle));
    m_github->setText(t.text(tx::commAuthContinueWithGitHub));
    m_microsoft->setText(t.text(tx::commAuthContinueWithMicrosoft));
    updateGeometry();
  });
  HalvixContext::onThemeChanged(this, [this] {
    QPalette pal = m_caption->palette();
    pal.setColor(QPalette::WindowText, hv(this).textMuted);
    m_caption->setPalette(pal);
    // The name filter matters: a QLabel is a QFrame too, so without it the caption would be
    // recoloured as a divider.
    for (auto* line : findChildren<QFrame*>(QStringLiteral("social-divider"))) {
      QPalette lp = line->palette();
      lp.setColor(QPalette::WindowText, hv(this).border);
      line->setPalette(lp);
    }
    update();
  });
}

void SocialAuthButtons::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* left = socialDivider(this);
  left->setObjectName(QStringLiteral("social-divider"));
  m_caption = new QLabel(t.text(tx::commAuthOrContinueWith), this);
  m_caption->setObjectName(QStringLiteral("social-auth-caption"));
  m_caption->setTextFormat(Qt::PlainText);
  auto* right = socialDivider(this);
  right->setObjectName(QStringLiteral("social-divider"));
  row->addWidget(left, 1, Qt::AlignVCenter);
  row->addWidget(m_caption, 0);
  row->addWidget(right, 1, Qt::AlignVCenter);
  column->addLayout(row);

  struct ProviderButton {
    // Points at the member that receives the button, so that one loop can fill all three.
    SocialButton** slot;
    QString label;
    const char* provider;
    const char* logoKey;
  };
  const ProviderButton providers[] = {{&m_google, t.text(tx::commAuthContinueWithGoogle), "google", "socialLogoGoogle"},
                        {&m_github, t.text(tx::commAuthContinueWithGitHub), "github", "socialLogoGitHub"},
                        {&m_microsoft, t.text(tx::commAuthContinueWithMicrosoft), "microsoft", "socialLogoMicrosoft"}};
  for (const ProviderButton& s : providers) {
    auto* b = new SocialButton(s.label, this);
    const QString provider = QString::fromLatin1(s.provider);
    b->setObjectName(QStringLiteral("social-auth-") + provider);
    // The provider is captured by value since the table ends with build(). It is the same
    // lower-case name that button() accepts.
    connect(b, &QAbstractButton::clicked, this, [this, provider] {
      if (!m_busy) Q_EMIT providerChosen(provider);
    });
    column->addWidget(b);
    *s.slot = b;
    loadLogo(b, QString::fromLatin1(s.logoKey));
  }
}

// Tries the sources in order: no logo for an address that is not https, then the cached picture at
// once, then the queue if the store permits a fetch. Each early return without a picture leaves
// the generic icon.
void SocialAuthButtons::loadLogo(SocialButton* button, const QString& settingKey) {
  const QUrl url(BuildSettings::instance().string(settingKey));
  if (url.scheme() != u"https") return;
  const QImage cached = SocialLogoStore::cached(url);
  if (!cached.isNull()) {
    socialShowLogo(button, cached);
    return;
  }
  if (!SocialLogoStore::mayFetch(url)) return;
  // Fetched once the user starts to use the page, when signing in is about
  // to reach the network anyway: a sign-in screen left alone loads neither
  // TLS nor the network stack for its icons, and shows the generic ones.
  m_pendingLogos.append({QPointer<SocialButton>(button), url});
  // Only the first entry installs the filter: three uncached logos bring the size to 1, 2 and 3,
  // and the filter goes in at 1.
  if (m_pendingLogos.size() == 1) QCoreApplication::instance()->installEventFilter(this);
}

bool SocialAuthButtons::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // The filter sees the events of the whole application, including objects that are not
      // widgets, so the type is tested before the cast. Input in another window does not start the
      // downloads.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) fetchPendingLogos();
      break;
    default:
      break;
  }
  // The filter only observes; returning true would swallow the user's input.
  return false;
}

void SocialAuthButtons::fetchPendingLogos() {
  QCoreApplication::instance()->removeEventFilter(this);
  // The queue is emptied before any fetch starts, so a logo queued later counts from 1 again and
  // reinstalls the filter.
  const QList<PendingLogo> pending = std::exchange(m_pendingLogos, {});
  for (const PendingLogo& logo : pending)
    if (logo.button) fireAndForget(socialFetchLogo(logo.button, logo.url), QStringLiteral("social_auth.logo"));
}

void SocialAuthButtons::setBusy(bool busy) {
  // The flag backs up the disabled buttons: the click handler tests it before it emits.
  m_busy = busy;
  for (auto* b : {m_google, m_github, m_microsoft}) b->setEnabled(!busy);
}

// The match is exact and case-sensitive: "google" finds its button, while "Google" gives null,
// which callers must handle.
SocialButton* SocialAuthButtons::button(const QString& provider) const {
  if (provider == u"google") return m_google;
  if (provider == u"github") return m_github;
  if (provider == u"microsoft") return m_microsoft;
  return nullptr;
}

QImage SocialAuthButtons::greyscale(const QImage& image) {
  // This format holds one QRgb per pixel with colours not multiplied by alpha, so the loop can
  // weigh the channels directly. A null image has no rows and comes back null.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = line[x];
      // The weights add up to 1, so white stays 255 and black 0; pure red gives 0.2126 * 255 =
      // 54.2, rounded to 54. Alpha is carried over unchanged, which keeps the logo's soft edges.
      const int luma = qBound(0, qRound(0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px)), 255);
      line[x] = qRgba(luma, luma, luma, qAlpha(px));
    }
  }
  return out;
}

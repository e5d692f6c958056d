/*
 * Turns the state of a QR sign-in controller into widgets. Controller changes, language changes,
 * theme changes and setPanelEnabled() all end in render(), which sets every visible text, icon and
 * visibility from scratch. The buttons change no widget themselves: they call the controller, and
 * the panel follows when it emits changed. The widgets of the open panel do not exist until
 * render() first finds the controller open, so code outside render() must not count on them.
 */
#include "features/auth/presentation/widgets/qr_login_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/qr_code_image.h"
#include "features/auth/presentation/controller/qr_login_panel_controller.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* qrPanelLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void qrPanelColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}
}  // namespace

// The controller is used without a null check and is not owned here, so it must be valid and
// outlive the panel's use of it.
QrLoginPanel::QrLoginPanel(QrLoginPanelController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("qr-login-panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // The label is left empty because the render() call at the end of the constructor sets it, as it
  // does after each language change.
  m_openButton = new HalvixButton(QString(), [this] { startSession(); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::md, this);
  m_openButton->setObjectName(QStringLiteral("qr-login-open"));
  m_openButton->setFullWidth(true);
  outer->addWidget(m_openButton);

  connect(m_controller, &QrLoginPanelController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Shows the controller's present state at once: a panel made for a controller that is already
  // open starts with its code and not with the button.
  render();
}

// Serves both the opening button and the new-code button. The click handler does not wait for the
// start; progress reaches the panel through the controller's changed signal.
void QrLoginPanel::startSession() { fireAndForget(m_controller->start(), QStringLiteral("qr_panel.start")); }

// The open panel is made the first time it opens: most sign-ins never do.
void QrLoginPanel::ensureSurface() {
  // m_surface is assigned after all the other widgets, so a non-null value means that the whole
  // open panel exists. Widgets added here belong before that assignment.
  if (m_surface) return;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  m_headerIcon = new QLabel(body);
  m_headerIcon->setFixedSize(22, 22);
  header->addWidget(m_headerIcon);
  m_title = new QLabel(body);
  m_title->setObjectName(QStringLiteral("qr-login-title"));
  m_title->setTextFormat(Qt::PlainText);
  header->addWidget(m_title, 1);
  m_close = new QToolButton(body);
  m_close->setObjectName(QStringLiteral("qr-login-close"));
  m_close->setAutoRaise(true);
  m_close->setIconSize(QSize(20, 20));
  // Only the controller is told; the surface is hidden by render() once isOpen() is false.
  connect(m_close, &QToolButton::clicked, this, [this] { m_controller->close(); });
  header->addWidget(m_close);
  column->addLayout(header);

  m_square = new QWidget(body);
  m_square->setObjectName(QStringLiteral("qr-login-square"));
  m_square->setFixedSize(codeSize, codeSize);
  m_square->setAutoFillBackground(true);
  QPalette white = m_square->palette();
  // White is set explicitly, so the square stays white in a dark theme too: a QR code needs a
  // light ground to be read reliably.
  white.setColor(QPalette::Window, Qt::white);
  m_square->setPalette(white);
  auto* squareLayout = new QVBoxLayout(m_square);
  squareLayout->setContentsMargins(0, 0, 0, 0);
  m_code = new QLabel(m_square);
  m_code->setObjectName(QStringLiteral("qr-login-code"));
  m_code->setAlignment(Qt::AlignCenter);
  squareLayout->addWidget(m_code);
  // Shares the square with the code label; render() shows exactly one of the two.
  m_spinner = new HalvixSpinner(32, m_square);
  m_spinner->setObjectName(QStringLiteral("qr-login-spinner"));
  squareLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
  column->addWidget(m_square, 0, Qt::AlignHCenter);

  m_status = qrPanelLabel("qr-login-status", body);
  column->addWidget(m_status);
  m_newCode = new HalvixButton(QString(), [this] { startSession(); }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, body);
  m_newCode->setObjectName(QStringLiteral("qr-login-new-code"));
  column->addWidget(m_newCode, 0, Qt::AlignHCenter);
  m_hint = qrPanelLabel("qr-login-hint", body);
  column->addWidget(m_hint);

  m_surface = new HvSurface(body, this);
  m_surface->setObjectName(QStringLiteral("qr-login-surface"));
  // layout() is the outer column from the constructor, so the surface takes its place below the
  // opening button.
  layout()->addWidget(m_surface);
}

// The flag is stored and not applied directly, because the new-code button may not exist yet and
// render() sets the enabled state again each time. The close button ignores the flag and stays
// usable while the screen is busy.
void QrLoginPanel::setPanelEnabled(bool enabled) {
  m_enabled = enabled;
  render();
}

QString QrLoginPanel::statusText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // There is no default case, so that a compiler can warn when a new status lacks its text. The
  // return after the switch covers a value outside the enumeration.
  switch (m_controller->status()) {
    case QrPanelStatus::none: return {};
    case QrPanelStatus::preparing: return t.text(tx::coreQrPreparing);
    case QrPanelStatus::startFailed: return t.text(tx::coreQrStartFailed);
    case QrPanelStatus::scanPrompt: return t.text(tx::coreQrScanPrompt);
    case QrPanelStatus::expired: return t.text(tx::coreQrExpired);
    case QrPanelStatus::approved: return t.text(tx::coreQrApproved);
    case QrPanelStatus::declined: return t.text(tx::coreQrDeclined);
  }
  return {};
}

// Runs in two stages: first the opening button, which exists from the constructor on, then the
// open panel. The early return between them keeps a closed panel from touching pointers that are
// still null.
void QrLoginPanel::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  // Read on each run, so that glyphs are drawn for the pixel ratio the panel has at that moment.
  const qreal dpr = devicePixelRatioF();
  const bool open = m_controller->isOpen();

  m_openButton->setVisible(!open);
  m_openButton->setLabel(t.text(tx::coreQrSignIn));
  m_openButton->setIcon(QIcon(QrCodeImage::glyph(20, c.text, dpr)));
  m_openButton->setEnabled(m_enabled);
  if (!open) {
    if (m_surface) m_surface->hide();
    return;
  }
  ensureSurface();
  m_surface->show();

  m_headerIcon->setPixmap(QrCodeImage::glyph(22, c.text, dpr));
  m_title->setText(t.text(tx::coreQrSignIn));
  m_title->setFont(type.titleMedium.font());
  qrPanelColor(m_title, c.text);
  m_close->setToolTip(t.text(tx::commonClose));
  m_close->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 20, c.textMuted, dpr)));

  const bool loading = m_controller->isLoading();
  const auto& session = m_controller->session();
  m_spinner->setVisible(loading);
  m_code->setVisible(!loading);
  if (!loading) {
    // Three cases fill the square. While loading, the spinner shows and the old picture stays
    // hidden untouched. Without a session, or with an expired one, a grey glyph stands in for the
    // code. Otherwise the session's payload is drawn at the square's full size of 200. The null
    // test comes first because the last case dereferences the session.
    if (!session || m_controller->isExpired()) {
      m_code->setPixmap(QrCodeImage::glyph(96, QColor(0x9e, 0xa3, 0xad), dpr));
    } else {
      m_code->setPixmap(QPixmap::fromImage(QrCodeImage::render(session->qrPayload, codeSize)));
    }
  }

  m_status->setText(statusText());
  m_status->setFont(type.bodyMedium.font());
  qrPanelColor(m_status, c.text);
  // The same test that greys the code offers a new one, so the two appear together.
  m_newCode->setVisible(m_controller->isExpired());
  m_newCode->setLabel(t.text(tx::coreQrShowNewCode));
  m_newCode->setEnabled(m_enabled);
  m_hint->setText(t.text(tx::coreQrHint));
  m_hint->setFont(type.bodySmall.font());
  qrPanelColor(m_hint, c.textMuted);
}

/*
 * Draws the access code page from the controller's state and passes copy, deny and refresh back to
 * it. The constructor builds the fixed frame once; rebuild() then replaces the scroll area's
 * content whenever the controller, the theme or the language changes, which during a countdown is
 * about once a second. buildContent() picks one of four bodies: spinner, failure, no request, or
 * the request with its code. Because those widgets are so short-lived, state that must last
 * belongs in the controller, not in them.
 */
#include "features/support/presentation/screens/support_access_code_screen.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_text_label.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/kept_scroll.h"
#include "l10n/keys/my.h"
#include "l10n/keys/support.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// HexArgb writes the alpha first, as #AARRGGBB, which Qt style sheets read too, so a translucent
// theme colour stays translucent.
QString codeCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* codeGlyph(HalvixGlyph glyph, int size, const QColor& color) {
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(glyph, size, color));
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

// A centred title over a body, for the empty and failed pages.
QWidget* codeInfo(const QString& name, const QString& title, const QString& body, const HalvixColors& c) {
  auto* box = new QWidget;
  // The name is also the stem for both labels: "support-code-none" yields
  // "support-code-none-title" and "support-code-none-body".
  box->setObjectName(name);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);
  auto* heading = hvTextLabel(title, c.text, 16, true);
  heading->setObjectName(name + QStringLiteral("-title"));
  heading->setAlignment(Qt::AlignCenter);
  auto* text = hvTextLabel(body, c.textMuted, 13);
  text->setObjectName(name + QStringLiteral("-body"));
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  column->addWidget(text);
  return box;
}

}  // namespace

// Each opening of the route builds a new screen, and with it a new controller and a fresh read.
void SupportAccessCodeScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SupportAccessCodeScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SupportAccessCodeScreen; });
}

SupportAccessCodeScreen::SupportAccessCodeScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("support-code-screen"));
  // Made before everything that reads it: the first rebuild() at the end of the constructor
  // already asks for its state. As a child of the screen it is deleted with it.
  m_controller = new SupportAccessCodeController(SupportAccessPrompts::over(this), this);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("support-code-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);

  // The refresh callback is handed to the scaffold, so it reaches the screen through a pointer
  // that turns null when the screen is deleted.
  QPointer<SupportAccessCodeScreen> self(this);
  DashboardScaffoldOptions options;
  options.titleText = tx::supportAccessCodeTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_list;
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("supportCode.load"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before load() starts, because load() notifies for the first time before it waits for
  // the gateway.
  connect(m_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
  // rebuild() covers only the body; the title belongs to the scaffold and has to be set again in
  // the new language.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::supportAccessCodeTitle));
    rebuild();
  });
  // Shows the spinner at once, since the controller starts out as loading.
  rebuild();
  fireAndForget(m_controller->load(), QStringLiteral("supportCode.load"));
}

SupportAccessCodeScreen::~SupportAccessCodeScreen() = default;

void SupportAccessCodeScreen::rebuild() {
  KeptScroll::setWidget(m_list, buildContent());
  // QScrollArea::setWidget() switches the widget's background fill on, so it is switched off again
  // after each exchange.
  m_list->widget()->setAutoFillBackground(false);
}

QWidget* SupportAccessCodeScreen::buildContent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const SupportAccessCodeController& s = *m_controller;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("support-code-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 24);
  column->setSpacing(12);
  column->addWidget(codeGlyph(HalvixGlyph::lock, 48, c.primary));

  // The order of the tests matters. Loading comes first, so a refresh covers an earlier code with
  // the spinner. Failure comes before the request test, because a failed refresh leaves the
  // earlier code in the controller and hasRequest() would still be true.
  if (s.isLoading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("support-code-spinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (s.failure()) {
    column->addWidget(codeInfo(QStringLiteral("support-code-failed"), t.text(tx::supportAccessLoadFailed), *s.failure(), c));
  } else if (!s.hasRequest()) {
    column->addWidget(codeInfo(QStringLiteral("support-code-none"), t.text(tx::supportAccessNoneTitle), t.text(tx::supportAccessNoneBody), c));
  } else {
    const QString locale = t.localeName();
    auto* requested = hvTextLabel(t.text(tx::supportAccessRequestedBody), c.text, 14);
    requested->setObjectName(QStringLiteral("support-code-requested"));
    column->addWidget(requested);
    if (!s.scopeDescription().isEmpty()) {
      auto* wants = hvTextLabel(t.text(tx::mySupportAccessWants, s.scopeDescription()), c.textMuted, 13);
      wants->setObjectName(QStringLiteral("support-code-wants"));
      column->addWidget(wants);
    }

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("support-code-panel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the panel's id so that its border and fill do not spread to the labels
    // inside.
    panel->setStyleSheet(QStringLiteral("#support-code-panel { border: 1px solid %1; border-radius: 14px; background: %2; }")
                             .arg(codeCss(c.borderStrong), codeCss(c.surface)));
    auto* inPanel = new QVBoxLayout(panel);
    inPanel->setContentsMargins(16, 16, 16, 16);
    inPanel->setSpacing(8);
    // A request that ran out has no code left to read out, and nothing left to deny.
    const bool expired = s.secondsLeft() <= 0;
    // The code holds a value here because hasRequest() was tested above. "123456" with time left
    // is shown as "123 456"; with no time left neither this nor the delivery sentence appears,
    // only the expiry line below.
    if (!expired && !s.code()->isEmpty()) {
      auto* code = new QLabel(s.grouped());
      code->setObjectName(QStringLiteral("support-code-value"));
      code->setTextFormat(Qt::PlainText);
      code->setAlignment(Qt::AlignCenter);
      QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      f.setPointSizeF(30);
      f.setBold(true);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
      code->setFont(f);
      code->setStyleSheet(QStringLiteral("color: %1;").arg(codeCss(c.text)));
      // The code reads left to right in every language.
      code->setLayoutDirection(Qt::LeftToRight);
      inPanel->addWidget(code);
    } else if (!expired) {
      // Only "sms" selects the text-message sentence; other delivery values get the e-mail one.
      const QString sentence =
          s.codeDelivery() == u"sms" ? t.text(tx::mySupportAccessCodeBySms) : t.text(tx::mySupportAccessCodeByEmail);
      auto* delivered = hvTextLabel(sentence, c.text, 13);
      delivered->setObjectName(QStringLiteral("support-code-delivery"));
      delivered->setAlignment(Qt::AlignCenter);
      inPanel->addWidget(delivered);
    }
    // Each tick leads here again through rebuild(): 125 seconds give "2:05", passed on with the
    // locale for its digits, and 0 gives the bold expired sentence.
    QLabel* expiry = s.secondsLeft() > 0
                         ? hvTextLabel(t.text(tx::mySupportAccessExpiresIn, MessageFormat::localDigits(locale, s.countdown())), c.textMuted, 12.5)
                         : hvTextLabel(t.text(tx::mySupportAccessExpired), c.text, 12.5, true);
    expiry->setObjectName(QStringLiteral("support-code-expiry"));
    expiry->setAlignment(Qt::AlignCenter);
    inPanel->addWidget(expiry);
    column->addWidget(panel);

    QPointer<SupportAccessCodeScreen> self(this);
    auto* copy = new HalvixButton(t.text(tx::supportAccessCopyCode), [self] {
      if (self) self->m_controller->copyCode();
    });
    copy->setObjectName(QStringLiteral("support-code-copy"));
    copy->setFullWidth(true);
    // Disabled but still in view when the code was delivered elsewhere: the code is then empty, so
    // canCopy() is false while time remains.
    copy->setEnabled(s.canCopy());
    copy->setVisible(!expired);
    column->addWidget(copy);
    auto* deny = new HalvixButton(t.text(tx::supportAccessDeny), [self] {
      if (self) fireAndForget(self->m_controller->deny(), QStringLiteral("supportCode.deny"));
    }, HalvixButtonVariant::danger);
    deny->setObjectName(QStringLiteral("support-code-deny"));
    deny->setIcon(HalvixGlyphs::icon(HalvixGlyph::powerOff));
    deny->setFullWidth(true);
    // While a revocation runs, canDeny() is false and the button shows as loading; a failed one
    // makes it usable again as long as time remains.
    deny->setEnabled(s.canDeny());
    deny->setLoading(s.isDenying());
    deny->setVisible(!expired);
    column->addWidget(deny);

    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("support-code-notice"));
    auto* noticeLine = new QHBoxLayout(notice);
    noticeLine->setContentsMargins(0, 4, 0, 0);
    noticeLine->setSpacing(8);
    noticeLine->addWidget(codeGlyph(HalvixGlyph::info, 18, c.info), 0, Qt::AlignTop);
    noticeLine->addWidget(hvTextLabel(t.text(tx::supportAccessNotice), c.textMuted, 12), 1);
    column->addWidget(notice);
    if (!s.requestedBy().isEmpty()) {
      auto* by = hvTextLabel(t.text(tx::supportAccessRequestedBy, s.requestedBy()), c.textMuted, 12);
      by->setObjectName(QStringLiteral("support-code-requested-by"));
      column->addWidget(by);
    }
    if (!s.reason().isEmpty()) {
      auto* reason = hvTextLabel(t.text(tx::supportAccessReason, s.reason()), c.textMuted, 12);
      reason->setObjectName(QStringLiteral("support-code-reason"));
      column->addWidget(reason);
    }
  }
  // Takes up the spare height when the content is shorter than the view, so the rest stays at the
  // top.
  column->addStretch(1);
  return content;
}

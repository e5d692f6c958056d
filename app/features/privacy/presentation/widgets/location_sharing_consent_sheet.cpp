/*
 * Builds the explanation sheet and decides whether it has to appear. showIfNeeded() first loads
 * the stored flag through LocationSharingConsentGate, then shows the sheet and waits for it to
 * close, and last marks it as seen. The sheet itself knows nothing of the flag: it only calls the
 * callback it was given when its button is pressed.
 */
#include "features/privacy/presentation/widgets/location_sharing_consent_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/privacy/presentation/widgets/privacy_icons.h"
#include "features/privacy/services/location_sharing_consent_gate.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

LocationSharingConsentSheet::LocationSharingConsentSheet(std::function<void()> onUnderstood, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("location-sharing-consent"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);
  auto* intro = new HalvixTextLabel(t.text(tx::commPrivacyShareLocationIntro), this);
  intro->setWordWrap(true);
  HalvixPaint::styleLabel(intro, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  column->addWidget(intro);
  const struct {
    const char* icon;
    QString text;
  } bullets[] = {{"people", t.text(tx::commPrivacyShareBulletWho)},
                 {"history", t.text(tx::commPrivacyShareBulletHowLong)},
                 {"tune", t.text(tx::commPrivacyShareBulletPrecise)}};
  // Each bullet is a row of its own with the icon held at the top, so it stays beside the first
  // line when the text wraps.
  for (const auto& b : bullets) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(PrivacyIcons::glyph(this, QString::fromLatin1(b.icon)).pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new HalvixTextLabel(b.text, this);
    text->setWordWrap(true);
    HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.text);
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  auto* footer = new HalvixTextLabel(t.text(tx::commPrivacyShareLocationFooter), this);
  footer->setWordWrap(true);
  HalvixPaint::styleLabel(footer, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  column->addWidget(footer);
  auto* button = new HalvixButton(t.text(tx::commPrivacyIUnderstand), std::move(onUnderstood), HalvixButtonVariant::primary,
                                  HalvixButtonSize::md, this);
  button->setObjectName(QStringLiteral("location-sharing-consent-ok"));
  button->setFullWidth(true);
  column->addWidget(button);
}

QCoro::Task<bool> LocationSharingConsentSheet::showIfNeeded(QWidget* context) {
  // The coroutine may be suspended while the flag loads, and the widget can be destroyed in that
  // time. The QPointer then turns null, and the check below returns false without showing or
  // marking anything.
  QPointer<QWidget> from(context);
  const bool seen = co_await LocationSharingConsentGate::ensureLoaded();
  if (seen || !from) co_return false;
  const QString title = AppLocalizations::of(from).text(tx::commPrivacyShareLocationTitle);
  HalvixBottomSheet::ContentBuilder build = [](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    // The button closes with true, but the result is dropped below, so no other way of closing is
    // told apart from it.
    return new LocationSharingConsentSheet([close] { close(QVariant(true)); });
  };
  (void)co_await HalvixBottomSheet::show<QVariant>(from, build, title);
  // This runs only after the sheet's task has finished, so a run that ends while the sheet is open
  // leaves the flag unset. It doesn't use `from`, which may be gone by now.
  co_await LocationSharingConsentGate::markSeen();
  co_return true;
}

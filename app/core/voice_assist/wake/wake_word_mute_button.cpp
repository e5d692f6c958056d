/*
 * Draws the mute state as an icon with a tooltip and flips it on a press. The press changes only
 * WakeWordMute; its notifier then calls refresh(), the same path that serves changes made
 * elsewhere. Theme, text and layout direction changes redraw through refresh() as well.
 */
#include "core/voice_assist/wake/wake_word_mute_button.h"

#include "core/voice_assist/wake/wake_word_mute.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "l10n/keys/wake.h"

#include <QEvent>

WakeWordMuteButton::WakeWordMuteButton(int iconSize, QWidget* parent) : QToolButton(parent), m_iconSize(iconSize) {
  setObjectName(QString::fromLatin1(objectNameText));
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setIconSize(QSize(iconSize, iconSize));
  connect(&WakeWordMute::muted(), &ChangeNotifier::changed, this, [this] { refresh(); });
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { refresh(); });
  connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, [this] { refresh(); });
  // Reacts when the button goes down, not on release. The coroutine captures nothing, so it does
  // not depend on the button staying alive.
  connect(this, &QToolButton::pressed, this,
          [] { fireAndForget([]() -> QCoro::Task<> { (void)co_await WakeWordMute::toggle(); }(), QStringLiteral("wake.muteButton")); });
  fireAndForget([]() -> QCoro::Task<> { (void)co_await WakeWordMute::load(); }(), QStringLiteral("wake.muteButton.load"));
  // Shows the value known now; if loading changes it later, the notifier redraws the button.
  refresh();
}

void WakeWordMuteButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) refresh();
}

void WakeWordMuteButton::refresh() {
  const bool muted = WakeWordMute::muted().value();
  m_shownMuted = muted;
  const HalvixColors colors = hv(this);
  const AppLocalizations& t = HalvixTexts::current();
  // Drawn for the screen's pixel ratio, so the icon stays sharp on scaled displays.
  setIcon(QIcon(HalvixGlyphs::pixmap(muted ? HalvixGlyph::micOffOutlined : HalvixGlyph::spatialAudioOff, m_iconSize,
                                     muted ? colors.textMuted : colors.primary, devicePixelRatioF())));
  const QString tip = muted ? t.text(tx::wakeWordListeningOffTooltip) : t.text(tx::wakeWordListeningOnTooltip);
  // One text serves as tooltip and accessible name, so screen readers hear the same state.
  setToolTip(tip);
  setAccessibleName(tip);
}

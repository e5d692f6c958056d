/*
 * Rebuilds a column of nearby peers from scratch when the controller's list, the theme colours or
 * the language change, and hides when the controller has no such section to show. All of these go
 * through render(), which reads the texts, colours and peers afresh, so no row has to be updated
 * in place. Taps go back to the controller, which opens the chat or starts the call. The section
 * paints the card behind the rows itself.
 */
#include "features/messages/presentation/widgets/nearby_peers_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PeopleDialogParts;

namespace {

// The column's margins and the painted card both start from these numbers, so a change moves the
// card and its content together. On the left the card begins at 12 and the content at 12 + 14 =
// 26.
const QMargins cardInset(12, 8, 12, 0);

// The ink is fixed into the icon when the button is made, so a new theme needs a new button, which
// render() provides. The button stays 32 by 32 whatever the icon size, so icons of 18 and 20 have
// the same area to click.
QToolButton* assetButton(const QString& key, const char* asset, int size, const QString& tip, const QColor& ink,
                         QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setIconSize(QSize(size, size));
  button->setIcon(QIcon(HalvixGlyphs::svg(QString::fromLatin1(asset), size, ink, parent->devicePixelRatioF())));
  button->setFixedSize(32, 32);
  return button;
}

}  // namespace

NearbyPeersSection::NearbyPeersSection(MessagesHomeController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("messages-nearby"));
  m_column = new QVBoxLayout(this);
  // The card sits inside a margin of its own, so a hidden section takes no room.
  m_column->setContentsMargins(cardInset.left() + 14, cardInset.top() + 10, cardInset.right() + 8,
                               cardInset.bottom() + 10);
  m_column->setSpacing(4);
  connect(controller, &MessagesHomeController::nearbyChanged, this, &NearbyPeersSection::render);
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, &NearbyPeersSection::render);
  render();
}

void NearbyPeersSection::render() {
  clearLayout(m_column);
  // The pointer turns null when the controller is destroyed, and the section then hides as it does
  // when there is nothing to show. The column is cleared before this check, so a hidden section
  // keeps no old rows.
  if (!m_controller || !m_controller->showsNearby()) {
    hide();
    return;
  }
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* wifi = new QLabel(this);
  wifi->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/wifi.svg"), 16, c.accent, devicePixelRatioF()));
  header->addWidget(wifi);
  QLabel* title = plainLabel(t.text(tx::msgNearbyOffline), this, QStringLiteral("messages-nearby-title"));
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(c.text.name()));
  header->addWidget(title);
  QLabel* hint = plainLabel(t.text(tx::msgNoInternetNeeded), this);
  hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(c.textMuted.name()));
  header->addWidget(hint);
  header->addStretch(1);
  m_column->addLayout(header);

  const QList<LanCallPeer> peers = m_controller->nearbyPeers();
  // No peers is not a reason to hide: the header stays with a line that says the search is going
  // on, and the loop below adds nothing.
  if (peers.isEmpty()) {
    QLabel* searching = plainLabel(t.text(tx::msgSearchingLocalNetwork), this, QStringLiteral("messages-nearby-searching"));
    searching->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.text.name()));
    m_column->addWidget(searching);
  }
  // The rows' callbacks hold this guarded copy, so a click after the controller is gone does
  // nothing.
  const QPointer<MessagesHomeController> controller = m_controller;
  const QColor ink = c.isDark() ? QColor(Qt::white) : QColor(Qt::black);
  for (const LanCallPeer& peer : peers) {
    // The peer is captured by value, because the list it comes from ends with render() while the
    // row lives on.
    auto* row = new PeopleCard([controller, peer] {
      if (controller) controller->openLanChat(peer);
    }, this);
    row->setFilled(false);
    row->setObjectName(QStringLiteral("nearby:") + peer.uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    line->addWidget(new PeopleAvatar(peer.name, 36, row));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    QLabel* name = plainLabel(peer.name, row, QStringLiteral("tile-title"));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    name->setMinimumWidth(0);
    // The name's own width is ignored, so a long name cannot widen the section or push the buttons
    // out; it gets the room the row has left.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(name);
    QLabel* where = plainLabel(t.text(tx::msgOnThisNetwork), row);
    where->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(c.textMuted.name()));
    text->addWidget(where);
    line->addLayout(text, 1);
    QToolButton* voice = assetButton(QStringLiteral("nearby-voice"), "assets/icons/call.svg", 20, t.text(tx::msgVoiceCall), ink, row);
    QToolButton* video =
        assetButton(QStringLiteral("nearby-video"), "assets/icons/camera.svg", 20, t.text(tx::msgVideoCall), ink, row);
    QToolButton* message = assetButton(QStringLiteral("nearby-message"), "assets/icons/chat-bubble.svg", 18,
                                       t.text(tx::msgMessageFallback), ink, row);
    const QString uid = peer.uid;
    // The row is the context of these connections, so they end with it at the next rebuild. A call
    // needs only the peer's uid, with false for voice and true for video, while a chat takes the
    // whole peer.
    connect(voice, &QToolButton::clicked, row, [controller, uid] {
      if (controller) controller->startCall(uid, false);
    });
    connect(video, &QToolButton::clicked, row, [controller, uid] {
      if (controller) controller->startCall(uid, true);
    });
    connect(message, &QToolButton::clicked, row, [controller, peer] {
      if (controller) controller->openLanChat(peer);
    });
    line->addWidget(voice);
    line->addWidget(video);
    line->addWidget(message);
    m_column->addWidget(row);
  }
  // Needed after an earlier render() that hid the section.
  show();
}

void NearbyPeersSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(hv(this).surfaceAlt);
  // Only the inset card is filled; the margin around it stays unpainted. The bottom inset is 0, so
  // the card reaches the lower edge.
  p.drawRoundedRect(QRectF(rect()).marginsRemoved(QMarginsF(cardInset)), 12, 12);
}

void NearbyPeersSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are set when the rows are made, so a new language needs new rows. Colours arrive
  // through the theme host's signal instead.
  if (event->type() == QEvent::LanguageChange) render();
}

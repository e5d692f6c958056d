/*
 * Helpers that make small widgets and turn relay values into display text, without state of their
 * own. Labels and icons are returned without a parent, so the caller has to put them in a layout
 * or give them one. The time functions share one path: parse the ISO text, convert to local time,
 * format, then swap in the language's digits.
 */
#include "features/agent_relay/presentation/widgets/relay_ui.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/message_format.h"
#include "l10n/keys/relay.h"

#include <QLabel>
#include <QPalette>
#include <QLayout>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

namespace RelayUi {

QLabel* text(const QString& content, const QColor& color, qreal points, bool bold, bool wrap) {
  auto* label = new QLabel(content);
  // Names and messages come from other people; plain text keeps any markup in them from being
  // rendered.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  // A palette, not a style sheet: style-sheet labels cost far more to paint in long lists.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
  return label;
}

QPixmap glyph(const char* asset, int size, const QColor& color) {
  return HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(asset)), size, color);
}

QLabel* icon(const QPixmap& pixmap, int size) {
  auto* label = new QLabel;
  label->setPixmap(pixmap);
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QIcon iconOf(const char* asset, const QColor& color) { return QIcon(glyph(asset, 20, color)); }

// Takes the first item until none is left, going into nested layouts before deleting them. Widgets
// that must survive have to be removed from the layout beforehand.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() acts only once control is back in the event loop, so without hiding, the old
      // widget could still be seen among the new ones.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clear(inner);
    }
    // Deleting a widget's item leaves the widget itself alone, while a nested layout is its own
    // item and is deleted here.
    delete item;
  }
}

QString label(const AppLocalizations& t, RelayDirection d) {
  return d == RelayDirection::inbound ? t.text(tx::relayDirectionInbound) : t.text(tx::relayDirectionOutbound);
}

QString help(const AppLocalizations& t, RelayDirection d) {
  return d == RelayDirection::inbound ? t.text(tx::relayDirectionInboundHelp) : t.text(tx::relayDirectionOutboundHelp);
}

// The value all leaves the switch and shares the last return with any value no case names.
QString label(const AppLocalizations& t, RelayCapability c) {
  switch (c) {
    case RelayCapability::relayText: return t.text(tx::relayCapabilityText);
    case RelayCapability::relayVoice: return t.text(tx::relayCapabilityVoice);
    case RelayCapability::notify: return t.text(tx::relayCapabilityNotify);
    case RelayCapability::postThread: return t.text(tx::relayCapabilityPostThread);
    case RelayCapability::all: break;
  }
  return t.text(tx::relayCapabilityAll);
}

QString label(const AppLocalizations& t, RelayAutonomy a) {
  return a == RelayAutonomy::autoLowRisk ? t.text(tx::relayAutonomyAutoLowRisk) : t.text(tx::relayAutonomyAskFirst);
}

QString help(const AppLocalizations& t, RelayAutonomy a) {
  return a == RelayAutonomy::autoLowRisk ? t.text(tx::relayAutonomyAutoLowRiskHelp) : t.text(tx::relayAutonomyAskFirstHelp);
}

QString label(const AppLocalizations& t, RelayMessageType type) {
  switch (type) {
    case RelayMessageType::relayVoice: return t.text(tx::relayMessageTypeVoice);
    case RelayMessageType::notify: return t.text(tx::relayMessageTypeNotify);
    case RelayMessageType::postThread: return t.text(tx::relayMessageTypePostThread);
    case RelayMessageType::relayText: break;
  }
  return t.text(tx::relayMessageTypeText);
}

namespace {
QString relayLocalDigits(const QString& text) {
  return MessageFormat::localDigits(AppLocalizations::of(nullptr).localeName(), text);
}
}  // namespace

QString clockTime(const QDateTime& time) {
  // Conversion comes before formatting: 22:30 UTC reads 00:30 for a user at UTC+2.
  return relayLocalDigits(time.toLocalTime().toString(QStringLiteral("HH:mm")));
}

QString clockTimeOf(const QString& iso) {
  const std::optional<QDateTime> at = RelayWire::parseTime(iso);
  return at ? clockTime(*at) : iso;
}

QString dateOf(const QString& iso) {
  const std::optional<QDateTime> at = RelayWire::parseTime(iso);
  if (!at) return {};
  // The day is the local one, so 23:30 UTC already gives the next day at UTC+2. The left-to-right
  // wrapping keeps year, month and day in order inside right-to-left text.
  return MessageFormat::leftToRight(relayLocalDigits(at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));
}

// "red green blue" gives "RB", "red" gives "R", and a name of blanks only gives "?".
QString initials(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("?");
  if (parts.size() == 1) return parts.front().left(1).toUpper();
  return (parts.front().left(1) + parts.back().left(1)).toUpper();
}

bool playableAudio(const std::optional<QString>& audioRef) {
  if (!audioRef || audioRef->trimmed().isEmpty()) return false;
  // Strict parsing rejects a malformed address instead of repairing it. An address that carries a
  // user name or password is refused as well, and surrounding blanks are ignored.
  const QUrl url(audioRef->trimmed(), QUrl::StrictMode);
  return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty();
}

}  // namespace RelayUi

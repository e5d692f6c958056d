/*
 * Turns the agent's raw values, such as provider names, timestamps, intervals and trigger names,
 * into text for the reader, and makes the small widgets the tabs are put together from. The text
 * functions work from their arguments and the application's locale and layout settings, and
 * several return input they don't recognise unchanged, so that new values still show up. The
 * label, icon and pill makers in QovUi return widgets without a parent, which the caller must
 * place in a layout or otherwise own. Their colours pass through css(), which keeps the
 * transparency the pills rely on.
 */
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/icu_locale.h"
#include "core/i18n/item_separator.h"
#include "core/i18n/message_format.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace qov_agent {

// Matching ignores case, but the fallback works on the original spelling: "OPENAI" gives "OpenAI",
// while an unknown "myServer" becomes "MyServer" with its inner capital kept.
QString qovProviderLabel(const AppLocalizations& t, const QString& provider) {
  const QString name = provider.toLower();
  if (name == u"halvix") return QStringLiteral("Halvix AI");
  if (name == u"local") return t.text(tx::settingsAiProviderVoiceMyComputer);
  if (name == u"shared") return t.text(tx::aiQovProviderShared);
  if (name == u"openai") return QStringLiteral("OpenAI");
  if (name == u"anthropic") return QStringLiteral("Claude (Anthropic)");
  if (name == u"gemini") return QStringLiteral("Gemini");
  if (name == u"deepseek") return QStringLiteral("DeepSeek");
  // Must come before the fallback, which would turn an empty name into an empty label.
  if (provider.isEmpty()) return t.text(tx::aiQovProviderGeneric);
  return provider.left(1).toUpper() + provider.mid(1);
}

// Shows at most three providers: a chain of five gives three labels and " +2", a chain of three
// has no suffix, and an empty chain gives an empty string.
QString qovChainSummary(const AppLocalizations& t, const QStringList& chain) {
  QStringList labels;
  for (qsizetype i = 0; i < chain.size() && i < 3; ++i) labels.append(qovProviderLabel(t, chain[i]));
  // The chain runs the way the text does; the count of the rest is in the
  // reader's digits.
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  QString out = labels.join(rtl ? QStringLiteral(" \u2190 ") : QStringLiteral(" \u2192 "));
  if (chain.size() > 3) out += QStringLiteral(" +") + MessageFormat::formatInteger(t.localeName(), chain.size() - 3);
  return out;
}

QString qovRelative(const AppLocalizations& t, const QString& iso, const QDateTime& nowUtc) {
  if (iso.isEmpty()) return t.text(tx::aiQovNever);
  const QDateTime at = QovJson::parseTime(iso);
  if (!at.isValid()) return iso;
  // A time ahead of the clock gives a negative difference and so falls under the first limit,
  // reading as just now. Both sides are brought to UTC first.
  const qint64 seconds = at.toUTC().secsTo(nowUtc.toUTC());
  if (seconds < 60) return t.text(tx::aiQovJustNow);
  if (seconds < 3600) return t.text(tx::aiQovMinAgo, static_cast<int>(seconds / 60));
  // Days are tested before the hours return below, which takes what is left. Divisions round down:
  // 3599 seconds is 59 minutes, 3600 is 1 hour, 86399 is 23 hours and 86400 is 1 day.
  if (seconds >= 24 * 3600) return t.text(tx::aiQovDaysAgo, static_cast<int>(seconds / (24 * 3600)));
  return t.text(tx::aiQovHoursAgo, static_cast<int>(seconds / 3600));
}

QString qovRunTime(const QString& at) {
  if (at.isEmpty()) return QStringLiteral("—");
  const QDateTime parsed = QovJson::parseTime(at);
  if (!parsed.isValid()) return at;
  return ClockText::dateTime(parsed);
}

// The division drops any remainder, so the wording is exact for whole hours and whole days. The
// entries of qovIntervalChoices() fit this: 360 gives 6 hours and 1440 gives 1 day.
QString qovIntervalLabel(const AppLocalizations& t, int minutes) {
  if (minutes >= 1440) return t.text(tx::aiQovEveryDays, minutes / 1440);
  if (minutes < 60) return t.text(tx::aiQovEveryMinutes, minutes);
  return t.text(tx::aiQovEveryHours, minutes / 60);
}

// Picks the largest unit that divides the interval evenly, so nothing is rounded: 1440 becomes 1
// day, 120 becomes 2 hours and 90 stays 90 minutes.
QString qovIntervalWords(const QString& localeName, int minutes) {
  // ICU calls take the status along and do nothing once it holds a failure, which is why a single
  // check after the last call is enough.
  UErrorCode status = U_ZERO_ERROR;
  int amount = minutes;
  icu::MeasureUnit* unit = nullptr;
  if (minutes % 1440 == 0) {
    amount = minutes / 1440;
    unit = icu::MeasureUnit::createDay(status);
  } else if (minutes % 60 == 0) {
    amount = minutes / 60;
    unit = icu::MeasureUnit::createHour(status);
  } else {
    unit = icu::MeasureUnit::createMinute(status);
  }
  // The measure takes ownership of the unit, so the unit must not be deleted here.
  icu::Measure measure(icu::Formattable(static_cast<int32_t>(amount)), unit, status);
  icu::MeasureFormat format(appIcuLocale(localeName, true), UMEASFMT_WIDTH_WIDE, status);
  icu::UnicodeString out;
  icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
  format.formatMeasures(&measure, 1, out, position, status);
  // If any ICU step failed, the text falls back to the original minutes with a fixed "min", not to
  // the converted amount.
  if (U_FAILURE(status)) return QStringLiteral("%1 min").arg(minutes);
  // Both sides are UTF-16, so the cast needs no conversion. The length is passed because the ICU
  // buffer need not end in a null, and QString copies the characters before out goes away.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A name added here also needs a branch in qovTriggerLabel(), or the reader sees the raw name.
const QStringList& qovTriggerWires() {
  static const QStringList wires{QStringLiteral("device.change"), QStringLiteral("arrive.home"),
                                 QStringLiteral("leave.home"),    QStringLiteral("schedule.tick"),
                                 QStringLiteral("alert.raised"),  QStringLiteral("energy.spike")};
  return wires;
}

const QList<int>& qovIntervalChoices() {
  static const QList<int> choices{1, 5, 15, 30, 60, 360, 1440};
  return choices;
}

QString qovTriggerLabel(const AppLocalizations& t, const QString& wire) {
  if (wire == u"device.change") return t.text(tx::aiQovTriggerDeviceChange);
  if (wire == u"arrive.home") return t.text(tx::aiQovTriggerArriveHome);
  if (wire == u"leave.home") return t.text(tx::aiQovTriggerLeaveHome);
  if (wire == u"schedule.tick") return t.text(tx::aiQovTriggerScheduleTick);
  if (wire == u"alert.raised") return t.text(tx::aiQovTriggerAlertRaised);
  if (wire == u"energy.spike") return t.text(tx::aiQovTriggerEnergySpike);
  return wire;
}

// Any other disposition, an empty one included, gets the manual note; unlike qovTriggerLabel(),
// the raw value is not shown.
QString qovAutoNote(const AppLocalizations& t, const QString& disposition) {
  if (disposition == u"local-free") return t.text(tx::aiQovAutoLocalFreeNote);
  if (disposition == u"paused") return t.text(tx::aiQovAutoPausedNote);
  if (disposition == u"as-configured") return t.text(tx::aiQovAutoHealthyNote);
  return t.text(tx::aiQovAutoManualNote);
}

QString qovReceivedText(const AppLocalizations& t, const RunReceived& received) {
  // The counts are 64-bit but the message takes an int, so they are clamped before the cast: -3
  // becomes 0 and 3000000000 becomes 2147483647 instead of wrapping round.
  const auto count = [](qint64 n) { return static_cast<int>(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max())); };
  QStringList parts{t.text(tx::aiQovReceivedDevices, count(received.devices)), t.text(tx::aiQovReceivedEvents, count(received.events)),
                    t.text(tx::aiQovReceivedNotes, count(received.notes))};
  // The three counts appear even when they are zero; the location part is added just when one was
  // received.
  if (received.location) parts.append(t.text(tx::aiQovReceivedLocation));
  return parts.join(MessageFormat::itemSeparator(t.localeName()));
}

// Equal numbers give the short form, so 20 of 20 reads as a plain count of 20, while 5 of 20 names
// both.
QString qovCountLabel(const AppLocalizations& t, int shown, int total) {
  return shown == total ? t.text(tx::aiQovRunsCount, shown) : t.text(tx::aiQovRunsCountOf, shown, total);
}

namespace QovUi {

// Writes the colour as #AARRGGBB, the form in which Qt style sheets read alpha first. The default
// name() would drop the alpha and make the pill's tint opaque.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

QLabel* text(const QString& content, const QColor& color, qreal points, bool bold, bool wrap) {
  auto* label = new QLabel(content);
  // A QLabel otherwise guesses whether its text is rich text; plain format shows any markup in a
  // provider note or name as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
  return label;
}

// The label is a fixed square with the pixmap centred, so a size above the glyph's adds an even
// margin: a 20-pixel glyph in a 24-pixel box has 2 on each side.
QLabel* icon(const QPixmap& pixmap, int size) {
  auto* label = new QLabel;
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(pixmap);
  return label;
}

// Takes the bare icon name, without folder or extension: "play" loads assets/icons/play.svg.
QPixmap glyph(const char* asset, int size, const QColor& color) {
  return HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(asset)), size, color);
}

QPixmap kindGlyph(HostKind kind, int size, const QColor& color) {
  switch (kind) {
    case HostKind::hub: return NavGlyphs::pixmap(QStringLiteral("hub"), size, color);
    case HostKind::desktop: return glyph("monitor", size, color);
    case HostKind::app: return NavGlyphs::pixmap(QStringLiteral("phone"), size, color);
    case HostKind::dedicated: return glyph("device", size, color);
    // The cloud case shares the return below with any value outside the enum, so the function
    // always has a pixmap call to end on.
    case HostKind::cloud: break;
  }
  return glyph("cloud", size, color);
}

QWidget* pill(const QString& content, const QColor& color, bool dot, qreal points) {
  auto* box = new QWidget;
  // Asks Qt to paint this plain widget's background through the style, where the tint and the
  // rounded corners are set.
  box->setAttribute(Qt::WA_StyledBackground);
  QColor fill = color;
  fill.setAlphaF(0.14);
  box->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(fill)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(5);
  if (dot) {
    auto* d = new QWidget;
    d->setFixedSize(7, 7);
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(css(color)));
    row->addWidget(d, 0, Qt::AlignVCenter);
  }
  auto* label = text(content, color, points, true, false);
  // Replaces the style sheet that text() set, so the colour is given again. The box's rule has no
  // selector and reaches its children too; without the transparent background the label would
  // paint the tint a second time.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  label->setObjectName(QStringLiteral("qov-pill-text"));
  row->addWidget(label);
  // The pill may shrink but does not grow beyond its content, so a wide row does not stretch the
  // capsule.
  box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return box;
}

// Wraps the control first and clears the backgrounds afterwards. The order matters, since
// QScrollArea turns on background filling for the widget it is given. The caller places the
// returned scroll widget, not the control itself.
QWidget* sideways(HalvixSegmented* segmented) {
  QWidget* scroll = HalvixSegmented::scrollable(segmented);
  // The control paints only its rounded shape; the rest shows the page.
  segmented->setAttribute(Qt::WA_NoSystemBackground, false);
  segmented->setAutoFillBackground(false);
  // If the wrapper is not a QScrollArea, it is returned with its own background settings
  // unchanged.
  if (auto* area = qobject_cast<QScrollArea*>(scroll)) {
    area->setAutoFillBackground(false);
    area->widget()->setAutoFillBackground(false);
  }
  return scroll;
}

}  // namespace QovUi

}  // namespace qov_agent

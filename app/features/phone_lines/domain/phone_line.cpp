/*
 * Gives line states, events and lines their text form, and supplies the copying and hashing of a
 * line. Both member toString() functions build on the free overloads for the enums and on one
 * helper that writes an absent number as "null". Nothing here keeps state, so the functions may be
 * called in any order.
 */
#include "features/phone_lines/domain/phone_line.h"

#include <QHash>

namespace {
QString phoneLineOptionalText(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }
}  // namespace

QString toString(PhoneLineState state) {
  switch (state) {
    case PhoneLineState::idle:
      return QStringLiteral("PhoneLineState.idle");
    case PhoneLineState::ringing:
      return QStringLiteral("PhoneLineState.ringing");
    case PhoneLineState::inCall:
      return QStringLiteral("PhoneLineState.inCall");
    case PhoneLineState::offline:
      return QStringLiteral("PhoneLineState.offline");
  }
  // Reached only by a value outside the enumerators; the result is then a null string.
  return {};
}

QString toString(PhoneLineEventType type) {
  switch (type) {
    case PhoneLineEventType::connected:
      return QStringLiteral("PhoneLineEventType.connected");
    case PhoneLineEventType::disconnected:
      return QStringLiteral("PhoneLineEventType.disconnected");
    case PhoneLineEventType::ringing:
      return QStringLiteral("PhoneLineEventType.ringing");
    case PhoneLineEventType::callStarted:
      return QStringLiteral("PhoneLineEventType.callStarted");
    case PhoneLineEventType::callEnded:
      return QStringLiteral("PhoneLineEventType.callEnded");
  }
  return {};
}

PhoneLine PhoneLine::copyWith(const PhoneLineChanges& changes) const {
  PhoneLine out = *this;
  if (changes.id) out.id = *changes.id;
  if (changes.label) out.label = *changes.label;
  if (changes.adapter) out.adapter = *changes.adapter;
  if (changes.state) out.state = *changes.state;
  // An absent field means "keep", so an absent number cannot also mean "remove"; the flag says
  // that and is tested first.
  if (changes.clearRemoteNumber)
    out.remoteNumber.reset();
  else if (changes.remoteNumber)
    out.remoteNumber = changes.remoteNumber;
  return out;
}

QString PhoneLine::toString() const {
  // Inside a member named toString the free overloads are hidden, hence the leading :: on the call
  // for the state.
  return QStringLiteral("PhoneLine(id: ") + id + QStringLiteral(", label: ") + label + QStringLiteral(", adapter: ") +
         adapter + QStringLiteral(", state: ") + ::toString(state) + QStringLiteral(", remoteNumber: ") +
         phoneLineOptionalText(remoteNumber) + QLatin1Char(')');
}

size_t qHash(const PhoneLine& line, size_t seed) noexcept {
  // Takes in the fields equality compares, so equal lines hash alike. The has_value() flag
  // separates no number from an empty one, which value_or() alone would merge.
  return qHashMulti(seed, line.id, line.label, line.adapter, static_cast<int>(line.state), line.remoteNumber.has_value(),
                    line.remoteNumber.value_or(QString()));
}

QString PhoneLineEvent::toString() const {
  return QStringLiteral("PhoneLineEvent(type: ") + ::toString(type) + QStringLiteral(", line: ") + line.id +
         QStringLiteral(", number: ") + phoneLineOptionalText(number) + QLatin1Char(')');
}

#pragma once

// The lines of a telephony adapter and the changes they go through, as every
// source of lines (the adapter's driver, the simulated lines) reports them.

#include <QHashFunctions>
#include <QString>

#include <optional>

enum class PhoneLineState { idle, ringing, inCall, offline };

enum class PhoneLineEventType { connected, disconnected, ringing, callStarted, callEnded };

// "PhoneLineState.idle", "PhoneLineEventType.callStarted", …
QString toString(PhoneLineState state);
QString toString(PhoneLineEventType type);

// What copyWith changes: each given field replaces the old one; the remote
// number goes when `clearRemoteNumber` is set, whatever `remoteNumber` says.
struct PhoneLineChanges {
  std::optional<QString> id;
  std::optional<QString> label;
  std::optional<QString> adapter;
  std::optional<PhoneLineState> state;
  std::optional<QString> remoteNumber;
  bool clearRemoteNumber = false;
};

class PhoneLine {
public:
  PhoneLine() = default;
  PhoneLine(QString id, QString label, QString adapter, PhoneLineState state = PhoneLineState::idle,
            std::optional<QString> remoteNumber = std::nullopt)
      : id(std::move(id)), label(std::move(label)), adapter(std::move(adapter)), state(state),
        remoteNumber(std::move(remoteNumber)) {}

  QString id;  // never empty; unique within one source of lines
  QString label;
  QString adapter;
  PhoneLineState state = PhoneLineState::idle;
  // The caller's or the called party's number while ringing or in a call.
  std::optional<QString> remoteNumber;

  bool isBusy() const { return state == PhoneLineState::ringing || state == PhoneLineState::inCall; }
  PhoneLine copyWith(const PhoneLineChanges& changes) const;
  QString toString() const;

  friend bool operator==(const PhoneLine&, const PhoneLine&) = default;
};

size_t qHash(const PhoneLine& line, size_t seed = 0) noexcept;

struct PhoneLineEvent {
  PhoneLineEventType type = PhoneLineEventType::connected;
  PhoneLine line;  // the line after the change
  std::optional<QString> number;

  QString toString() const;
  friend bool operator==(const PhoneLineEvent&, const PhoneLineEvent&) = default;
};

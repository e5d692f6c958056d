#pragma once

// The telephony adapter's lines through its driver: calls on the method
// channel "halvix/phone_lines", events from the event channel
// "halvix/phone_lines/events". No desktop host registers either, so here it
// reports no lines and stays silent; the protocol is what a native side (or a
// test's stand-in) answers.

#include "features/phone_lines/domain/phone_line_gateway.h"
#include "platform/method_channel.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

class NativePhoneLineGateway final : public PhoneLineGateway {
  Q_OBJECT
public:
  static constexpr const char* methodChannelName = "halvix/phone_lines";
  static constexpr const char* eventChannelName = "halvix/phone_lines/events";
  static constexpr const char* defaultAdapter = "USB telephony adapter";

  explicit NativePhoneLineGateway(QObject* parent = nullptr);
  ~NativePhoneLineGateway() override;

  // No native side or a platform error gives no lines; any other failure
  // reaches the caller.
  QCoro::Task<QList<PhoneLine>> listLines() override;
  QCoro::Task<> dial(QString lineId, QString number) override;
  QCoro::Task<> answer(QString lineId) override;
  QCoro::Task<> hangup(QString lineId) override;
  // Subscribes to the native stream on first use, never after dispose.
  PhoneLineEventStream& events() override;
  QCoro::Task<> dispose() override;
  bool isSimulated() const override { return false; }

  // The readers of what the native side sends. Malformed entries give none.
  static QList<PhoneLine> parseLines(const QVariant& answer);
  static std::optional<PhoneLine> parseLine(const QVariant& value);
  static PhoneLineState parseState(const QVariant& value);
  static std::optional<PhoneLineEvent> parseEvent(const QVariant& value);
  static std::optional<PhoneLineEventType> parseEventType(const QVariant& value);

private:
  static QCoro::Task<> invoke(QString method, QVariantMap arguments);
  void ensureNativeSubscription();

  EventChannel m_eventChannel;
  PhoneLineEventStream m_events;
  EventSubscription m_native;
  bool m_subscribed = false;
  bool m_disposed = false;
};

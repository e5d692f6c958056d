#pragma once

// What the phone lines page shows: the lines of the adapter's driver when it
// reports any, else the simulated lines, kept current from the source's events.

#include "core/runtime/value_notifier.h"
#include "features/phone_lines/domain/phone_line_gateway.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class PhoneLinesController : public ChangeNotifier {
  Q_OBJECT
public:
  // Both gateways are made with the controller (tests hand in their own); the
  // simulated one therefore starts its schedule even when the driver's wins.
  explicit PhoneLinesController(std::unique_ptr<PhoneLineGateway> native = nullptr,
                                std::unique_ptr<PhoneLineGateway> simulated = nullptr, QObject* parent = nullptr);
  // Stops listening and disposes both gateways.
  ~PhoneLinesController() override;

  // Reads the lines again; a failure is kept in `error`, the lines stay.
  QCoro::Task<> load();
  // Dial, answer and hang-up report no failure: the page changes only
  // through the gateway's events. A failure is logged at warning.
  QCoro::Task<> dial(QString lineId, QString number);
  QCoro::Task<> answer(QString lineId);
  QCoro::Task<> hangup(QString lineId);

  bool loading() const { return m_loading; }
  // The last load's failure as text, none when it succeeded.
  const std::optional<QString>& error() const { return m_error; }
  const QList<PhoneLine>& lines() const { return m_lines; }
  bool hasLines() const { return !m_lines.isEmpty(); }
  // True while no gateway is active.
  bool usingSimulated() const { return !m_active || m_active->isSimulated(); }
  PhoneLineGateway* activeGateway() const { return m_active; }

private:
  void onEvent(const PhoneLineEvent& event);
  void unsubscribe();

  std::unique_ptr<PhoneLineGateway> m_simulated;
  std::unique_ptr<PhoneLineGateway> m_native;
  QPointer<PhoneLineGateway> m_active;
  QMetaObject::Connection m_subscription;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<PhoneLine> m_lines;
};

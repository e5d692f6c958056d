#include "features/phone_lines/presentation/controller/phone_lines_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "features/phone_lines/data/datasources/native_phone_line_gateway.h"
#include "features/phone_lines/data/datasources/simulated_phone_line_gateway.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPhoneLines, "halvix.phone_lines")

namespace {

// Inside a catch block. A failed call action leaves the line as the driver
// left it; it goes to the log as well as to the crash report, which goes
// nowhere without its endpoint.
void phoneLinesLogActionFailure(const char* action, const QString& lineId) {
  qCWarning(lcPhoneLines).noquote() << action << "on line" << lineId
                                    << "failed:" << GuardedZone::describe(std::current_exception());
}

}  // namespace

PhoneLinesController::PhoneLinesController(std::unique_ptr<PhoneLineGateway> native,
                                           std::unique_ptr<PhoneLineGateway> simulated, QObject* parent)
    : ChangeNotifier(parent),
      m_simulated(simulated ? std::move(simulated) : std::make_unique<SimulatedPhoneLineGateway>()),
      m_native(native ? std::move(native) : std::make_unique<NativePhoneLineGateway>()) {}

PhoneLinesController::~PhoneLinesController() {
  unsubscribe();
  // Both complete without waiting, so the gateways can go right after.
  fireAndForget(m_native->dispose(), QStringLiteral("phone_lines.dispose"));
  fireAndForget(m_simulated->dispose(), QStringLiteral("phone_lines.dispose"));
}

void PhoneLinesController::unsubscribe() {
  QObject::disconnect(m_subscription);
  m_subscription = {};
}

QCoro::Task<> PhoneLinesController::load() {
  const QPointer<PhoneLinesController> self(this);
  m_loading = true;
  m_error.reset();
  notifyListeners();
  try {
    unsubscribe();
    QList<PhoneLine> lines = co_await m_native->listLines();
    if (!self) co_return;
    PhoneLineGateway* active = m_native.get();
    if (lines.isEmpty()) {
      lines = co_await m_simulated->listLines();
      if (!self) co_return;
      active = m_simulated.get();
    }
    // Another run may have subscribed while this one waited: the last to finish decides.
    unsubscribe();
    m_active = active;
    m_lines = lines;
    m_subscription = connect(&active->events(), &PhoneLineEventStream::event, this,
                             [this](const PhoneLineEvent& event) { onEvent(event); });
  } catch (...) {
    if (!self) co_return;
    // Shown in the page's alert banner; the lines and the source stay as they were.
    m_error = GuardedZone::describe(std::current_exception());
  }
  m_loading = false;
  notifyListeners();
}

QCoro::Task<> PhoneLinesController::dial(QString lineId, QString number) {
  const QString trimmed = number.trimmed();
  const QPointer<PhoneLineGateway> gateway = m_active;
  if (trimmed.isEmpty() || !gateway) co_return;
  try {
    co_await gateway->dial(lineId, trimmed);
  } catch (...) {
    phoneLinesLogActionFailure("dial", lineId);
    AppErrors::reportCaught(QStringLiteral("phone_lines.dial"));
  }
}

QCoro::Task<> PhoneLinesController::answer(QString lineId) {
  const QPointer<PhoneLineGateway> gateway = m_active;
  if (!gateway) co_return;
  try {
    co_await gateway->answer(lineId);
  } catch (...) {
    phoneLinesLogActionFailure("answer", lineId);
    AppErrors::reportCaught(QStringLiteral("phone_lines.answer"));
  }
}

QCoro::Task<> PhoneLinesController::hangup(QString lineId) {
  const QPointer<PhoneLineGateway> gateway = m_active;
  if (!gateway) co_return;
  try {
    co_await gateway->hangup(lineId);
  } catch (...) {
    phoneLinesLogActionFailure("hang-up", lineId);
    AppErrors::reportCaught(QStringLiteral("phone_lines.hangup"));
  }
}

void PhoneLinesController::onEvent(const PhoneLineEvent& event) {
  QList<PhoneLine> lines = m_lines;
  bool replaced = false;
  for (auto& line : lines) {
    if (line.id == event.line.id) {
      line = event.line;
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.append(event.line);
  m_lines = lines;
  notifyListeners();
}

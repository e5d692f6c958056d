#include "features/devices/presentation/controller/ir_device_settings_controller.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/devices/ir_service.h"
#include "features/devices/data/ir_remote_repository.h"
#include "l10n/keys/devices.h"

#include <QHash>

namespace {

const QString kAllOnes = QStringLiteral("0xffffffffffffffff");

// Sends the stop (when one is due) before the connection closes; the stop's
// answer is not waited for by anyone on screen.
QCoro::Task<> irCloseHub(std::unique_ptr<SignalRService> hub, QString stopFor) {
  std::optional<QCoro::Task<>> stop;
  if (!stopFor.isEmpty()) stop.emplace(hub->irListenStop(stopFor));
  co_await hub->dispose();
  if (stop) {
    try {
      co_await std::move(*stop);
    } catch (...) {
      // The connection closed under it: the controller stops listening by itself then.
    }
  }
}

}  // namespace

IRDeviceSettingsController::IRDeviceSettingsController(QVariant arguments, IRDeviceSettingsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_hub(std::make_unique<SignalRService>()),
      m_irId(irIdFromArguments(arguments)) {}

IRDeviceSettingsController::~IRDeviceSettingsController() {
  // Listening for captures, or learning one key behind the learn sheet.
  const QString stopFor = m_listening || m_learningKey ? m_controllerId : QString();
  fireAndForget(irCloseHub(std::move(m_hub), stopFor), QStringLiteral("ir.settings.close"));
}

QString IRDeviceSettingsController::irIdFromArguments(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return {};
  const QVariant id = arguments.toMap().value(QStringLiteral("irId"));
  return id.isNull() ? QString() : id.toString();
}

std::optional<HalvixControlGlyph> IRDeviceSettingsController::keyGlyph(const QString& key) {
  using G = HalvixControlGlyph;
  static const QHash<QString, G> table = {
      {"power", G::power},   {"pwr", G::power},     {"source", G::input},     {"input", G::input},
      {"menu", G::menu},     {"home", G::home},     {"exit", G::back},        {"back", G::back},
      {"up", G::up},         {"down", G::down},     {"left", G::left},        {"right", G::right},
      {"ok", G::ok},         {"enter", G::ok},      {"mute", G::mute},        {"vol_up", G::volumeUp},
      {"vol_down", G::volumeDown}, {"ch_up", G::add}, {"ch_down", G::remove}, {"play", G::play},
      {"pause", G::pause},   {"stop", G::stop},     {"next", G::next},        {"prev", G::previous},
      {"info", G::info},     {"sleep", G::sleep},
  };
  const auto it = table.constFind(key.toLower());
  if (it == table.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> IRDeviceSettingsController::findPowerKey(const QStringList& keys) {
  for (const QString& k : keys) {
    const QString lower = k.toLower();
    if (lower == u"power" || lower == u"pwr") return k;
  }
  return std::nullopt;
}

QList<IrKeypadKey> IRDeviceSettingsController::keypad(const QStringList& keys) {
  const std::optional<QString> power = findPowerKey(keys);
  QList<IrKeypadKey> out;
  for (const QString& key : keys) {
    if (power && key == *power) continue;
    const auto glyph = keyGlyph(key);
    out.append(IrKeypadKey{key, glyph ? key : key.toUpper(), glyph});
  }
  return out;
}

QString IRDeviceSettingsController::keyName(const QString& key, const AppLocalizations& texts) {
  const std::optional<HalvixControlGlyph> glyph = keyGlyph(key);
  if (!glyph) return key.toUpper();
  using G = HalvixControlGlyph;
  switch (*glyph) {
    case G::power: return texts.text(tx::devicesIrKeyPower);
    case G::input: return texts.text(tx::devicesIrKeyInput);
    case G::menu: return texts.text(tx::devicesIrKeyMenu);
    case G::home: return texts.text(tx::devicesIrKeyHome);
    case G::back: return texts.text(tx::devicesIrKeyBack);
    case G::up: return texts.text(tx::devicesIrKeyUp);
    case G::down: return texts.text(tx::devicesIrKeyDown);
    case G::left: return texts.text(tx::devicesIrKeyLeft);
    case G::right: return texts.text(tx::devicesIrKeyRight);
    case G::ok: return texts.text(tx::devicesIrKeyOk);
    case G::mute: return texts.text(tx::devicesIrKeyMute);
    case G::volumeUp: return texts.text(tx::devicesIrKeyVolumeUp);
    case G::volumeDown: return texts.text(tx::devicesIrKeyVolumeDown);
    case G::add: return texts.text(tx::devicesIrKeyChannelUp);
    case G::remove: return texts.text(tx::devicesIrKeyChannelDown);
    case G::play: return texts.text(tx::devicesIrKeyPlay);
    case G::pause: return texts.text(tx::devicesIrKeyPause);
    case G::stop: return texts.text(tx::devicesIrKeyStop);
    case G::next: return texts.text(tx::devicesIrKeyNext);
    case G::previous: return texts.text(tx::devicesIrKeyPrevious);
    case G::info: return texts.text(tx::devicesIrKeyInfo);
    case G::sleep: return texts.text(tx::devicesIrKeySleep);
    default: return key.toUpper();
  }
}

QString IRDeviceSettingsController::normalizedHex(const QString& dataHex) {
  const QString hex = dataHex.toLower();
  if (hex.isEmpty() || hex.startsWith(QStringLiteral("0x"))) return hex;
  return QStringLiteral("0x") + hex;
}

bool IRDeviceSettingsController::isUsableSignal(const QString& protocol, const QString& hex, int nbits) {
  return !hex.isEmpty() && hex != kAllOnes && nbits > 0 && protocol.toLower() != u"unknown";
}

const AppLocalizations& IRDeviceSettingsController::texts() const {
  if (m_ports.texts) return m_ports.texts();
  return AppLocalizations::of(this);
}

void IRDeviceSettingsController::say(const QString& text) const {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

QString IRDeviceSettingsController::timeOfDay() const {
  return Clock::instance().nowUtc().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

void IRDeviceSettingsController::addLog(const QString& line) {
  m_log.prepend(line);
  while (m_log.size() > kMaxLogLines) m_log.removeLast();
}

void IRDeviceSettingsController::resetLearning() {
  m_learningKey.reset();
  m_candidates.clear();
  m_candidateSeen.clear();
}

QCoro::Task<> IRDeviceSettingsController::init() {
  QPointer<IRDeviceSettingsController> self(this);
  co_await load();
  if (!self) co_return;
  SignalRService::Callbacks callbacks;
  callbacks.onAlive = [](const QString&, bool) {};
  callbacks.onSocket = [](const QString&, const QString&, bool) {};
  callbacks.onIrLearned = [self](const QString& deviceId, const QString& protocol, const QString& dataHex, int nbits,
                                 std::optional<qint64> ts) {
    if (self) self->handleLearned(deviceId, protocol, dataHex, nbits, ts);
  };
  callbacks.onIrAck = [self](const QString& deviceId, bool ok) {
    if (self) self->handleAck(deviceId, ok);
  };
  SignalRService* hub = m_hub.get();
  co_await hub->connect(std::move(callbacks));
}

QCoro::Task<> IRDeviceSettingsController::load() {
  QPointer<IRDeviceSettingsController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  try {
    const IrRemoteRecord record = co_await IrRemoteRepository::load(m_irId);
    if (!self) co_return;
    m_controllerId = record.controllerId;
    m_label = record.label.value_or(texts().text(tx::devicesIrDefaultLabel));
    m_keys = record.keys;
    if (!m_keys.isEmpty()) m_selectedKey = m_keys.first();
    m_learnedKeys = record.learnedKeys;
  } catch (...) {
    // Offline or refused: the screen shows the load error.
    if (!self) co_return;
    m_error = texts().text(tx::devicesIrSettingsLoadFailed);
  }
  m_loading = false;
  Q_EMIT changed();
}

void IRDeviceSettingsController::onKeyTap(const QString& key) {
  if (m_useMode)
    fireAndForget(sendKey(key), QStringLiteral("ir.settings.send"));
  else
    fireAndForget(openLearnFor(key), QStringLiteral("ir.settings.learn"));
}

QCoro::Task<> IRDeviceSettingsController::sendKey(QString key) {
  QPointer<IRDeviceSettingsController> self(this);
  if (m_irId.isEmpty()) {
    say(texts().text(tx::devicesIrSettingsNoDevice));
    co_return;
  }
  if (!m_learnedKeys.isEmpty() && !m_learnedKeys.contains(key)) {
    say(texts().text(tx::devicesIrSettingsNotLearned, keyName(key, texts())));
    co_return;
  }
  bool sent = true;
  try {
    co_await IRService::sendByDeviceId(m_irId, key);
  } catch (...) {
    // Not sent: the user is told below.
    sent = false;
  }
  if (!self) co_return;
  const QString name = keyName(key, texts());
  say(sent ? texts().text(tx::devicesIrSettingsSent, name) : texts().text(tx::devicesIrSettingsSendFailed, name));
}

QCoro::Task<> IRDeviceSettingsController::openLearnFor(QString key) {
  QPointer<IRDeviceSettingsController> self(this);
  if (m_controllerId.isEmpty()) {
    say(texts().text(tx::devicesIrSettingsNoController));
    co_return;
  }
  m_learningKey = key;
  m_candidates.clear();
  m_candidateSeen.clear();
  Q_EMIT changed();
  const QString controller = m_controllerId;
  try {
    co_await m_hub->irListenStart(controller);
  } catch (...) {
    // The controller would not listen: no sheet, as nothing could arrive.
    if (!self) co_return;
    resetLearning();
    Q_EMIT changed();
    co_return;
  }
  if (!self) co_return;
  if (m_ports.openLearnSheet) {
    QCoro::Task<> sheet = m_ports.openLearnSheet();
    co_await std::move(sheet);
  }
  if (!self) co_return;
  try {
    co_await m_hub->irListenStop(controller);
  } catch (...) {
    // Stopping is best effort; the controller times out on its own.
  }
  if (!self) co_return;
  resetLearning();
  Q_EMIT changed();
}

QCoro::Task<> IRDeviceSettingsController::assignLearned(QString key, IrCandidate candidate) {
  QPointer<IRDeviceSettingsController> self(this);
  if (m_assigning) co_return;
  m_assigning = true;
  Q_EMIT changed();
  bool stored = true;
  try {
    const IrLearnedSignal learned{key, candidate.protocol, candidate.hex, candidate.nbits};
    co_await IrRemoteRepository::storeLearned(m_irId, learned);
  } catch (...) {
    // Not stored: the user is told below and may assign again.
    stored = false;
  }
  if (!self) co_return;
  if (!stored) {
    // The sheet stays open with its candidates, so the user can assign again at once.
    say(texts().text(tx::devicesIrSettingsAssignFailed));
    m_assigning = false;
    Q_EMIT changed();
    co_return;
  }
  if (m_ports.closeLearnSheet) m_ports.closeLearnSheet();
  say(texts().text(tx::devicesIrSettingsAssigned, keyName(key, texts())));
  co_await load();
  if (!self) co_return;
  m_assigning = false;
  resetLearning();
  Q_EMIT changed();
}

QCoro::Task<> IRDeviceSettingsController::saveLearned(int capturedIndex, QString key) {
  QPointer<IRDeviceSettingsController> self(this);
  if (capturedIndex < 0 || capturedIndex >= m_captured.size()) co_return;
  const IrCapturedSignal signal = m_captured.at(capturedIndex);
  bool stored = true;
  try {
    const IrLearnedSignal learned{key, signal.protocol, signal.dataHex, signal.nbits};
    co_await IrRemoteRepository::storeLearned(m_irId, learned);
  } catch (...) {
    // Not stored: the user is told below.
    stored = false;
  }
  if (!self) co_return;
  if (!stored) {
    say(texts().text(tx::devicesIrSettingsSaveFailed));
    co_return;
  }
  say(texts().text(tx::devicesIrSettingsSaved, keyName(key, texts())));
  co_await load();
}

QCoro::Task<> IRDeviceSettingsController::start() {
  QPointer<IRDeviceSettingsController> self(this);
  if (m_controllerId.isEmpty()) co_return;
  try {
    co_await m_hub->irListenStart(m_controllerId);
  } catch (...) {
    // Not listening, as before.
    co_return;
  }
  if (!self) co_return;
  m_listening = true;
  m_captured.clear();
  Q_EMIT changed();
}

QCoro::Task<> IRDeviceSettingsController::stop() {
  QPointer<IRDeviceSettingsController> self(this);
  if (m_controllerId.isEmpty()) co_return;
  try {
    co_await m_hub->irListenStop(m_controllerId);
  } catch (...) {
    // Still listening, as before.
    co_return;
  }
  if (!self) co_return;
  m_listening = false;
  Q_EMIT changed();
}

void IRDeviceSettingsController::setUseMode(bool useMode) {
  if (m_useMode == useMode) return;
  m_useMode = useMode;
  Q_EMIT changed();
}

void IRDeviceSettingsController::setSelectedKey(const QString& key) {
  if (m_selectedKey == key) return;
  m_selectedKey = key;
  Q_EMIT changed();
}

void IRDeviceSettingsController::handleLearned(const QString& deviceId, const QString& protocol, const QString& dataHex,
                                               int nbits, std::optional<qint64> ts) {
  if (deviceId != m_controllerId) return;
  const QString hex = normalizedHex(dataHex);
  if (!isUsableSignal(protocol, hex, nbits)) return;
  m_captured.prepend(IrCapturedSignal{protocol, hex, nbits, ts});
  while (m_captured.size() > kMaxCaptured) m_captured.removeLast();
  addLog(timeOfDay() + QStringLiteral(" LEARNED: ") + protocol + u' ' + hex);
  if (m_learningKey) {
    const QString signature = protocol.toLower() + u'|' + hex;
    if (!m_candidateSeen.contains(signature)) {
      m_candidateSeen.insert(signature);
      m_candidates.prepend(IrCandidate{protocol, hex, nbits});
    }
  }
  Q_EMIT changed();
}

void IRDeviceSettingsController::handleAck(const QString& deviceId, bool ok) {
  addLog(timeOfDay() + QStringLiteral(" ACK: ") + (ok ? QStringLiteral("OK") : QStringLiteral("FAIL")) +
         QStringLiteral(" for ") + deviceId);
  Q_EMIT changed();
}

#pragma once

// The voice-assistant card of the device page, for a device that can listen
// or see: the assistant switch, the wake-word gate and the camera snapshot
// choice, kept on the backend (the snapshot choice also on this computer),
// and for a voice hub its wake word, voice, volume and microphone mute,
// kept in its own record. Edited values sit beside the stored ones; Save is
// offered only while they differ.

#include "features/devices/presentation/controller/device_config_card_context.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

struct VoiceAssistantSwitches {
  bool aiAssistantEnabled = false;
  bool wakePhraseGate = true;
  bool sendCameraSnapshots = false;
  bool operator==(const VoiceAssistantSwitches&) const = default;
};

class VoiceAssistantCardController : public QObject {
  Q_OBJECT
public:
  static constexpr double defaultVolume = 80;

  explicit VoiceAssistantCardController(DeviceConfigCardContext context, QObject* parent = nullptr);
  // Takes the page's newer context; the values change only through load().
  void setContext(DeviceConfigCardContext context) { m_context = std::move(context); }
  const DeviceConfigCardContext& context() const { return m_context; }

  // Whether the page shows the card for this device at all.
  static bool applies(const DeviceConfigCardContext& context);
  static QString snapshotPrefKey(const QString& deviceId);

  // The page's load awaits it last. Failures leave the defaults, silently.
  QCoro::Task<> load();
  QCoro::Task<> save();

  bool hasMic() const { return m_context.capabilities().hasMic; }
  bool hasCamera() const { return m_context.capabilities().hasCamera; }
  bool isVoiceHub() const { return m_context.isVoiceHub(); }

  const VoiceAssistantSwitches& edited() const { return m_edited; }
  const VoiceAssistantSwitches& stored() const { return m_stored; }
  bool saving() const { return m_saving; }
  bool dirty() const;
  bool canSave() const { return !m_saving && dirty(); }

  QString wakeWord() const { return m_wakeWord; }
  QString voice() const { return m_voice; }
  double volume() const { return m_volume; }
  bool muted() const { return m_muted; }
  bool voiceHubDirty() const { return m_voiceHubDirty; }

  void setAiAssistantEnabled(bool on);
  void setWakePhraseGate(bool on);
  void setSendCameraSnapshots(bool on);
  void setWakeWord(const QString& text);
  void setVoice(const QString& text);
  void setVolume(double volume);
  void setMuted(bool muted);

Q_SIGNALS:
  void changed();
  // The voice hub's fields were loaded: the widget refills its text fields.
  void voiceHubLoaded();

private:
  QCoro::Task<> loadVoiceHub();
  QCoro::Task<> saveVoiceHub();
  void markVoiceHubDirty();

  DeviceConfigCardContext m_context;
  VoiceAssistantSwitches m_edited;
  VoiceAssistantSwitches m_stored;
  bool m_saving = false;
  QString m_wakeWord;
  QString m_voice;
  double m_volume = defaultVolume;
  bool m_muted = false;
  bool m_voiceHubDirty = false;
};

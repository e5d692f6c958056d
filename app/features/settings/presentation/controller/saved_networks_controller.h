#pragma once

// The saved Wi-Fi networks page's state: the networks as last loaded (newest
// addition first), the names whose password is shown, and adding, editing
// and removing a network. Every change reloads the list from the store and
// says whether the store took it.

#include "core/shared/services/saved_networks_service.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the add or edit dialog answered with Save.
struct SavedNetworkEntry {
  QString ssid;
  QString password;
};

struct SavedNetworksPorts {
  // The add (no network) or edit dialog; nothing when cancelled.
  std::function<QCoro::Task<std::optional<SavedNetworkEntry>>(std::optional<SavedNetwork> existing)> edit;
  std::function<QCoro::Task<bool>(QString ssid)> confirmRemove;
  std::function<void(const QString& text)> showMessage;
};

class SavedNetworksController final : public QObject {
  Q_OBJECT
public:
  static constexpr const char* saveFailed = "Couldn't save network";
  static constexpr const char* removeFailed = "Couldn't remove network";
  static constexpr const char* bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

  explicit SavedNetworksController(SavedNetworksPorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  const QList<SavedNetwork>& networks() const { return m_networks; }
  bool isRevealed(const QString& ssid) const { return m_revealed.contains(ssid); }
  void toggleReveal(const QString& ssid);
  // The password line: eight bullets while hidden, the password (or the
  // open-network text) while revealed.
  QString passwordLine(const SavedNetwork& network) const;

  QCoro::Task<> load();
  QCoro::Task<> addOrEdit(std::optional<SavedNetwork> existing = std::nullopt);
  QCoro::Task<> remove(SavedNetwork network);

  // Straight double quotes removed, then trimmed.
  static QString cleanSsid(const QString& text);

Q_SIGNALS:
  void changed();

private:
  SavedNetworksPorts m_ports;
  bool m_loading = true;
  QList<SavedNetwork> m_networks;
  QSet<QString> m_revealed;
};

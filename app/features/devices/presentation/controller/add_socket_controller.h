#pragma once

// Naming and numbering the sockets of a power strip one by one: each is
// created on the backend, the strip is asked to restart to take it, and the
// page goes home once the strip has all of them.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SignalRService;

struct AddSocketPorts {
  // Opens "/dashboard" alone.
  std::function<void()> goDashboard;
  // A snack bar; MessageService::show when unset.
  std::function<void(QString text)> showMessage;
};

class AddSocketController : public QObject {
  Q_OBJECT
public:
  static constexpr const char* defaultIcon = "icon_default";
  // The icons a socket can take, in the order they are offered.
  static const QStringList& iconKeys();
  // A whole number above 0 as itself, another number by its truncation when
  // that is above 0, a text holding a whole number above 0; else none.
  static std::optional<int> coerceCount(const QVariant& value);

  explicit AddSocketController(AddSocketPorts ports, QObject* parent = nullptr);
  ~AddSocketController() override;

  // Reads "extensionId", "deviceName" and "expectedSocketCount" (anything but
  // a map counts as empty) and counts the strip's sockets, not awaited.
  void applyRouteArguments(const QVariant& arguments);
  QCoro::Task<> initDefaults();
  QCoro::Task<> submit();

  QString extensionId() const { return m_extensionId; }
  QString deviceName() const { return m_deviceName; }
  QString icon() const { return m_icon; }
  void setIcon(const QString& key);
  bool isSelected(const QString& key) const;
  bool adding() const { return m_adding; }
  bool loading() const { return m_loading; }
  int configured() const { return m_configured; }
  std::optional<int> maximum() const { return m_maximum; }
  // How many sockets are configured, of how many; none before the first count.
  std::optional<QString> caption() const;
  bool canSubmit() const;

  QString name() const { return m_name; }
  QString pin() const { return m_pin; }
  void setName(const QString& text) { m_name = text; }
  void setPin(const QString& text) { m_pin = text; }

Q_SIGNALS:
  void changed();
  // The name or pin was set by the page, not typed.
  void textsChanged();

private:
  void show(const QString& text);
  void setPinFor(int configured);

  AddSocketPorts m_ports;
  QString m_extensionId;
  QString m_deviceName;
  QString m_icon = QString::fromLatin1(defaultIcon);
  bool m_adding = false;
  bool m_loading = false;
  int m_configured = 0;
  std::optional<int> m_maximum;
  bool m_counted = false;
  QString m_name;
  QString m_pin = QStringLiteral("1");
  SignalRService* m_hub = nullptr;
};

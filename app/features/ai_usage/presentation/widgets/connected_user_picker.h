#pragma once

// Picks the person a grant is for: the user's connections, filtered as the
// name or address is typed, or a typed e-mail address. Text that is neither
// a picked connection nor an address form picks nobody. Without e-mail entry
// the connections are chips under a heading and a tap picks one (a second
// tap on it picks nobody).

#include "core/services/connections/connections_api.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class HalvixTextField;
class QVBoxLayout;

struct PickedTarget {
  QString userId;
  QString email;
  bool isEmpty() const { return userId.trimmed().isEmpty() && email.trimmed().isEmpty(); }
};

class ConnectedUserPicker final : public QWidget {
  Q_OBJECT
public:
  using Source = std::function<QCoro::Task<QList<ConnectionUser>>()>;
  static constexpr int maxSuggestions = 5;

  enum class EmailEntry { on, off };
  explicit ConnectedUserPicker(Source source = {}, QWidget* parent = nullptr, EmailEntry emailEntry = EmailEntry::on);
  // The connected users of the account (ConnectionsApi "connected").
  static Source connections();

  void setOnPicked(std::function<void(const PickedTarget&)> onPicked) { m_onPicked = std::move(onPicked); }
  const PickedTarget& picked() const { return m_picked; }
  HalvixTextField* field() const { return m_field; }

  static bool isAddress(const QString& text);
  static QList<ConnectionUser> matching(const QList<ConnectionUser>& users, const QString& typed);

private:
  QCoro::Task<> loadUsers();
  void typed(const QString& text);
  void pick(const PickedTarget& target);
  void showSuggestions(const QString& text);
  void showChips();

  Source m_source;
  QList<ConnectionUser> m_users;
  PickedTarget m_picked;
  HalvixTextField* m_field = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  bool m_settingText = false;
  EmailEntry m_emailEntry = EmailEntry::on;
  QWidget* m_chips = nullptr;
  std::function<void(const PickedTarget&)> m_onPicked;
};

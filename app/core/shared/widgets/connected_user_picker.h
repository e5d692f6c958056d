#pragma once

// Names the person an access operation is for: one of the user's connected
// users, chosen from chips (a second tap on the chosen one picks nobody), or,
// where e-mail entry is allowed, an address typed by hand. Every change of the
// choice is reported, also when it becomes nobody. The connections are loaded
// once; a failed load leaves only the field.

#include "core/services/connections/connections_api.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixChip;
class HalvixTextField;
class HalvixSpinner;
class QLabel;

// A connected user's id, an e-mail address, or both; empty texts when unknown.
struct PickedTarget {
  QString userId;
  QString email;
  // The address when known, else the user id.
  QString label() const { return email.isEmpty() ? userId : email; }
  bool isReady() const { return !userId.isEmpty() || !email.isEmpty(); }
  bool isEmpty() const { return !isReady(); }
  bool operator==(const PickedTarget&) const = default;
};

class ConnectedUserPicker final : public QWidget {
  Q_OBJECT
public:
  using OnChanged = std::function<void(const PickedTarget&)>;
  using Source = std::function<QCoro::Task<QList<ConnectionUser>>()>;

  // `source` stands in for the account's connected users (tests, benches).
  ConnectedUserPicker(OnChanged onChanged, bool allowEmail, QWidget* parent = nullptr, Source source = {});
  // The connected users of the account with a user id, in the order received.
  static Source connections();

  const PickedTarget& picked() const { return m_picked; }
  HalvixTextField* field() const { return m_field; }
  bool loading() const { return m_loading; }
  const QList<ConnectionUser>& users() const { return m_users; }
  std::optional<QString> selected() const { return m_selected; }

  // Chip tap: selects the user, or deselects when it was the selection.
  void pickUser(const QString& userId);

private:
  QCoro::Task<> load();
  void typed();
  void emitTarget();
  void showUsers();
  void markSelection(const std::optional<QString>& before);

  OnChanged m_onChanged;
  bool m_allowEmail = true;
  Source m_source;
  QList<ConnectionUser> m_users;
  bool m_loading = true;
  std::optional<QString> m_selected;
  PickedTarget m_picked;
  bool m_clearing = false;

  HalvixSpinner* m_spinner = nullptr;
  QWidget* m_chips = nullptr;
  QHash<QString, HalvixChip*> m_chipById;
  QLabel* m_orType = nullptr;
  HalvixTextField* m_field = nullptr;
};

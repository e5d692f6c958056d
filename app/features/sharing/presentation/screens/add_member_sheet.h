#pragma once

// The sheet that adds a person to a home by e-mail address, with a role and,
// for a guest, an optional window. The window's buttons stay on screen while
// a bound is set, whatever the role, since a set bound is sent. Closes with
// true once the backend added the member; a failure keeps the sheet.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixSegmented;
class HalvixTextField;
class QVariant;

class AddMemberForm final : public QWidget {
  Q_OBJECT
public:
  AddMemberForm(QString homeId, std::function<void(const QVariant&)> close, QWidget* parent = nullptr);

  QString role() const { return m_role; }
  std::optional<QDateTime> from() const { return m_from; }
  std::optional<QDateTime> until() const { return m_until; }
  bool saving() const { return m_saving; }

  void chooseRole(const QString& role);
  QCoro::Task<> pickFrom();
  QCoro::Task<> pickUntil();
  QCoro::Task<> add();

private:
  QCoro::Task<std::optional<QDateTime>> pickBound(std::optional<QDateTime> current, QString title);
  void refresh();

  QString m_homeId;
  std::function<void(const QVariant&)> m_close;
  QString m_role = QStringLiteral("guest");
  std::optional<QDateTime> m_from;
  std::optional<QDateTime> m_until;
  bool m_saving = false;

  HalvixTextField* m_email = nullptr;
  HalvixSegmented* m_roles = nullptr;
  QWidget* m_validity = nullptr;
  HalvixButton* m_fromButton = nullptr;
  HalvixButton* m_untilButton = nullptr;
  HalvixButton* m_submit = nullptr;
};

class AddMemberSheet {
public:
  static QCoro::Task<bool> show(QWidget* context, QString homeId);
};

#pragma once

// The editor's own copy of a shortcut (name, icon, colour, accessibility and
// the actions) until Save writes it through the store once; and the status
// of location tracking and sharing it reports.

#include "features/shortcuts/models/user_shortcut.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ShortcutEditorController : public QObject {
  Q_OBJECT
public:
  explicit ShortcutEditorController(std::optional<UserShortcut> shortcut, QObject* parent = nullptr);

  bool isNew() const { return !m_original; }
  const QString& name() const { return m_name; }
  const QString& iconKey() const { return m_iconKey; }
  const QString& colorKey() const { return m_colorKey; }
  bool accessible() const { return m_accessible; }
  const QList<ShortcutAction>& actions() const { return m_actions; }
  bool trackingOn() const { return m_trackingOn; }
  std::optional<int> sharingCount() const { return m_sharingCount; }

  // A name that is not blank and at least one action.
  bool canSave() const;

  void setName(const QString& name);
  void setIconKey(const QString& key);
  void setColorKey(const QString& key);
  void setAccessible(bool on);
  void addAction(const ShortcutAction& action);
  void replaceAction(int index, const ShortcutAction& action);
  void removeAction(int index);

  // Reads the consent, then the sharing grants (a failure counts as none).
  QCoro::Task<> loadLocationStatus();
  // The stored shortcut: the edited one's id, or a new one. Store failures reach the caller.
  QCoro::Task<UserShortcut> save();

Q_SIGNALS:
  // Anything but the name changed.
  void changed();
  void nameChanged();

private:
  std::optional<UserShortcut> m_original;
  QString m_name;
  QString m_iconKey = QStringLiteral("bolt");
  QString m_colorKey = QStringLiteral("primary");
  bool m_accessible = false;
  QList<ShortcutAction> m_actions;
  bool m_trackingOn = false;
  std::optional<int> m_sharingCount;
};

#pragma once

// The sheet that edits one socket: its name, its icon from a fixed
// catalogue with a search, and the way to delete it. It closes with the
// edit, with a deletion, or (dismissed) with nothing.

#include "features/devices/presentation/controller/device_config_controller.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class HalvixTextField;
class QVBoxLayout;

struct SocketIconGroup {
  QString name;  // shown in upper case
  QStringList keys;
};

class SocketEditSheet : public QWidget {
  Q_OBJECT
public:
  using Close = std::function<void(const SocketEdit& edit)>;

  SocketEditSheet(QString initialName, QString initialIcon, Close close, QWidget* parent = nullptr);

  static const QList<SocketIconGroup>& iconCatalogue();
  // "Default" for "icon_default"; otherwise each "-"-separated part with its
  // first character in upper case, joined with blanks.
  static QString iconLabel(const QString& key);
  // `query` is already trimmed and lower-cased; an empty one matches all.
  static bool matches(const QString& key, const QString& query);
  static bool isSelected(const QString& key, const QString& selected);

  QString selectedIcon() const { return m_icon; }
  QString query() const { return m_query; }
  void setQuery(const QString& text);
  void selectIcon(const QString& key);
  // Closes with the edit, or shows the name error and stays open.
  void save();

private:
  void buildIconGroups();

  QString m_initialIcon;
  QString m_icon;
  QString m_query;
  bool m_errorShown = false;
  Close m_close;
  HalvixTextField* m_name = nullptr;
  QWidget* m_groups = nullptr;
  QVBoxLayout* m_groupsLayout = nullptr;
};

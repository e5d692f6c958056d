#pragma once

// The records the navigation chrome is built from: a destination and a
// group of destinations. Icons are names that the chrome's icon painter
// knows ("home", "chat", …); the selected icon is the filled form.

#include <QList>
#include <QString>

#include <optional>

struct NavItem {
  QString route;
  QString label;
  QString icon;
  QString selectedIcon;
  bool operator==(const NavItem&) const = default;
};

struct NavSection {
  QString id;
  QString title;
  QString icon;
  std::optional<QString> route;
  QList<NavItem> items;
};

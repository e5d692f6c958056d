#pragma once

// The company edition's navigation: its sections under "/orvane/", the items
// it lets the user pin, and the localised titles that replace the fixed
// labels of both.

#include "core/shared/navigation/nav_item.h"

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

class OrvaneNavRegistry {
public:
  // Every section, hidden ones included.
  static const QList<NavSection>& sections();
  static std::optional<NavSection> section(const QString& id);
  static const QList<NavItem>& pinnable();
  static bool isHiddenSection(const NavSection& section) { return isHiddenSectionId(section.id); }
  static bool isHiddenSectionId(const QString& id);
};

class OrvaneNavTitles {
public:
  static std::optional<QString> route(const AppLocalizations& texts, const QString& route);
  static std::optional<QString> section(const AppLocalizations& texts, const QString& id);
};

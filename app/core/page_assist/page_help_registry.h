#pragma once

// Finds the guide of a route: the route's own entry, else that of the
// nearest route above it, except that "/dashboard" and "/orvane" lend
// theirs to nothing below them.

#include "core/page_assist/page_help.h"

#include <QString>

#include <optional>

class AppLocalizations;

class PageHelpRegistry {
public:
  static std::optional<PageHelp> lookup(const AppLocalizations& texts, const QString& route);
};

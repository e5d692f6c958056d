#pragma once

// The fixed table of page guides: each route with a builder that reads the
// guide's three texts in the language given. Guides are built on every
// lookup and never kept, so a guide follows a change of language, also to
// a downloaded language pack.

#include "core/page_assist/page_help.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class AppLocalizations;

class PageHelpContent {
public:
  using Builder = std::function<PageHelp(const AppLocalizations&)>;

  // Read-only, made on first use.
  static const QHash<QString, Builder>& table();
  // The routes in table order.
  static QStringList routes();
};

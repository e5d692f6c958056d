#pragma once

// The texts and the locale the components show. The design system keeps no
// catalogue of its own: the shell fills this port and says when the language
// or a language pack changed; until then the built-in English texts.

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>

#include <functional>
#include <memory>

class HalvixTexts : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  struct Source {
    std::function<const AppLocalizations&()> texts;
    std::function<QLocale()> locale;
  };

  static HalvixTexts& instance();
  // The catalogue in effect, valid until the next changed().
  static const AppLocalizations& current();
  static QLocale locale();
  // A whole number in the digits of the language in effect ("١٧" in Arabic).
  static QString number(qint64 value);
  // Digits of `text` ("99+", "3/5") in the language's digits.
  static QString digits(const QString& text);

  // An empty source puts English back.
  void setSource(Source source);
  const Source& source() const { return m_source; }
  // The shell calls this when the language or a pack changed.
  void notifyChanged() { Q_EMIT changed(); }

Q_SIGNALS:
  void changed();

private:
  HalvixTexts();
  Source m_source;
  std::unique_ptr<AppLocalizations> m_english;
};

#pragma once

// How the inbox names, describes and draws its categories, and how old a
// notification is in words.

#include <QDateTime>
#include <QString>

class AppLocalizations;

// The category's label; a category the app does not know shows its own text.
QString categoryLabel(const AppLocalizations& t, const QString& category);
// The empty text for a category the app does not know.
QString categoryDescription(const AppLocalizations& t, const QString& category);
// A nav glyph name; the bell for a category the app does not know.
QString categoryIcon(const QString& category);
// "just now", "5m ago", "3h ago", "6d ago", else "2026-01-31 09:05" in local time.
// Measured from the app's clock.
QString relativeTimeLabel(const AppLocalizations& t, const QDateTime& at);

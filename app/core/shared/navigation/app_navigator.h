#pragma once

// The global navigator through which services push routes without a screen
// of their own. Nothing happens while no navigator is attached.

#include <QString>
#include <QVariantMap>

class AppNavigator {
public:
  virtual ~AppNavigator() = default;
  virtual void pushNamed(const QString& route, const QVariantMap& arguments = {}) = 0;

  // The attached navigator, or null.
  static AppNavigator* key();
  static void setKey(AppNavigator* navigator);
};

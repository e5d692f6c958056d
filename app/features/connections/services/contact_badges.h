#pragma once

// The missed-call mark of a contact, made by the calls side of the app; a
// program without it shows none.

#include <QString>

class QWidget;

class ContactBadges {
public:
  virtual ~ContactBadges() = default;
  virtual QWidget* make(const QString& userId, const QString& email, QWidget* parent) = 0;
};
class NoContactBadges final : public ContactBadges {
public:
  QWidget* make(const QString&, const QString&, QWidget*) override { return nullptr; }
};

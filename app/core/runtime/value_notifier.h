/*
 * Holds a value and emits changed() through Qt when a different one is set.
 */
#pragma once

// State that exposes its current value and announces every change.

#include <QObject>

// Not a template, because Qt's moc does not accept Q_OBJECT in class templates.
class ChangeNotifier : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
  void changed();
};

template <typename T>
class ValueNotifier : public ChangeNotifier {
public:
  explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr) : ChangeNotifier(parent), m_value(std::move(initial)) {}

  const T& value() const { return m_value; }
  void setValue(T value) {
    // Needs operator== on T; an equal value emits nothing.
    if (value == m_value) return;
    // Stored before the signal, so listeners read the new value.
    m_value = std::move(value);
    notifyListeners();
  }

private:
  T m_value;
};

#pragma once

// Types text into a widget one character at a time, as a keyboard layout
// of the reader's language would: also the characters QTest's key clicks
// have no key for (Persian digits, "٫", an emoji).

#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget* widget, const QString& text) {
  for (const char32_t point : text.toUcs4()) {
    const QString one = QString::fromUcs4(&point, 1);
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, one, Qt::NoModifier);
  }
}

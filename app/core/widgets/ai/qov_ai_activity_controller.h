#pragma once

// Whether the assistant is active, and how much: the value the screen-wide
// glow follows. Idle until a component raises it; nothing does yet.

#include <QObject>

enum class QovAiActivity { idle, level1, level2, level3 };

class QovAiActivityController final : public QObject {
  Q_OBJECT
public:
  static QovAiActivityController& instance();

  QovAiActivity value() const { return m_value; }
  void setValue(QovAiActivity value);

Q_SIGNALS:
  void changed(QovAiActivity value);

private:
  QovAiActivity m_value = QovAiActivity::idle;
};

#pragma once

// The block of recent AI calls above the call history. The AI calls
// subsystem fills it; until then there is no AI call history to load, so it
// shows the content it was given for an empty history, or nothing.

#include <QWidget>

class QVBoxLayout;

class AiCallHistorySection : public QWidget {
  Q_OBJECT
public:
  // Takes `emptyContent` (may be null) as a child.
  explicit AiCallHistorySection(int limit, QWidget* emptyContent = nullptr, QWidget* parent = nullptr);
  int limit() const { return m_limit; }
  // The AI calls it lists: none in this build.
  int callCount() const { return 0; }

private:
  int m_limit;
};

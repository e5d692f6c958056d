#pragma once

// The scrollable views an AI may scroll ("scroll" and "scroll_to"): screens
// register their scroll area and named sections while they are shown; the
// newest visible one is the one that scrolls. Kept by the process (AppRoot).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QAbstractScrollArea;
class QScrollBar;

class ScrollControllerRegistry {
public:
  static constexpr int animationMs = 280;

  // Holds a registration; it ends when this is destroyed.
  class Registration {
  public:
    Registration() = default;
    Registration(Registration&& other) noexcept = default;
    Registration& operator=(Registration&& other) noexcept = default;
    ~Registration() = default;
    bool isActive() const { return m_end != nullptr; }

  private:
    friend class ScrollControllerRegistry;
    struct End {
      std::function<void()> run;
      ~End() {
        if (run) run();
      }
    };
    std::unique_ptr<End> m_end;
  };

  static ScrollControllerRegistry& instance();

  [[nodiscard]] Registration registerController(QAbstractScrollArea* area);
  // A section at `offset` logical pixels down the scrolled content.
  [[nodiscard]] Registration registerAnchor(const QString& key, int offset);

  // The newest registered area that is still there and shown.
  QAbstractScrollArea* active() const;
  // "up", "down", "top" or "bottom"; "small", "page" (default) or "large".
  // True when it scrolled there.
  QCoro::Task<bool> scrollActive(QString direction, QString amount = QStringLiteral("page"));
  QCoro::Task<bool> scrollToAnchor(QString key);

private:
  QCoro::Task<bool> animateTo(QPointer<QScrollBar> bar, int target);

  QList<QPointer<QAbstractScrollArea>> m_controllers;
  QHash<QString, int> m_anchors;
};

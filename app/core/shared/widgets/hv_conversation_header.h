#pragma once

// The 56-point header bar of conversation screens: a leading back or
// sidebar-toggle button, a one-line bold title and trailing buttons ending
// in a home button. Screens with keys of their own build from the two
// halves, `titleCluster` and `trailingActions`.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

enum class HvConversationHeaderLeading { none, back, sidebarToggle };

struct HvConversationHeaderOptions {
  QString title;
  HvConversationHeaderLeading leading = HvConversationHeaderLeading::none;
  std::function<void()> onBack;
  bool showSidebarToggle = false;
  std::function<void()> onToggleSidebar;
  QList<QWidget*> actions;
  std::function<void()> onHome;
  QString homeTooltip;
  QString toggleTooltip;
  QString homeKey = QStringLiteral("ai-chat-home");
  QString toggleKey = QStringLiteral("ai-conversations-toggle");
  QString backKey = QStringLiteral("ai-chat-back");
};

class HvConversationHeader final : public QWidget {
  Q_OBJECT
public:
  static constexpr int rowHeight = 56;
  explicit HvConversationHeader(HvConversationHeaderOptions options, QWidget* parent = nullptr);

  static QWidget* titleCluster(HvConversationHeaderLeading leading, std::function<void()> onToggle, bool showToggle,
                               const QString& toggleKey, const QString& toggleTooltip, const QString& title,
                               std::function<void()> onBack = {}, const QString& backKey = QStringLiteral("ai-chat-back"));
  static QWidget* trailingActions(const QString& homeKey, const QString& homeTooltip, std::function<void()> onHome,
                                  const QList<QWidget*>& actions = {});
  // One header button: icon size 22 in a 44 × 44 target.
  static QWidget* action(const QString& icon, const QString& key, std::function<void()> onPressed,
                         const QString& tooltip);

  QSize sizeHint() const override { return {600, rowHeight}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  HvConversationHeaderOptions m_options;
};

#pragma once

// The centred message of the company screens: an icon, a title, a message,
// an optional small detail, optional actions (centred, wrapped) and an
// optional "Try again" button with a refresh icon. Outside text (a server's
// message as the detail) is shown as plain text.

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

struct SpaceMessageViewOptions {
  QString title;
  QString message;
  QString icon;  // a nav glyph name
  QString detail;
  QList<QWidget*> actions;
  std::function<void()> onRetry;
};

class SpaceMessageView final : public QWidget {
  Q_OBJECT
public:
  explicit SpaceMessageView(SpaceMessageViewOptions options, QWidget* parent = nullptr);

  QString titleText() const;
  QString messageText() const;
  // Empty when no detail is shown.
  QString detailText() const;

private:
  void restyle();

  QString m_iconName;
  QLabel* m_icon;
  QLabel* m_title;
  QLabel* m_message;
  QLabel* m_detail = nullptr;
};

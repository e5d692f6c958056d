#pragma once

// The bar at the top of an open conversation: back, the person's name, the
// voice and video call buttons and the conversation menu, whose entries the
// host hands over in their order.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

struct ThreadMenuEntry {
  QString id;  // the entry's object name
  QString label;
  bool destructive = false;
  std::function<void()> onTap;
};

class ThreadHeaderBar : public QWidget {
  Q_OBJECT
public:
  explicit ThreadHeaderBar(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // Asked each time the menu opens.
  void setMenuEntries(std::function<QList<ThreadMenuEntry>()> entries);
  // The entries as the menu would show them now.
  QList<ThreadMenuEntry> menuEntries() const;
  void retranslate();

Q_SIGNALS:
  void backRequested();
  void voiceCallRequested();
  void videoCallRequested();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void openMenu();

  QToolButton* m_back;
  QLabel* m_title;
  QToolButton* m_voice;
  QToolButton* m_video;
  QToolButton* m_more;
  std::function<QList<ThreadMenuEntry>()> m_entries;
};

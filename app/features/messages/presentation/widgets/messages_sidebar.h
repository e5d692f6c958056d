#pragma once

// The left-hand column of the Messages screen: a button that starts
// something new, the search over the inbox, the sections (chats with the
// unread total, calls, starred, blocked users), the message settings and
// the signed-in user's row. It keeps no data of its own: the screen hands it
// what to show and hears what is chosen.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class HalvixSearchField;
class QLineEdit;
class MessagesSidebarRow;

enum class MessagesSidebarSection { chats, calls, starred, blocked };

struct MessagesSidebarState {
  MessagesSidebarSection section = MessagesSidebarSection::chats;
  QString accountName;
  QString accountInitials;
  int unreadCount = 0;
};

class MessagesSidebar : public QWidget {
  Q_OBJECT
public:
  static constexpr int columnWidth = 300;

  explicit MessagesSidebar(QWidget* parent = nullptr);

  void setState(const MessagesSidebarState& state);
  const MessagesSidebarState& state() const { return m_state; }
  QLineEdit* searchEditor() const;
  // The badge of the Messages row; empty without unread messages.
  static QString badgeFor(int count);
  // Up to two upper-case letters from the first and the last name.
  static QString initialsFor(const QString& firstName, const QString& lastName);
  void retranslate();

Q_SIGNALS:
  void searchChanged(const QString& text);
  void newChatRequested();
  void sectionSelected(MessagesSidebarSection section);
  void settingsRequested();
  void accountRequested();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  MessagesSidebarState m_state;
  MessagesSidebarRow* m_newChat = nullptr;
  HalvixSearchField* m_search = nullptr;
  MessagesSidebarRow* m_rows[4] = {};
  MessagesSidebarRow* m_settings = nullptr;
  MessagesSidebarRow* m_account = nullptr;
};

// One row of the sidebar: an icon (or the account's initials), a label, an
// optional badge; selected rows are tinted.
class MessagesSidebarRow : public QAbstractButton {
  Q_OBJECT
public:
  enum class Kind { cta, nav, settings, account };
  MessagesSidebarRow(Kind kind, int glyph, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  void setMuted(bool muted) { m_muted = muted; update(); }
  void setBadge(const QString& badge);
  QString badge() const { return m_badge; }
  void setInitials(const QString& initials) { m_initials = initials; update(); }
  QString initials() const { return m_initials; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  Kind m_kind;
  int m_glyph;
  bool m_selected = false;
  bool m_muted = false;
  bool m_hover = false;
  QString m_badge;
  QString m_initials;
};

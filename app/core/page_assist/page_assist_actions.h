#pragma once

// The two buttons at the start of every framed page's app bar: a help
// button that opens the page's written guide (on hover, or pinned by a
// click) and an AI button that opens a small chat about the page. Each
// panel floats under its button on the window's "page-assist" layer, above
// the page; a click outside it, Escape, its close button, a change of page
// and, for an unpinned guide, 250 ms away from both button and panel close it.

#include "core/runtime/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class PageAiPanel;

// Where a panel goes: left, top, width, and its greatest height (as height).
struct PageAssistPlacement {
  static constexpr int margin = 12;
  static constexpr int minWidth = 220;
  static constexpr int maxWidth = 380;

  // `anchor` is the button in window coordinates (empty when it is not laid out).
  static QRect place(const QSize& window, const QRect& anchor, Qt::LayoutDirection direction);
};

// The open, pinned and closed life of one button's panel.
class PageAssistAnchor final : public QObject {
  Q_OBJECT
public:
  using Build = std::function<QWidget*(std::function<void()> close)>;

  PageAssistAnchor(QToolButton* button, Build build);
  ~PageAssistAnchor() override;

  bool isOpen() const { return m_panel != nullptr; }
  bool isPinned() const { return m_pinned; }
  QWidget* panel() const { return m_panel; }
  // A panel once pinned stays pinned while open.
  void open(bool pinned);
  void close();
  // After the current frame, if a panel is open then and the button lives.
  void closeAfterFrame();
  void place();

  std::function<void()> onPanelEnter;
  std::function<void()> onPanelLeave;

Q_SIGNALS:
  void openChanged(bool open);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* host() const;

  QPointer<QToolButton> m_button;
  Build m_build;
  QPointer<QWidget> m_panel;
  bool m_pinned = false;
  bool m_filtering = false;
};

class PageHelpButton final : public QToolButton {
  Q_OBJECT
public:
  static constexpr Millis hoverClose{250};

  PageHelpButton(QString route, QString title, QWidget* parent = nullptr);
  ~PageHelpButton() override;

  PageAssistAnchor& anchor() const { return *m_anchor; }
  const QString& route() const { return m_route; }
  // The frame now shows another page: the panel closes after the frame.
  void setRoute(const QString& route, const QString& title);
  void setTitleSource(std::function<QString()> source) { m_titleSource = std::move(source); }
  QString title() const { return m_titleSource ? m_titleSource() : m_title; }

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void hoverIn();
  void hoverOut();
  void restyle();

  QString m_route;
  QString m_title;
  std::function<QString()> m_titleSource;
  PageAssistAnchor* m_anchor = nullptr;
  ClockTimer m_closeTimer;
};

class PageAiButton final : public QToolButton {
  Q_OBJECT
public:
  PageAiButton(QString route, QString title, QWidget* parent = nullptr);
  ~PageAiButton() override;

  // Opens, pinned, the AI panel of the newest live AI button of `route`;
  // false when there is none.
  static bool openFor(const QString& route);
  // The live AI button of `route`, or null.
  static PageAiButton* liveFor(const QString& route);

  PageAssistAnchor& anchor() const { return *m_anchor; }
  PageAiPanel* panel() const;
  const QString& route() const { return m_route; }
  void setRoute(const QString& route, const QString& title);
  void setTitleSource(std::function<QString()> source) { m_titleSource = std::move(source); }
  QString title() const { return m_titleSource ? m_titleSource() : m_title; }

protected:
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();

  QString m_route;
  QString m_title;
  std::function<QString()> m_titleSource;
  PageAssistAnchor* m_anchor = nullptr;
};

// The pair, help first, in a row of its own width.
class PageAssistActions final : public QWidget {
  Q_OBJECT
public:
  PageAssistActions(const QString& route, const QString& title, QWidget* parent = nullptr);

  PageHelpButton* helpButton() const { return m_help; }
  PageAiButton* aiButton() const { return m_ai; }
  // The page's title changed (a new text, another language).
  void setTitle(const QString& title);
  // Where the title is read each time a panel opens; it wins over the given one.
  void setTitleSource(std::function<QString()> source);

private:
  PageHelpButton* m_help = nullptr;
  PageAiButton* m_ai = nullptr;
};

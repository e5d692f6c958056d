#pragma once

// The two floating panels of page assist: the page's written guide with a
// hand-over to the assistant, and the page's conversation with the
// assistant. Both sit in one frame with a title and a close button; they
// get their route, page title and close callback from their button and
// navigate nowhere themselves.

#include "core/page_assist/page_ai_controller.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <memory>

class AiCreditGateBanner;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

// A scroll area as tall as its content, up to what its frame allows.
class PageAssistScroll final : public QScrollArea {
public:
  explicit PageAssistScroll(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void scrollToEnd();
};

// The card both panels share: title, an optional header action, the close
// button, the body and an optional footer.
class PageAssistPanelFrame : public QFrame {
  Q_OBJECT
public:
  PageAssistPanelFrame(const QString& key, std::function<void()> close, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setHeaderAction(QAbstractButton* action);
  void setBody(QWidget* body);
  void setFooter(QWidget* footer);
  QLabel* titleLabel() const { return m_title; }

Q_SIGNALS:
  // What the panel holds changed size; its place follows.
  void contentChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  // Tab goes round the panel's own controls (Close first) until it closes.
  bool focusNextPrevChild(bool next) override;

private:
  QVBoxLayout* m_column = nullptr;
  QLabel* m_title = nullptr;
  QWidget* m_actionSlot = nullptr;
  QToolButton* m_close = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_footer = nullptr;
};

// The guide of the route in the current language, or the missing-guide text.
class PageHelpPanel final : public PageAssistPanelFrame {
  Q_OBJECT
public:
  PageHelpPanel(QString route, QString title, std::function<void()> close, std::function<void()> askAi,
                QWidget* parent = nullptr);

private:
  void rebuild();

  QString m_route;
  QString m_pageTitle;
  std::function<void()> m_askAi;
  QPointer<QWidget> m_content;
};

// An answer written in Markdown; a link opens only on a click, and only a
// web address with a host.
class PageAiAnswer final : public QWidget {
  Q_OBJECT
public:
  explicit PageAiAnswer(const QString& markdown, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QUrl linkAt(const QPoint& pos) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void layoutFor(int width) const;

  QString m_markdown;
  mutable QTextDocument m_document;
  mutable int m_laidOutWidth = -1;
  QUrl m_pressed;
};

// The page's conversation with the assistant, with its composer and, when
// the AI credit is used up, the credit banner.
class PageAiPanel final : public PageAssistPanelFrame {
  Q_OBJECT
public:
  // The composer keeps a question whole: it takes at most this much.
  static constexpr int maxQuestionLength = 2000;

  PageAiPanel(QString route, QString title, std::function<void()> close, QWidget* parent = nullptr);
  ~PageAiPanel() override;

  PageAiController& controller() const { return *m_controller; }
  bool creditBlocked() const;
  // Asks the page AI: the page's texts are read now.
  void ask(const QString& text);
  QPlainTextEdit* composer() const { return m_composer; }
  PageAssistScroll* thread() const { return m_thread; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuild();
  void applyTexts();

  QString m_route;
  QString m_pageTitle;
  std::shared_ptr<PageAiController> m_controller;
  PageAssistScroll* m_thread = nullptr;
  QWidget* m_threadContent = nullptr;
  QVBoxLayout* m_threadLayout = nullptr;
  QWidget* m_chips = nullptr;
  QList<QAbstractButton*> m_chipButtons;
  QPlainTextEdit* m_composer = nullptr;
  QToolButton* m_send = nullptr;
  QAbstractButton* m_clear = nullptr;
  QLabel* m_scopeNote = nullptr;
  bool m_scrollPending = false;
};

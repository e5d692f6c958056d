#pragma once

// The strip of format buttons that grows up out of the composer while text
// is selected in it: bold, italic, strikethrough, monospace and spoiler.
// A button wraps the selection in its markers, unwraps it when already
// wrapped, or puts an empty pair at a blank selection; the composer keeps
// the focus and gets the new selection.

#include "features/messages/data/message_text_markup.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;

class ComposerFormatBar : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis kGrow{140};
  static constexpr int kButtonWidth = 36;
  static constexpr int kButtonHeight = 32;

  // `composer` is a QPlainTextEdit, a QTextEdit or a QLineEdit.
  explicit ComposerFormatBar(QWidget* composer, QWidget* parent = nullptr);
  ~ComposerFormatBar() override;

  void setComposer(QWidget* composer);
  // The composer holds a selection; the bar shows while it does.
  bool isOpen() const { return m_open; }
  // Applies one marker to the composer's selection.
  void apply(MessageFormatMarker marker);

  // The growth time of bars made from now on.
  static void setGrowDuration(Millis duration);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct Selection {
    QString text;
    int start = -1;
    int end = -1;
  };
  Selection read() const;
  void write(const MessageFormatEdit& edit);
  void follow();
  void restyle();
  int fullHeight() const;

  QPointer<QWidget> m_composer;
  QList<QMetaObject::Connection> m_watch;
  QList<QToolButton*> m_buttons;
  bool m_open = false;
  HalvixTween m_grow;
};

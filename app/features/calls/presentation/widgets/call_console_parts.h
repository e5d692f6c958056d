#pragma once

// The small parts of the call console and its sheets, drawn in the call
// screens' own dark look: round controls, the quality pill, the caller's
// avatar, the sheet frame and its rows, tiles and chips, the blur slider and
// the spinner; and the fade the console's chrome comes and goes with, which
// runs on the app's clock.

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_quality_labels.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppLocalizations;
class QLabel;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace CallUi {
// The texts in the language `w` is shown in.
const AppLocalizations& texts(const QWidget* w);
// White at `opacity`.
QColor white(qreal opacity);
QColor black(qreal opacity);
// "assets/icons/<name>.svg" drawn in `color`.
QPixmap icon(const QString& name, int size, const QColor& color, qreal dpr);
QFont font(qreal pixelSize, int weight = 400);
// For reactions and stickers: the colour emoji face first, so no emoji falls
// to a plain font that draws it as an outline in the pen's colour.
QFont emojiFont(qreal pixelSize);
// A label of text from outside (names, captions): always plain text.
QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// Takes a replaced part off the screen and out of its parent at once (so
// nothing finds it any more) and deletes it once the event that replaced it
// is over.
void retire(QWidget* w);
// A frameless scroll area over the sheet it sits in (its own colour shows
// through), scrolling only along `along`, with a thin light scroll bar.
QScrollArea* scrollArea(QWidget* parent, Qt::Orientation along = Qt::Vertical);
// The same look on a scroll area made elsewhere.
void styleScrollArea(QScrollArea* scroll, Qt::Orientation along = Qt::Vertical);
// Puts `content` into `scroll`, resizable, drawn over the sheet as well: the
// area would otherwise take it for an opaque widget that nothing paints.
void setScrollContent(QScrollArea* scroll, QWidget* content);
// Lays the shown ones of `controls` into `grid`: one row when `room` (the
// width the grid may take) holds them all, else as few rows of equal length
// as fit (the last one shorter), so none is cut off in a narrow window.
void wrapInRows(QGridLayout* grid, const QList<QWidget*>& controls, int room);
}  // namespace CallUi

// A value that moves between 0 and 1 over `duration` on the app's clock, or
// at once while motion is reduced.
class CallFade {
public:
  CallFade(QObject* owner, Millis duration, std::function<void()> onStep, bool shown = true);
  void show(bool shown);
  bool target() const { return m_target; }
  double value() const { return m_value; }
  bool isRunning() const { return m_timer.isActive(); }

private:
  void tick();
  QObject* m_owner;
  Millis m_duration;
  std::function<void()> m_onStep;
  bool m_target;
  double m_value;
  double m_from = 0;
  qint64 m_startedAt = 0;
  ClockTimer m_timer;
};

// Shows `w` at `opacity`: hidden at 0, an opacity effect only on the way.
void callApplyOpacity(QWidget* w, double opacity);

// Tells a call screen of every move of the pointer over it, over its
// children too: Qt hands a move without a pressed button only to a widget
// that tracks the mouse, and stops at the first one under the pointer that
// does not.
class CallPointerWatch : public QObject {
public:
  CallPointerWatch(QWidget* screen, std::function<void()> onMove);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* m_screen;
  std::function<void()> m_onMove;
};

// A round button of the console: the six controls (disc or ghost), the top
// bar's buttons (round), the frosted buttons beside the self-view and in
// the sheets (side), and the red end button.
class CallRoundControl : public QAbstractButton, public HalvixAccessibleControl {
  Q_OBJECT
public:
  enum class Look { disc, ghost, round, side, end };
  CallRoundControl(Look look, QString icon, int size, QWidget* parent = nullptr);
  void setIconName(const QString& icon);
  QString iconName() const { return m_icon; }
  void setActive(bool active);
  bool isActive() const { return m_active; }
  // The side look's fill: white at this opacity (0.22 or 0.14).
  void setTint(qreal opacity);
  // A control that turns something of the call on and off: a reader hears
  // it as a toggle, pressed while `on`. Whether it is on follows the call
  // alone, not the click that asks.
  void setOn(bool on);
  std::optional<bool> isOn() const { return m_on; }
  QSize sizeHint() const override { return {m_size, m_size}; }
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The disc and its glyph as the control shows now, drawn into `face`.
  void paintFace(QPainter& p) const;

  Look m_look;
  QString m_icon;
  int m_size;
  bool m_active = false;
  std::optional<bool> m_on;
  qreal m_tint = 0.22;
  // The face last drawn and what it was drawn for: the control is painted
  // again under every video frame behind it, and an antialiased disc is
  // costly to fill each time.
  struct Face {
    QPixmap picture;
    QString icon;
    QSize size;
    qreal dpr = 0;
    qreal tint = 0;
    bool active = false;
    bool down = false;
  };
  Face m_face;
};

// The grade of the link: a coloured dot and its name.
class CallQualityPill : public QWidget {
  Q_OBJECT
public:
  CallQualityPill(CallQuality grade, QString label, QColor dot, QWidget* parent = nullptr);
  void setGrade(CallQuality grade, const QString& label, const QColor& dot);
  CallQuality grade() const { return m_grade; }
  QString text() const { return m_label; }
  QColor dotColor() const { return m_dot; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CallQuality m_grade;
  QString m_label;
  QColor m_dot;
};

// A disc with the person's picture, when the address is an https one and it
// loads, else the first letter of the name ("?" without one).
class CallAvatar : public QWidget {
  Q_OBJECT
public:
  CallAvatar(QString name, std::optional<QString> pictureUrl, int radius, QWidget* parent = nullptr);
  // The letter drawn while there is no picture.
  QString monogram() const;
  // Whether the address is one a picture is fetched from.
  static bool usesPicture(const std::optional<QString>& url);
  bool showsPicture() const { return !m_picture.isNull(); }
  QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_name;
  int m_radius;
  QImage m_picture;
};

// The sheets' own frame: #1C1C1E with the top corners rounded by 22.
class CallSheetFrame : public QWidget {
  Q_OBJECT
public:
  explicit CallSheetFrame(QWidget* parent = nullptr, QRgb colour = 0xFF1C1C1E);
  QVBoxLayout* content() const { return m_content; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QVBoxLayout* m_content;
  QColor m_colour;
};

// A full-width row: title, optional subtitle, icon at the end.
class CallSheetRow : public QAbstractButton {
  Q_OBJECT
public:
  CallSheetRow(QString title, std::optional<QString> subtitle, QString icon, QWidget* parent = nullptr);
  QString title() const { return m_title; }
  std::optional<QString> subtitle() const { return m_subtitle; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_title;
  std::optional<QString> m_subtitle;
  QString m_icon;
};

// Mutes or unmutes the other side's sound; amber while muted.
class OutputMuteTile : public QAbstractButton, public HalvixAccessibleControl {
  Q_OBJECT
public:
  OutputMuteTile(bool muted, QString title, QString subtitle, QWidget* parent = nullptr);
  bool muted() const { return m_muted; }
  void setState(bool muted, const QString& title);
  QString title() const { return m_title; }
  QSize sizeHint() const override { return {320, 64}; }
  // A toggle, pressed while the sound is muted.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_muted;
  QString m_title;
  QString m_subtitle;
};

// A background choice: a preset's picture with its name, or the photo tile.
class CallBackgroundThumb : public QAbstractButton {
  Q_OBJECT
public:
  CallBackgroundThumb(QString asset, QString name, bool selected, bool photo, QWidget* parent = nullptr);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override { return {70, 86}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_asset;
  QString m_name;
  bool m_selected;
  bool m_photo;
};

// A choice chip of the effects sheet.
class CallChip : public QAbstractButton {
  Q_OBJECT
public:
  CallChip(QString label, QString icon, bool selected, QWidget* parent = nullptr);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_label;
  QString m_icon;
  bool m_selected;
};

// A horizontal slider from `min` to `max`, green up to the knob.
class CallSlider : public QWidget {
  Q_OBJECT
public:
  CallSlider(double min, double max, double value, std::function<void(double)> onChanged, QWidget* parent = nullptr);
  double value() const { return m_value; }
  // Moves the knob as a drag to `value` would (tests and keys).
  void slideTo(double value);
  QSize sizeHint() const override { return {220, 32}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  double valueAt(double x) const;
  double m_min, m_max, m_value;
  std::function<void(double)> m_onChanged;
};

// The turning ring of a wait, on the app's clock.
class CallSpinner : public QWidget {
  Q_OBJECT
public:
  CallSpinner(int size, qreal stroke, QColor colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {m_size, m_size}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int m_size;
  qreal m_stroke;
  QColor m_colour;
  ClockTimer m_timer;
};

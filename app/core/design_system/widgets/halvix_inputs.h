#pragma once

// The design system's input components. Each draws the value its caller
// passes in and reports changes through a callback; the caller holds the
// value. Colours and shapes come from the active tokens.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QPainter;

class QComboBox;
class QLabel;
class QPlainTextEdit;
class AutoDirectionInput;
class HalvixShadowLayer;

// The rounded, bordered box around an editor; its border follows the
// editor's focus and the error state.
class HalvixInputFrame : public QWidget {
public:
  enum class Kind { text, search, phone };
  HalvixInputFrame(QWidget* editor, Kind kind, QWidget* parent = nullptr);
  // The editor the frame shows the focus and state of, for a frame made
  // before its editor (an editor made inside the frame is styled once).
  void setEditor(QWidget* editor);

  void setError(bool error);
  bool hasError() const { return m_error; }
  bool isFocused() const;
  struct Look {
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    qreal radius = 0;
  };
  Look look() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QPointer<QWidget> m_editor;
  Kind m_kind;
  bool m_error = false;
};

// Label above and message line below, shared by the text and phone fields.
struct HalvixFieldParts {
  static QLabel* makeLabel(QWidget* parent);
  static QLabel* makeMessage(QWidget* parent);
  static void styleLabel(QLabel* label, const QWidget* context);
  // The error wins over the caption; hidden when neither is given.
  static void showMessage(QLabel* message, const std::optional<QString>& error, const std::optional<QString>& caption,
                          const QWidget* context);
};

struct HalvixTextFieldOptions {
  std::optional<QString> label;
  std::optional<QString> hint;
  QIcon prefixIcon;
  bool obscure = false;
  std::optional<QString> caption;
  std::optional<QString> errorText;
  int maxLines = 1;
  bool autocorrect = true;
  bool enableSuggestions = true;
  QStringList autofillHints;
  Qt::InputMethodHints keyboardType = Qt::ImhNone;
};

class HalvixTextField : public QWidget {
  Q_OBJECT
public:
  using Options = HalvixTextFieldOptions;
  explicit HalvixTextField(Options options = {}, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setErrorText(const std::optional<QString>& error);
  void setCaption(const std::optional<QString>& caption);
  void setOnChanged(std::function<void(const QString&)> onChanged) { m_onChanged = std::move(onChanged); }
  void setSuffix(QWidget* suffix);
  // An obscured field shows its text while revealed.
  void setRevealed(bool revealed);

  QWidget* editor() const { return m_editor; }
  HalvixInputFrame* frame() const { return m_frame; }
  // Made when first needed: most fields never show a message.
  QLabel* messageLabel() const;
  bool isMultiLine() const { return m_multiLine; }

private:
  void restyle();

  Options m_options;
  bool m_multiLine = false;
  QWidget* m_editor = nullptr;
  HalvixInputFrame* m_frame = nullptr;
  QLabel* m_label = nullptr;
  mutable QLabel* m_message = nullptr;
  QLabel* m_prefix = nullptr;
  std::function<void(const QString&)> m_onChanged;
};

class HalvixSearchField : public QWidget {
  Q_OBJECT
public:
  // Set (true) on the editor of a page's search, which Ctrl+K and Ctrl+F reach.
  static constexpr const char* pageSearchProperty = "halvixPageSearch";
  explicit HalvixSearchField(const QString& hint = {}, QWidget* parent = nullptr);
  QLineEdit* editor() const { return m_editor; }
  QString text() const { return m_editor->text(); }
  void setOnChanged(std::function<void(const QString&)> onChanged) { m_onChanged = std::move(onChanged); }

private:
  void restyle();
  QLineEdit* m_editor;
  HalvixInputFrame* m_frame;
  QLabel* m_glyph;
  std::function<void(const QString&)> m_onChanged;
};

// A drop-down over items identified by their label; `itemLabel` defaults to
// the string form the caller passes.
class HalvixDropdown : public QWidget {
  Q_OBJECT
public:
  HalvixDropdown(const QStringList& items, std::optional<int> selected, std::function<void(int)> onChanged,
                 const std::optional<QString>& label = std::nullopt, QWidget* parent = nullptr);
  QComboBox* combo() const { return m_combo; }
  void setSelected(std::optional<int> index);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();
  void restyleBox();
  QWidget* m_box = nullptr;
  QComboBox* m_combo = nullptr;
  QLabel* m_label = nullptr;
  std::function<void(int)> m_onChanged;
};

// Small painted toggles: checkbox, radio and switch.
class HalvixToggleBase : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit HalvixToggleBase(QWidget* parent = nullptr);
  void accessibleActivate() override { tap(); }
  void setLabel(const std::optional<QString>& label);
  std::optional<QString> label() const { return m_label; }
  // Keyboard and pointer taps end here.
  virtual void tap() = 0;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintLabel(QPainter& painter, qreal x);
  void paintFocus(QPainter& painter);
  qreal labelWidth() const;
  std::optional<QString> m_label;
};

class HalvixCheckbox : public HalvixToggleBase {
  Q_OBJECT
public:
  HalvixCheckbox(bool value, std::function<void(bool)> onChanged, const std::optional<QString>& label = std::nullopt,
                 QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return m_value; }
  void tap() override;
  HalvixAccessibleState accessibleState() const override {
    return {QAccessible::CheckBox, m_label.value_or(QString()), {}, true, m_value, false, false};
  }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_value;
  std::function<void(bool)> m_onChanged;
  HalvixTween m_fill;
};

// Selected when its value equals the group's; a tap reports its own value.
class HalvixRadio : public HalvixToggleBase {
  Q_OBJECT
public:
  HalvixRadio(QVariant value, QVariant groupValue, std::function<void(const QVariant&)> onChanged,
              QWidget* parent = nullptr);
  void setGroupValue(const QVariant& groupValue);
  bool isSelected() const { return m_value == m_groupValue; }
  void tap() override;
  // The radio `step` places along its group, wrapping; none outside a group.
  HalvixRadio* neighbour(int step) const;
  HalvixAccessibleState accessibleState() const override {
    return {QAccessible::RadioButton, m_label.value_or(QString()), {}, true, isSelected(), false, false};
  }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QVariant m_value;
  QVariant m_groupValue;
  std::function<void(const QVariant&)> m_onChanged;
  HalvixTween m_dot;
};

class HalvixSwitch : public HalvixToggleBase {
  Q_OBJECT
public:
  HalvixSwitch(bool value, std::function<void(bool)> onChanged = {}, const std::optional<QString>& label = std::nullopt,
               QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return m_value; }
  void tap() override;
  HalvixAccessibleState accessibleState() const override {
    return {QAccessible::CheckBox, m_label.value_or(accessibleName()), {}, true, m_value, false, false};
  }
  QSize sizeHint() const override;
  qreal knobPosition() const { return m_knob.value(); }
  // A switch's track and knob in `track`, `on` of the way from off (0) to
  // on (1), the knob `knobOn` when on; also for lists that paint their rows'
  // switches themselves, so every switch looks and stands out alike.
  static void paintTrack(QPainter& p, const QRectF& track, qreal on, const HalvixColors& c, Qt::LayoutDirection dir,
                         const QColor& knobOn);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_value;
  std::function<void(bool)> m_onChanged;
  HalvixTween m_knob;
};

// Arrow keys (mirrored right to left), Page Up and Down, Home and End move
// it by steps from the keyboard; a reader gets it as a slider with its
// value, and may set the value. Its name is the widget's accessible name:
// give every slider one (the label it stands under).
class HalvixSlider : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  HalvixSlider(qreal value, qreal max, std::function<void(qreal)> onChanged, QWidget* parent = nullptr);
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {}
  void accessibleSetValue(double value) override { moveTo(value); }
  bool drawsOwnFocusRing() const override { return false; }
  void setValue(qreal value);
  void setMaximum(qreal max);
  // Called when a drag ends, with the value under the pointer then.
  void setOnChangeEnd(std::function<void(qreal)> onChangeEnd) { m_onChangeEnd = std::move(onChangeEnd); }
  // The words a reader says for a value ("1.25", "80%", "0:12 of 0:40");
  // the whole number, or two decimals on a range below 10, when unset.
  void setValueText(std::function<QString(qreal)> valueText) { m_valueText = std::move(valueText); }
  QString valueText() const;
  // How far an arrow key and Page Up or Down move it: a twentieth and a
  // fifth of the range unless set (a slider of ten steps moves by one).
  void setKeySteps(qreal step, qreal page) {
    m_step = step;
    m_page = page;
  }
  // `value` clamped into 0..max.
  qreal shownValue() const;
  QSize sizeHint() const override { return {200, 32}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void dragTo(qreal x);
  // A whole move from the keyboard or a reader.
  void moveTo(qreal value);
  void place(qreal value);
  qreal valueAt(qreal x) const;
  qreal m_value;
  qreal m_max;
  bool m_dragging = false;
  std::function<void(qreal)> m_onChanged;
  std::function<void(qreal)> m_onChangeEnd;
  std::function<QString(qreal)> m_valueText;
  qreal m_step = 0;
  qreal m_page = 0;
};

// Segments keyed by text, in the given order.
class HalvixSegmented : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  using Options = QList<std::pair<QString, QString>>;  // key, label
  // One stop in the tab order: arrows move the selection, Space and Enter
  // (and the default action) select the next segment.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override { step(1); }
  HalvixSegmented(QString selected, Options options, std::function<void(const QString&)> onChanged,
                  QWidget* parent = nullptr);
  void setSelected(const QString& key);
  QString selected() const { return m_selected; }
  QSize sizeHint() const override;
  // The segment under `pos`, or -1.
  int segmentAt(const QPoint& pos) const;
  QRectF segmentRect(int index) const;
  // The control in a horizontal scroll view that stops at its ends, for
  // rows of options wider than the screen. The view is made where the
  // control was, in its parent.
  static QWidget* scrollable(HalvixSegmented* segmented);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void step(int by);
  QString m_selected;
  Options m_options;
  std::function<void(const QString&)> m_onChanged;
};

class HalvixChip : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  // A chip with an action is a button (checked while selected); one without is a label.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {
    if (m_onTap) m_onTap();
  }
  HalvixChip(const QString& label, HalvixTone tone = HalvixTone::neutral, bool selected = false,
             std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void setIcon(const QIcon& icon);
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override;
  // The label's font: the design's, or the family given with setFont.
  QFont labelFont() const;
  struct Look {
    QColor fill, border, content;
    qreal radius = 0;
    qreal borderWidth = 1;
    HalvixShadows shadows;
  };
  Look look() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString m_label;
  HalvixTone m_tone;
  bool m_selected;
  std::function<void()> m_onTap;
  QIcon m_icon;
  QPointer<HalvixShadowLayer> m_shadowLayer;
};

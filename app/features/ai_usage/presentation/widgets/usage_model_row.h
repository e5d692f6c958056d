#pragma once

// One model of the usage page's list as a widget that draws its own texts:
// the mark, the model's name and under it the tokens sent and received, and
// the sum at the end. The list's first rows are made in the frame the page
// shows its answers in, so a row is one widget rather than five and two
// layouts.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <memory>

// What every row of one picture of the list shares.
struct UsageModelRowLook {
  QFont nameFont;
  QFont lineFont;
  QFont sumFont;
  QColor nameColor;
  QColor lineColor;
  QColor sumColor;
  QPixmap mark;  // at the screen's pixel ratio
};

class UsageModelRow final : public QWidget {
public:
  UsageModelRow(std::shared_ptr<const UsageModelRowLook> look, QString name, QString line, QString sum,
                QWidget* parent = nullptr);

  const QString& name() const { return m_name; }
  // The tokens sent and received, as the second line reads.
  const QString& line() const { return m_line; }
  const QString& sum() const { return m_sum; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  static constexpr int kMark = 18;
  static constexpr int kGap = 10;
  static constexpr int kLineGap = 1;

  // A text's box with the room above and below that right-to-left scripts need.
  struct Box {
    QSize size;
    int room = 0;
    int height() const { return size.height() + 2 * room; }
  };
  static Box boxOf(const QString& text, const QFont& font);

  std::shared_ptr<const UsageModelRowLook> m_look;
  QString m_name;
  QString m_line;
  QString m_sum;
  Box m_nameBox;
  Box m_lineBox;
  Box m_sumBox;
  int m_height = 0;
  int m_nameWidth = -1;
  QStaticText m_nameText;
};

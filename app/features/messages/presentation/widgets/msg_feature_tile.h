#pragma once

// A row of the messaging settings pages (folders, notifications,
// disappearing messages): a leading icon, a title, a subtitle and a
// trailing icon, each optional, on a transparent surface so the press shows
// on the section's own background. Without `onTap` the row is only text.

#include <QAbstractButton>
#include <QIcon>
#include <QString>

#include <functional>

struct MsgFeatureTileOptions {
  QIcon leading;
  QString title;
  QString subtitle;
  QIcon trailing;
  std::function<void()> onTap;
};

class MsgFeatureTile : public QAbstractButton {
  Q_OBJECT
public:
  explicit MsgFeatureTile(MsgFeatureTileOptions options, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  MsgFeatureTileOptions m_options;
};

#pragma once

// A panel with an optional header (title, and a subtitle under it) above its content.

#include "core/design_system/hv_surface.h"

class HalvixTextLabel;

class HalvixCard : public HvSurface {
  Q_OBJECT
public:
  explicit HalvixCard(QWidget* content = nullptr, QWidget* parent = nullptr);

  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  // An empty title shows no header; the subtitle shows only under a title.
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString title() const { return m_title; }
  QString subtitle() const { return m_subtitle; }

  bool isHeaderShown() const;
  bool isSubtitleShown() const;

protected:
  void restyle() override;

private:
  void relayout();

  QWidget* m_body;
  QWidget* m_header;
  HalvixTextLabel* m_titleLabel;
  HalvixTextLabel* m_subtitleLabel;
  QPointer<QWidget> m_content;
  QString m_title;
  QString m_subtitle;
};

#pragma once

// One prose part of an AI reply: Markdown (GitHub's flavour, raw HTML kept
// as text) in a read-only, selectable text view as tall as its text. Links
// show their target on hover and open only when clicked, and only for
// http, https and mailto. Pictures come from data addresses (bounded) or
// https addresses that lead out to the internet, framed in 360 × 360; a
// spinner stands in while one loads and a placeholder with the picture's
// description for one that cannot be shown. Nothing is read from disk.
// The keyboard reaches its links: Tab goes from link to link, Enter opens
// the one it is on; a reader hears the part's words, or the link the
// keyboard is on.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_tokens.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

class AiMarkdownBody final : public QTextBrowser, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr int frameSide = 360;
  static constexpr int spinnerSide = 120;
  // Characters of a data address's payload; a longer one gives the placeholder.
  static constexpr qsizetype maxDataChars = 14 * 1024 * 1024;

  explicit AiMarkdownBody(std::optional<QColor> textColor = std::nullopt, QWidget* parent = nullptr);

  void setMarkdownText(const QString& markdown);
  const QString& markdownText() const { return m_markdown; }

  enum class PictureState { loading, shown, placeholder };
  struct Picture {
    QUrl address;
    QString alt;
    PictureState state = PictureState::loading;
    QImage image;
  };
  // The pictures of the text, in order.
  QList<Picture> pictures() const;

  // The style pass over a document read from Markdown: type scale, colours,
  // inline code, quotes, tables and links.
  static void applySheet(QTextDocument& document, const HalvixColors& colors, const QColor& text);
  // Placeholder, spinner and framed picture as drawn into the text.
  static QImage placeholderImage(const QString& alt, const QString& unavailable, const HalvixColors& colors,
                                 const QFont& font);
  static QImage spinnerImage(const HalvixColors& colors);
  static QImage framed(const QImage& picture);
  // The bytes of a "data:" address; none when it is malformed, empty or too long.
  static std::optional<QByteArray> dataBytes(const QString& address);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // Whether the text holds a link (and so the keyboard stops on it).
  bool hasLinks() const { return m_hasLinks; }
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {}
  QList<HalvixAccessibleLink> accessibleLinks() const override;

Q_SIGNALS:
  void picturesChanged();

protected:
  QVariant loadResource(int type, const QUrl& name) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void restyle();
  void render();
  void collectPictures();
  void resolve(const QString& key);
  void settle(const QString& key, PictureState state, const QImage& image);

  QString m_markdown;
  bool m_hasLinks = false;
  std::optional<QColor> m_textColor;
  QHash<QString, Picture> m_pictures;
  QStringList m_order;
  int m_generation = 0;
};

#pragma once

// A product's picture from an address, with a fallback shown while it
// loads and when it cannot be had. An address whose path ends in ".svg"
// (in any case, before any query) is drawn as a vector picture; any other
// is decoded as a raster image. Both come through NetworkImage, which
// judges an address off the API's origin as someone else's. Only https
// addresses are fetched, within NetworkImage's size cap; anything else
// (http, file:, qrc:) keeps the fallback.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QSvgRenderer;

class ProductNetImage final : public QWidget {
  Q_OBJECT
public:
  enum class State { loading, shown, failed };

  ProductNetImage(QString url, QWidget* fallback, Qt::AspectRatioMode fit = Qt::KeepAspectRatioByExpanding,
                  QWidget* parent = nullptr);
  ~ProductNetImage() override;

  static bool isSvgAddress(const QString& url);
  // Whether the address may be fetched at all.
  static bool isFetchable(const QString& url);

  void setCornerRadius(qreal radius);
  QString url() const { return m_url; }
  bool isSvg() const { return m_svg; }
  State state() const { return m_state; }
  bool showsFallback() const;
  QWidget* fallback() const { return m_fallback; }

Q_SIGNALS:
  void settled();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void start();
  void finish(State state);

  QString m_url;
  bool m_svg = false;
  Qt::AspectRatioMode m_fit;
  qreal m_radius = 0;
  State m_state = State::loading;
  QPointer<QWidget> m_fallback;
  QImage m_image;
  std::unique_ptr<QSvgRenderer> m_renderer;
};

// The picture at `url` with `fallback` in its place until it shows (and for
// good when it fails); width and height fix the size when given.
ProductNetImage* productNetImage(const QString& url, QWidget* fallback,
                                 Qt::AspectRatioMode fit = Qt::KeepAspectRatioByExpanding,
                                 std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

/*
 * Renders a widget onto a device without pixels whose paint engine keeps the text drawn and
 * ignores shapes and images. of() joins recorder, device and painter for one render and hands back
 * a copy of the runs. readingProblems() needs only that list: it groups runs by height, picks the
 * lines that make up the wanted text and checks their direction and side.
 */
#include "support/painted_runs.h"

#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Keeps every run of text drawn and draws nothing else.
class RunRecorder final : public QPaintEngine {
public:
  RunRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  // `at` lies on the baseline, so the box starts one ascent above it: baseline 20, ascent 12 and
  // descent 4 give 8 to 24. The engine claims AllFeatures, so transforms are left to it and the
  // box has to be mapped here.
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const QString text = PaintedRuns::withoutDirectionMarks(item.text());
    // Blank runs are dropped, so readingProblems() has to count characters without spaces.
    if (text.trimmed().isEmpty()) return;
    const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    runs.append({text, bool(item.renderFlags() & QTextItem::RightToLeft), painter()->deviceTransform().mapRect(box)});
  }
  Type type() const override { return QPaintEngine::User; }

  QList<PaintedRun> runs;
};

class RunDevice final : public QPaintDevice {
public:
  explicit RunDevice(QSize size) : m_size(size) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  QList<PaintedRun> runs() const { return m_engine.runs; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return m_size.width();
      case PdmHeight: return m_size.height();
      // 25.4 mm per inch at 96 dpi in whole numbers: 960 pixels give 254 mm.
      case PdmWidthMM: return m_size.width() * 254 / 960;
      case PdmHeightMM: return m_size.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  QSize m_size;
  mutable RunRecorder m_engine;
};

}  // namespace

namespace PaintedRuns {

QString withoutDirectionMarks(QString text) {
  static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{2066}-\\x{2069}\\x{202A}-\\x{202E}]"));
  return text.remove(marks);
}

QList<PaintedRun> of(QWidget* widget) {
  RunDevice device(widget->size());
  {
    // As on screen, the painting starts in the widget's direction.
    QPainter painter(&device);
    painter.setLayoutDirection(widget->layoutDirection());
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  return device.runs();
}

QStringList readingProblems(const QList<PaintedRun>& all, const QString& text, const QRectF& within,
                            Qt::LayoutDirection direction) {
  const auto letters = [](QString piece) { return piece.remove(u' ').size(); };
  QMap<int, QList<PaintedRun>> lines;
  // Rounded centres put runs at 19.8 and 20.3 on the same line, 20. A run partly outside `within`
  // still counts if its centre is inside.
  for (const PaintedRun& run : all)
    if (within.contains(run.box.center())) lines[qRound(run.box.center().y())].append(run);
  QStringList problems;
  bool found = false;
  for (const QList<PaintedRun>& line : lines) {
    qsizetype painted = 0;
    bool pieces = true;
    for (const PaintedRun& run : line) {
      pieces = pieces && text.contains(run.text);
      painted += letters(run.text);
    }
    // Each run must be a piece of the text and the lengths without spaces must add up: "Hi " and
    // "there" give 2 + 5 = 7, as "Hi there" does. Other text at the same height rules the line
    // out. `text` must come without direction marks, as the runs do.
    if (!pieces || painted != letters(text)) continue;
    found = true;
    QRectF box;
    for (const PaintedRun& run : line) {
      if (run.rightToLeft != text.isRightToLeft())
        problems << QStringLiteral("\"%1\" of \"%2\" reads %3")
                        .arg(run.text, text, run.rightToLeft ? "right to left" : "left to right");
      box = box.isNull() ? run.box : box.united(run.box);
    }
    // With `within` from 0 to 200 and a line from 10 to 60, the gaps are 10 and 140: fine for left
    // to right, a problem for right to left. Equal gaps are a problem either way, so a centred
    // line is reported.
    const qreal fromLeft = box.left() - within.left(), fromRight = within.right() - box.right();
    if ((direction == Qt::RightToLeft ? fromRight : fromLeft) >= (direction == Qt::RightToLeft ? fromLeft : fromRight))
      problems << QStringLiteral("\"%1\" stands away from the reading side").arg(text);
  }
  if (!found) problems << QStringLiteral("no line of \"%1\" painted").arg(text);
  return problems;
}

}  // namespace PaintedRuns

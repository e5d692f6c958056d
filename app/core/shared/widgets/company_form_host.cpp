/*
 * Picks a dialog or a bottom sheet from the window's width, builds the form inside it and returns
 * the value it closed with. The height limit travels through the widget tree: the host writes it
 * as a dynamic property on its outer widget, and CompanyFormBody looks for it among its ancestors
 * when it is shown. The host must therefore publish before the form appears, and the body must sit
 * below the widget that carries the property. Both hosts measure the window once, before they
 * open.
 */
#include "core/shared/widgets/company_form_host.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_overlays.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Key shared by publish() and maybeOf(); a form finds its limit only while both use the same name.
constexpr const char* kFormMaxHeight = "companyFormMaxHeight";

// The dialog's surface: the design's surface colour, card radius + 4, its border.
class CompanyFormDialogPanel : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = c.s().borderWidth;
    // A pen is centred on its path, so the rectangle shrinks by half the border to keep the stroke
    // inside the widget. With a border of 2 the path runs 1 pixel in and the stroke covers pixels
    // 0 to 2.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(r, c.s().cardRadius + 4, c.s().cardRadius + 4);
    p.fillPath(path, c.surface);
    if (border > 0) {
      p.setPen(QPen(c.border, border));
      p.drawPath(path);
    }
  }
};

QWidget* companyFormScreen(QWidget* context) { return context ? context->window() : nullptr; }

}  // namespace

void CompanyFormMetrics::publish(QWidget* host, double maxHeight) {
  if (!host) return;
  host->setProperty(kFormMaxHeight, maxHeight);
}

std::optional<double> CompanyFormMetrics::maybeOf(const QWidget* widget) {
  // The search starts at the widget itself and goes outwards, so the nearest published height wins
  // when hosts are nested.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kFormMaxHeight);
    if (v.isValid()) return v.toDouble();
  }
  return std::nullopt;
}

double CompanyFormMetrics::dialogContentHeight(double screenHeight, double keyboardInset) {
  return screenHeight - keyboardInset - 131;
}

double CompanyFormMetrics::sheetContentHeight(double screenHeight, double keyboardInset, double bottomPadding) {
  return 0.9 * screenHeight - keyboardInset - (bottomPadding + 96);
}

CompanyFormBody::CompanyFormBody(QList<QWidget*> fields, QWidget* actions, QWidget* parent)
    : QWidget(parent), m_actions(actions) {
  setObjectName(QStringLiteral("company-form-body"));
  m_fields = new QWidget;
  m_fields->setAutoFillBackground(false);
  auto* fieldColumn = new QVBoxLayout(m_fields);
  fieldColumn->setContentsMargins(0, 0, 0, 0);
  fieldColumn->setSpacing(14);
  // Null entries are skipped, so a caller can leave out an optional field by passing null.
  for (QWidget* f : fields)
    if (f) fieldColumn->addWidget(f);
  // Takes up spare height, so a short form keeps its fields at the top instead of spreading them.
  fieldColumn->addStretch(1);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("company-form-fields"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setWidget(m_fields);
  // The scroll area fills its widget's background; the form shows its host's.
  m_fields->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(m_scroll, 1);
  // The actions are added beside the scroll area, not inside it, which is why they stay put while
  // the fields move.
  if (m_actions) column->addWidget(m_actions);
}

void CompanyFormBody::showEvent(QShowEvent* event) {
  // The limit can't be read in the constructor, where the body may not yet be inside its host.
  // Each show reads it again.
  applyMetrics();
  QWidget::showEvent(event);
}

void CompanyFormBody::applyMetrics() {
  const std::optional<double> limit = CompanyFormMetrics::maybeOf(this);
  // A missing, infinite, zero or negative limit counts as unbounded.
  m_bounded = limit && std::isfinite(*limit) && *limit > 0;
  if (m_bounded) {
    setMaximumHeight(int(*limit));
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The fields take the height they need, up to what is left over the actions.
  const int actions = m_actions ? m_actions->sizeHint().height() + 16 : 0;
  const int wanted = m_fields->sizeHint().height();
  const int room = m_bounded ? std::max(0, int(*limit) - actions) : wanted;
  // With a limit of 669 and actions 40 high, room is 669 - 56 = 613: fields wanting 900 get a
  // minimum of 613 and scroll, fields wanting 300 get 300. Unbounded, room equals wanted, so
  // nothing needs the hidden scroll bar.
  m_scroll->setMinimumHeight(std::min(wanted, room));
}

QWidget* buildCompanyFormDialog(const QString& title, QWidget* content, const QSize& screen) {
  auto* panel = new CompanyFormDialogPanel;
  panel->setObjectName(QStringLiteral("company-form-dialog"));
  panel->setMaximumWidth(560);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(0);
  auto* heading = new QLabel(title);
  heading->setObjectName(QStringLiteral("company-form-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  QFont f = heading->font();
  f.setPointSizeF(18);
  f.setBold(true);
  heading->setFont(f);
  QPalette palette = heading->palette();
  palette.setColor(QPalette::WindowText, hv(panel).text);
  heading->setPalette(palette);
  column->addWidget(heading);
  column->addSpacing(14);
  CompanyFormMetrics::publish(panel, CompanyFormMetrics::dialogContentHeight(screen.height()));
  column->addWidget(content, 1);
  return panel;
}

QCoro::Task<QVariant> showCompanyForm(QWidget* context, CompanyFormBuilder content, QString title) {
  QWidget* screen = companyFormScreen(context);
  // Without a context the size is QSize(), -1 by -1. That selects the sheet and gives it a height
  // of -96.9, which applyMetrics() treats as no limit.
  const QSize size = screen ? screen->size() : QSize();
  if (size.width() >= CompanyFormMetrics::dialogFromWidth) {
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("company-form");
    // The builder captures copies, since it runs later, when the presenter calls it. For a window
    // 800 high the panel publishes 800 - 131 = 669.
    request.build = [content, title, size](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      return buildCompanyFormDialog(title, content(close), size);
    };
    const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
    co_return result;
  }
  const double height = CompanyFormMetrics::sheetContentHeight(size.height());
  HalvixBottomSheet::ContentBuilder build = [content, height](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("company-form-sheet"));
    CompanyFormMetrics::publish(holder, height);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content(close));
    return holder;
  };
  const std::optional<QVariant> result = co_await HalvixBottomSheet::show(context, std::move(build), title, true);
  // A sheet that ends without a value gives an invalid QVariant, so callers test one thing for
  // both hosts.
  co_return result.value_or(QVariant());
}

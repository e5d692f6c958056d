/*
 * Collects a person, a precision and an expiry, and hands them to the close callback as one
 * QVariant; the sheet makes no grant itself. Controls write their choice into members as the user
 * changes them, except the id field, which is read in submit(). LocationGrantChoice defines the
 * format of the result, so toVariant() and fromVariant() must change together.
 */
#include "features/privacy/presentation/widgets/location_grant_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantMap>

// An absent "hours" key stands for "no expiry", so no special number is needed. An exact grant for
// 8 hours becomes targetId, approximate = false and hours = 8; without expiry the map has just the
// first two.
QVariant LocationGrantChoice::toVariant() const {
  QVariantMap map;
  map.insert(QStringLiteral("targetId"), targetId);
  map.insert(QStringLiteral("approximate"), precision == LocationSharingPrecision::approximate);
  if (hours) map.insert(QStringLiteral("hours"), *hours);
  return map;
}

// A value that is no map, such as an invalid QVariant, converts to an empty one and gives nullopt.
// Only the presence of the id is tested here; submit() is what refuses an empty one.
std::optional<LocationGrantChoice> LocationGrantChoice::fromVariant(const QVariant& value) {
  const QVariantMap map = value.toMap();
  if (!map.contains(QStringLiteral("targetId"))) return std::nullopt;
  LocationGrantChoice choice;
  choice.targetId = map.value(QStringLiteral("targetId")).toString();
  choice.precision = map.value(QStringLiteral("approximate")).toBool() ? LocationSharingPrecision::approximate
                                                                      : LocationSharingPrecision::exact;
  if (map.contains(QStringLiteral("hours"))) choice.hours = map.value(QStringLiteral("hours")).toInt();
  return choice;
}

// Hours, in the order of the dropdown labels; 168 is seven days and nullopt means no expiry. The
// list is static, so the returned reference stays valid.
const QList<std::optional<int>>& LocationGrantSheet::expiryOptions() {
  static const QList<std::optional<int>> options{1, 8, 24, 168, std::nullopt};
  return options;
}

LocationGrantSheet::LocationGrantSheet(ConnectedUserPicker::Source connections,
                                       std::function<void(const QVariant&)> close, QWidget* parent)
    : QWidget(parent), m_close(std::move(close)) {
  setObjectName(QStringLiteral("location-grant-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(12);

  // The picker only records the choice. Nothing is checked until submit(), so the user can still
  // change the person or type an id.
  m_picker = new ConnectedUserPicker([this](const PickedTarget& picked) { m_picked = picked; }, false, this,
                                     std::move(connections));
  column->addWidget(m_picker);

  HalvixTextFieldOptions options;
  options.label = t.text(tx::commPrivacyUserIdLabel);
  options.hint = t.text(tx::commPrivacyUserIdHint);
  options.autocorrect = false;
  options.enableSuggestions = false;
  options.keyboardType = Qt::ImhNoAutoUppercase;
  m_idField = new HalvixTextField(options, this);
  m_idField->setObjectName(QStringLiteral("location-grant-user-id"));
  column->addWidget(m_idField);

  const auto heading = [this, &c](const QString& text) {
    auto* label = new HalvixTextLabel(text, this);
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), c.text);
    return label;
  };
  auto* precisionRow = new QHBoxLayout;
  precisionRow->setSpacing(8);
  precisionRow->addWidget(heading(t.text(tx::commPrivacyPrecision)));
  precisionRow->addStretch(1);
  // The chips start with exact selected, which must agree with the initial m_precision, because
  // submit() reads the member and not the chips.
  m_exact = new HalvixChip(t.text(tx::commPrivacyExact), HalvixTone::primary, true, [this] {
    m_precision = LocationSharingPrecision::exact;
    renderPrecision();
  }, this);
  m_exact->setObjectName(QStringLiteral("location-grant-exact"));
  m_approx = new HalvixChip(t.text(tx::commPrivacyApprox), HalvixTone::primary, false, [this] {
    m_precision = LocationSharingPrecision::approximate;
    renderPrecision();
  }, this);
  m_approx->setObjectName(QStringLiteral("location-grant-approximate"));
  precisionRow->addWidget(m_exact);
  precisionRow->addWidget(m_approx);
  column->addLayout(precisionRow);

  // Must keep the length and order of expiryOptions(), as the dropdown reports only an index.
  // Index 2 shows the 24-hour label and stores 24.
  const QStringList labels{t.text(tx::commPrivacyExpiry1h), t.text(tx::commPrivacyExpiry8h), t.text(tx::commRelayExpiry24h), t.text(tx::commRelayExpiry7d),
                           t.text(tx::commRelayExpiryNone)};
  // Starts on the last entry: 5 options give index 4, no expiry. The range check in the callback
  // keeps an index outside the list from reaching at().
  auto* expiry = new HalvixDropdown(labels, int(expiryOptions().size()) - 1, [this](int index) {
    if (index >= 0 && index < expiryOptions().size()) m_hours = expiryOptions().at(index);
  }, t.text(tx::commPrivacyExpiresAfter), this);
  expiry->setObjectName(QStringLiteral("location-grant-expiry"));
  column->addWidget(expiry);

  auto* grant = new HalvixButton(t.text(tx::commPrivacyGrantAccess), [this] { submit(); }, HalvixButtonVariant::primary,
                                 HalvixButtonSize::md, this);
  grant->setObjectName(QStringLiteral("location-grant-submit"));
  grant->setFullWidth(true);
  column->addWidget(grant);
}

// Both chips are set from the one member, so exactly one is selected, and tapping the selected
// chip leaves it selected.
void LocationGrantSheet::renderPrecision() {
  m_exact->setSelected(m_precision == LocationSharingPrecision::exact);
  m_approx->setSelected(m_precision == LocationSharingPrecision::approximate);
}

// grantTargetId() settles the picked person and the typed text into one id. If that is empty, a
// message appears and the sheet stays open with its entries kept.
void LocationGrantSheet::submit() {
  LocationGrantChoice choice;
  choice.targetId = LocationSharingController::grantTargetId(m_picked, m_idField->text());
  if (choice.targetId.isEmpty()) {
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::commPrivacyEnterUserId));
    return;
  }
  choice.precision = m_precision;
  choice.hours = m_hours;
  // Calling an empty std::function throws, hence the test. This is the only place where the sheet
  // passes on a result.
  if (m_close) m_close(choice.toVariant());
}

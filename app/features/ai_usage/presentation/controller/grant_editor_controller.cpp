/*
 * Holds the form of a grant editor and turns it into a grant. The constructor fills the fields
 * from an existing grant or leaves them for a new one, and the setters keep the choices free of
 * duplicates. save() checks person, features and caps in that order and returns either the first
 * problem or a finished grant; it stores nothing itself.
 */
#include "features/ai_usage/presentation/controller/grant_editor_controller.h"

#include "core/shared/utils/number_text.h"

#include "core/runtime/clock.h"

#include <QTime>

GrantEditorController::GrantEditorController(std::optional<AiShareGrant> editing, QList<ShareableModel> models)
    : m_editing(std::move(editing)), m_models(std::move(models)) {
  if (!m_editing) return;
  const AiShareGrant& g = *m_editing;
  picked.email = g.shareeEmail;
  picked.userId = g.shareeUserId;
  shareAll = g.modelKeys.isEmpty();
  selectedKeys = g.modelKeys;
  features = g.features;
  if (g.tokenCap) totalCap = QString::number(*g.tokenCap);
  if (g.dailyTokenCap) dailyCap = QString::number(*g.dailyTokenCap);
  if (g.ratePerMinute) rate = QString::number(*g.ratePerMinute);
  startHour = g.startHour;
  endHour = g.endHour;
  // Must be read in local time, to match the local midnight save() writes. At UTC+2, midnight of
  // 10 March is 22:00 UTC on the 9th, so the UTC date would be a day early.
  if (g.expiresAt) expiry = g.expiresAt->toLocalTime().date();
}

void GrantEditorController::setKey(const QString& key, bool selected) {
  selectedKeys.removeAll(key);
  if (selected) selectedKeys.append(key);
}

void GrantEditorController::setFeature(AiFeature feature, bool selected) {
  features.removeAll(feature);
  if (!selected) return;
  // Kept in the fixed order of the chips.
  QList<AiFeature> ordered;
  for (AiFeature f : allAiFeatures())
    if (f == feature || features.contains(f)) ordered.append(f);
  features = ordered;
}

// The outer optional tells whether the text is valid, the inner one whether there is a cap. Blank
// text is valid and means no cap; "0", a typed sign or a value above maxCap is refused.
std::optional<std::optional<qint64>> GrantEditorController::parseCap(const QString& text, const QString& localeName) {
  if (text.trimmed().isEmpty()) return std::optional<qint64>();
  const NumberText::Reading reading = NumberText::read(localeName, text);
  if (reading.signTyped) return std::nullopt;
  const std::optional<qint64> n = reading.wholeValue();
  if (!n || *n < 1 || *n > maxCap) return std::nullopt;
  return std::optional<qint64>(*n);
}

GrantEditorController::Outcome GrantEditorController::save() const {
  Outcome out;
  const QString email = m_editing ? m_editing->shareeEmail : picked.email.trimmed();
  const QString userId = m_editing ? m_editing->shareeUserId : picked.userId.trimmed();
  if (email.isEmpty() && userId.isEmpty()) {
    out.problem = Problem::pickPerson;
    return out;
  }
  if (features.isEmpty()) {
    out.problem = Problem::allowFeature;
    return out;
  }
  // All three are read before any is judged, so badCaps names every wrong field at once.
  const auto total = parseCap(totalCap, localeName);
  const auto daily = parseCap(dailyCap, localeName);
  const auto perMinute = parseCap(rate, localeName);
  if (!total) out.badCaps << Cap::total;
  if (!daily) out.badCaps << Cap::daily;
  if (!perMinute) out.badCaps << Cap::rate;
  if (!out.badCaps.isEmpty()) {
    out.problem = Problem::badCap;
    return out;
  }
  AiShareGrant g;
  g.id = m_editing ? m_editing->id : QStringLiteral("grant-") + QString::number(Clock::instance().nowMsSinceEpoch() * 1000);
  g.shareeEmail = email;
  g.shareeUserId = userId;
  // A new grant with an address keeps an empty name, and granteeName() falls back to the address.
  // With only a user id, that id becomes the name.
  g.shareeName = m_editing ? m_editing->shareeName : (email.isEmpty() ? userId : QString());
  g.modelKeys = shareAll ? QStringList() : selectedKeys;
  g.features = features;
  g.tokenCap = *total;
  g.dailyTokenCap = *daily;
  g.ratePerMinute = *perMinute;
  g.startHour = startHour;
  g.endHour = endHour;
  if (expiry) g.expiresAt = QDateTime(*expiry, QTime(0, 0), Qt::LocalTime).toUTC();
  // Editing a paused grant leaves it paused.
  g.status = m_editing ? m_editing->status : AiShareStatus::active;
  out.grant = g;
  return out;
}

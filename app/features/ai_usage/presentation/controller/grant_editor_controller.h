#pragma once

// The values of the grant editor and the grant they make on Save. A cap
// field left empty means no cap; anything else must be a whole number from
// 1 to 10^15, or Save is refused with a message on that field.

#include "core/shared/widgets/connected_user_picker.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_usage/presentation/controller/ai_share_controls_controller.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class GrantEditorController {
public:
  enum class Problem { none, pickPerson, allowFeature, badCap };
  enum class Cap { total, daily, rate };
  static constexpr qint64 maxCap = 1000000000000000LL;

  GrantEditorController(std::optional<AiShareGrant> editing, QList<ShareableModel> models);

  bool isNew() const { return !m_editing.has_value(); }
  const std::optional<AiShareGrant>& editing() const { return m_editing; }
  const QList<ShareableModel>& models() const { return m_models; }

  PickedTarget picked;
  bool shareAll = true;
  QStringList selectedKeys;  // in the order they were ticked
  QList<AiFeature> features = allAiFeatures();
  QString totalCap, dailyCap, rate;
  // The language the caps are typed in ("1.500" is fifteen hundred in German).
  QString localeName;
  std::optional<int> startHour, endHour;
  std::optional<QDate> expiry;  // local date

  void setKey(const QString& key, bool selected);
  void setFeature(AiFeature feature, bool selected);

  struct Outcome {
    std::optional<AiShareGrant> grant;
    Problem problem = Problem::none;
    QList<Cap> badCaps;
  };
  // The grant to store, or what keeps the sheet open.
  Outcome save() const;

  // Empty: no cap (an inner none); a whole number in range: it; anything
  // else: none (refused).
  static std::optional<std::optional<qint64>> parseCap(const QString& text, const QString& localeName = {});

private:
  std::optional<AiShareGrant> m_editing;
  QList<ShareableModel> m_models;
};

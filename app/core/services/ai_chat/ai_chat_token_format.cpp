#include "core/services/ai_chat/ai_chat_token_format.h"

#include "core/shared/utils/number_text.h"

#include <QLocale>

QString AiChatRoomScreenState::fmtTokens(qint64 count) {
  const QString language = QLocale().name();
  if (NumberText::writesShortNumbersInWords(language)) return NumberText::compact(language, static_cast<double>(count));
  if (count < 1000) return QString::number(count);
  if (count > 999'999) return QString::number(count / 1e6, 'f', 1) + QLatin1Char('M');
  return QString::number(count / 1e3, 'f', count < 10'000 ? 1 : 0) + QLatin1Char('k');
}

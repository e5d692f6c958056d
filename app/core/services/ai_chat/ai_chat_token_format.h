#pragma once

// How the AI chat shows token counts in captions.

#include <QString>

class AiChatRoomScreenState {
public:
  // Below 1000 as is; up to 999,999 in thousands ("1.5k", from 10,000 "12k");
  // above that in millions with one decimal ("1.2M"). Arabic and Persian
  // write the short form in their own words ("۱٫۵ هزار").
  static QString fmtTokens(qint64 count);
};

#pragma once

// What a link in a message does. A tap opens it by its kind: a mention is
// copied, a web link that looks disguised goes to the sheet first, every
// other link leaves for the platform's application (web, "mailto:", "tel:"
// only). The sheet, also opened by holding a link, shows where the link
// really goes and offers to open or to copy it.

#include "features/messages/data/message_text_markup.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;

class MessageLinkSheet {
public:
  enum class Choice { open, copy };

  // `shown` is the link as it stands in the message; it is what "Copy link" copies.
  static QCoro::Task<> openLink(QWidget* context, MessageLink link, QString shown);
  static QCoro::Task<> show(QWidget* context, MessageLink link, QString shown);
  // Hands the link's target to the URL launcher, or tells that it failed.
  static void launch(QWidget* context, const MessageLink& link);
  static QString actionLabel(const AppLocalizations& t, const MessageLink& link);

  // The sheet's content, for the presenter and for tests; `close` gets the
  // choice as an int, or nothing on Escape.
  static QWidget* buildContent(QWidget* context, const MessageLink& link, const QString& shown,
                               const std::function<void(const QVariant&)>& close);
};

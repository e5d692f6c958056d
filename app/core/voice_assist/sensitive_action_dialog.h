#pragma once

// The dialog in which the user approves or refuses what an AI wants to do.
// A click outside it changes nothing; Escape, back, closing it and a missing
// window all mean "no".

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

// Shows the dialog over `context` and answers whether the user approved.
// Dialogs wait for the one shown before them.
QCoro::Task<bool> showSensitiveActionConfirm(QWidget* context, QString detail, QString title);

// The same over the app's navigator; "no" when there is none.
QCoro::Task<bool> confirmSensitiveViaNavigator(QString detail, QString title);

// The dialog's panel alone (for the presenter and for tests); `close` gets
// the answer.
QWidget* buildSensitiveActionPanel(const QString& title, const QString& detail,
                                   const std::function<void(bool)>& close);

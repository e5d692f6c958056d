#pragma once

// What the model is told when an AI call or a contact call was refused, by
// reason code, so that it reports the reason instead of guessing one.

#include <QString>

QString aiCallRefusalBrief(const QString& code, const QString& detail = {});

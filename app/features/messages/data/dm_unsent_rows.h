#pragma once

// Own voice notes and attachments read back from the local message database
// that never got a server id: their send ended with the process, so they
// show as failed with retry, never as sent.

#include <QString>
#include <QVariantList>

// Marks such rows of `rows` "failed"; the rest stay as they are.
void dmMarkUnsentMediaFailed(QVariantList& rows, const QString& ownUserId);

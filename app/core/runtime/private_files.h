#pragma once

// What the client keeps under the user's profile (preferences, offline
// copies, messages, media, caches, logs, crash reports) is the user's alone:
// every file it creates is readable and writable by the user only (0600),
// every folder open to the user only (0700). The program restricts what it
// creates before anything is written, and what an earlier version left
// readable is tightened at start. Files handed to the user's own folders
// (a picture saved to Pictures) keep the user's usual permissions.
// Owns no state beyond the process's file-creation mask; no owner.

#include <QString>
#include <QStringList>

namespace PrivateFiles {

// From now on this process creates files 0600 and folders 0700. Safe to
// call more than once; the user's own mask is remembered from the first call.
void restrictNewFiles();

// `folder` and everything inside it: folders 0700, files 0600. Links are
// neither followed nor changed. A folder that does not exist is skipped.
void tighten(const QString& folder);
// Only `folder` itself, at once (nothing inside it is reachable by others then).
void tightenFolder(const QString& folder);

// A file written to one of the user's own folders gets the permissions the
// user's mask gives new files there (usually 0644).
void shareLikeTheUser(const QString& file);

}  // namespace PrivateFiles

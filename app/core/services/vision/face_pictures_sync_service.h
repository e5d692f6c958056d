#pragma once

// Copies the user's labelled face pictures from the backend into a local
// folder that the vision helper reads: one folder per label, each with its
// pictures and a "metadata.json" listing them with their face regions.
//
// Labels are the user's words (and may come from whoever shares the
// account), so a label never names a path: its folder name is a reversible
// escape of it (separators, control characters, "%", reserved characters
// and a leading "." or "_" written as %XX), every path is checked to lie
// inside the pictures folder before anything is deleted or written there,
// and the real label is kept in "metadata.json". Static members only; no
// state between calls. Callers run one sync at a time.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class FacePicturesSyncService {
public:
  // The pictures folder ({documents}/pictures), made when missing.
  static QString getPicturesDirectoryPath();
  // Removes the folders of labels not given (except those whose folder name
  // begins with "_"), then syncs every label. Throws only when the pictures
  // folder cannot be prepared or listed.
  static QCoro::Task<> syncAllFacePictures(QString userId, QStringList labels);
  // Replaces the local copy of one label when the backend has face pictures
  // for it; leaves it as it was otherwise.
  static QCoro::Task<> syncFacePicturesForLabel(QString userId, QString label);
  // Every non-blank label has its "metadata.json".
  static bool hasMetadataForLabels(const QStringList& labels);
  // Deletes the pictures folder with everything inside. Refuses (false) a
  // folder that resolves anywhere but the app's own documents folder, so a
  // link put in its place never takes the user's files with it.
  static bool clearAllPictures();

  // The folder name of a label and back; the name holds no separator and is
  // never "." or "..".
  static QString folderNameForLabel(const QString& label);
  static QString labelForFolderName(const QString& name);

private:
  static QString picturesDirectory();
  static void pruneStaleLabelFolders(const QString& root, const QStringList& keep);
};

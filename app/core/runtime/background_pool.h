#pragma once

// The pool where the app's own blocking work runs: folder walks, encoding and
// decoding pictures, reading files, recognisers and speech that run for as
// long as they listen or speak. Not Qt's global pool: Qt's raster engine
// splits large fills across that one and the painting thread waits for them,
// so a slow job there freezes the window on a machine with few cores.
//
//   QFuture<qint64> size = QtConcurrent::run(&backgroundPool(), [folder] { return dirSize(folder); });

class QThreadPool;

QThreadPool& backgroundPool();

#pragma once

// The pictures and monograms of people on the call surfaces. A picture is
// taken only from an address that, trimmed, parses with the "https" scheme
// (a contact's "http:" or "file:" address is never fetched or read), and
// always through the app's one image loader; otherwise the person shows as
// a monogram.

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace CallPicture {

std::optional<QUrl> httpsUrl(const QString& address);
// The first user-perceived character of the trimmed name in upper case;
// "?" for an empty name.
QString monogram(const QString& name);
// The picture at `address` to `done`, while `context` lives; nothing is
// fetched and `done` never runs when the address is not an https one or
// the picture cannot be had.
void load(const QString& address, QObject* context, std::function<void(const QImage&)> done);

}  // namespace CallPicture

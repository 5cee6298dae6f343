// Small helpers shared by the test suites. Everything here runs on the main (test) thread.
#pragma once

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the event loop until `done` answers true or `timeout` passes; answers the last value of `done`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Absolute path of a file in the source tree, e.g. sourcePath("resources/foo.json").
QString sourcePath(const QString& relative);

// A deterministic picture: a horizontal and vertical gradient with a colour cast, no randomness.
QImage gradientPicture(int width, int height);

// JPEG bytes of a picture at the given quality (0 ... 100).
QByteArray jpegBytes(const QImage& picture, int quality = 90);

} // namespace testsupport

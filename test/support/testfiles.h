#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <source_location>

QT_FORWARD_DECLARE_CLASS(QTemporaryDir)

namespace VXS::Test {

// Fixture files for tests, written and read strictly: whatever keeps a helper
// from doing all it was asked (a folder it cannot make, an open error, a short
// write, a failed close, an unreadable file) fails the running test, reported
// with the reason at the line that called it. A test never goes on with a
// fixture that is not what it wrote.
//
//     VX_WRITE_FILE(path, "bytes");                  // stops the test function (or void helper) on failure
//     QCOMPARE(readFile(path), QByteArray("bytes")); // a file that cannot be read fails the test
//     if (!writeFile(path, bytes)) { return {}; }    // in a helper that returns a value
//     QString path = writeFile(dir, name, bytes);    // below a temporary directory: its path, null on failure
//
// Use VX_WRITE_FILE rather than QVERIFY(writeFile(..)): the failure is already
// recorded, with its reason, and QVERIFY would record a second one.

/** Replaces the file with the bytes, making missing parent folders; false (and the test failed) when it could not. */
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes,
    const std::source_location &caller = std::source_location::current());

/** The same for the name below the directory: the file's path, or a null string (and the test failed) when it could not. */
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes,
    const std::source_location &caller = std::source_location::current());

/** The same for a path given as the file system's bytes, which need not be valid UTF-8. */
[[nodiscard]] bool writeNativeFile(const QByteArray &nativePath, const QByteArray &bytes,
    const std::source_location &caller = std::source_location::current());

/** All bytes of the file; when it cannot be read, the test fails and the result is a null array. */
QByteArray readFile(const QString &path, const std::source_location &caller = std::source_location::current());

/** The whole directory as sorted "path=content" and "path/" lines, hidden files included. */
QStringList treeListing(const QString &root);

} // namespace VXS::Test

#define VX_WRITE_FILE(path, bytes)                                                                                  \
    do {                                                                                                            \
        if (!VXS::Test::writeFile((path), (bytes)))                                                                 \
            return;                                                                                                 \
    } while (false)

/** VX_WRITE_FILE for a path given as the file system's bytes. */
#define VX_WRITE_NATIVE_FILE(nativePath, bytes)                                                                     \
    do {                                                                                                            \
        if (!VXS::Test::writeNativeFile((nativePath), (bytes)))                                                     \
            return;                                                                                                 \
    } while (false)

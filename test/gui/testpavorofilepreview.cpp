// The file preview page on real widgets: classification of names, the text and
// image previews with their refusals, zoom, late image results, and media
// playback through the GStreamer back end with media files written here.

#include "gui/workspaces/pavorofilepreview.h"

#include "support/screenshot.h"
#include "support/testmain.h"

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThreadPool>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>

using namespace VXS;
using Kind = PavoroFilePreview::Kind;

namespace {

// The tests compare these strings with the status label character by character, so a change of
// wording in the page has to be made here too.
const QString TooLarge = QStringLiteral("This file is too large to preview. You can still download it.");
const QString NotAvailable = QStringLiteral("Preview is not available for this file type. Use Download to save a copy.");
const QString NotText = QStringLiteral("This file is not readable UTF-8 text. You can still download it.");
const QString BadImage = QStringLiteral("This image could not be previewed. You can still download it.");
const QString AudioCodec = QStringLiteral("This audio file cannot be played with the available codecs. You can still download it.");
// Milliseconds. An upper bound for each wait on the player; the waits end as soon as their
// condition holds.
constexpr int MediaTimeout = 20000;

// RIFF files store numbers with the low byte first. The conversion makes the result the same on
// any host: le32(40) is 28 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

// Builds one RIFF chunk: a four-character id, the body size, the body. The size counts neither the
// eight header bytes nor the padding, so a body of 5 bytes gives 14 bytes in all with 5 in the
// size field.
QByteArray chunk(const char *id, const QByteArray &body)
{
    // Exactly four characters are read from id, so a shorter name has to be filled with blanks, as
    // in "fmt ".
    QByteArray out = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    // Chunks start at even offsets. Without the padding byte a reader would look for the next id
    // one byte too far after an odd body, which JPEG frames easily have.
    if (body.size() % 2) {
        out.append('\0');
    }
    return out;
}

// A LIST is a chunk whose body starts with its own four-character type, so the stored size
// includes those four bytes.
QByteArray list(const char *type, const QByteArray &body)
{
    return chunk("LIST", QByteArray(type, 4) + body);
}

/** 8 kHz mono 8-bit PCM: a quiet tone of the given length. */
QByteArray wavFile(int seconds)
{
    constexpr int rate = 8000;
    QByteArray samples(rate * seconds, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // A square wave that changes level every 8 samples, a period of 16, which is 500 Hz at
        // this rate. Unsigned 8-bit samples are silent at 128, so the values alternate between 108
        // and 148.
        samples[i] = char(128 + ((i / 8) % 2 ? 20 : -20));
    }
    // In order: PCM format, one channel, samples per second, bytes per second, bytes per sample
    // frame, bits per sample. The third and fourth are equal because a sample frame is one byte; a
    // change to stereo or 16 bits has to change the later fields as well.
    const QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
    // The data chunk holds rate * seconds bytes, which is where the tests get their exact
    // durations: 3 seconds are 24000 samples.
    return chunk("RIFF", QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("data", samples));
}

/** A Motion-JPEG AVI of coloured frames, 10 frames a second. */
QByteArray aviFile(int frames, QSize size)
{
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        // The hue moves on by 36 degrees a frame, so neighbouring frames differ clearly and the
        // colours repeat after ten frames.
        frame.fill(QColor::fromHsv((i * 36) % 360, 200, 220));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG");
        jpegs.append(jpeg);
    }
    const quint32 w = quint32(size.width()), h = quint32(size.height());
    // The main header. 100000 is the frame duration in microseconds, hence 10 frames a second; the
    // flag 0x10 announces the idx1 index written at the end; the 1 is the number of streams. The
    // last 16 bytes are reserved.
    const QByteArray avih = le32(100000) + le32(0) + le32(0) + le32(0x10) + le32(quint32(frames)) + le32(0) + le32(1)
        + le32(w * h * 3) + le32(w) + le32(h) + QByteArray(16, '\0');
    // The stream header gives the speed again as rate over scale, 10 / 1, and it has to agree with
    // the frame duration in avih. The four 16-bit values at the end are the frame rectangle.
    const QByteArray strh = QByteArray("vidsMJPG") + le32(0) + le16(0) + le16(0) + le32(0) + le32(1) + le32(10) + le32(0)
        + le32(quint32(frames)) + le32(w * h * 3) + le32(quint32(-1)) + le32(0) + le16(0) + le16(0) + le16(quint16(w))
        + le16(quint16(h));
    // A bitmap header of 40 bytes, the number in its first field. The fields below add up to that
    // size, so adding or removing one breaks the structure.
    const QByteArray strf = le32(40) + le32(w) + le32(h) + le16(1) + le16(24) + QByteArray("MJPG") + le32(w * h * 3)
        + le32(0) + le32(0) + le32(0) + le32(0);
    QByteArray movi;
    QByteArray index;
    for (const QByteArray &jpeg : jpegs) {
        // The entry has to be made before movi grows, as the offset is where this frame's chunk
        // will start. Offsets count from the "movi" type, hence the 4: the first frame is at 4,
        // and after a JPEG of 701 bytes (8 + 701 + 1 for padding) the second is at 714.
        index += QByteArray("00dc") + le32(0x10) + le32(quint32(movi.size() + 4)) + le32(quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    // The nesting is fixed by the format: hdrl holds the main header and one strl per stream, and
    // strl holds the stream header followed by the stream format.
    const QByteArray header = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    return chunk("RIFF", QByteArray("AVI ") + header + list("movi", movi) + chunk("idx1", index));
}

// A blue field with a yellow ellipse, inset by an eighth on each side: 37 and 25 pixels for 300 x
// 200. For sizes below 8 the integer division makes the inset zero.
QImage patternImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2b, 0x6c, 0xb0));
    QPainter painter(&image);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QRect(QPoint(), size).adjusted(size.width() / 8, size.height() / 8, -size.width() / 8, -size.height() / 8));
    return image;
}

/** A PNG signature and header that claim a size, with no pixel data after them. */
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The type name comes first in this buffer, so the width goes to offset 4 and the height to
    // offset 8. PNG numbers have the high byte first, unlike those of the RIFF helpers.
    QByteArray ihdr = QByteArray("IHDR");
    ihdr += QByteArray(8, Qt::Uninitialized);
    qToBigEndian(width, ihdr.data() + 4);
    qToBigEndian(height, ihdr.data() + 8);
    ihdr += QByteArray::fromHex("0802000000");
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian(quint32(0), crc.data());
    QByteArray length(4, Qt::Uninitialized);
    // The length counts only the header data: 8 bytes of width and height plus the 5 bytes
    // appended above. Type and checksum are not part of it.
    qToBigEndian(quint32(13), length.data());
    return QByteArray::fromHex("89504e470d0a1a0a") + length + ihdr + crc;
}

} // namespace

// Each test makes its own page and reaches the widgets inside through their object names, so
// renaming a child in the page breaks the helpers here. The files all live in one temporary
// directory, which goes away with the test object.
class TestPavoroFilePreview : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Returns an empty string on failure, since a helper that returns a path cannot use QVERIFY.
    // Callers that need the file check for that.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        // Truncating matters where a name is used again: text() writes text.txt for each row, and
        // a shorter content must not keep the tail of a longer one. A partial write counts as a
        // failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
            return {};
        }
        return path;
    }

    // The format is given apart from the name, so that a file can hold something other than its
    // suffix says, such as a TIFF called tiff.png.
    QString writeImage(const QString &name, const QImage &image, const char *format)
    {
        const QString path = _dir.filePath(name);
        return image.save(path, format) ? path : QString();
    }

    /** A file of the given size that takes no disk space. */
    QString sparseFile(const QString &name, qint64 size)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        // Setting the length is enough here: the rows that use such files are decided by size and
        // name, and the content is never looked at by the test.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size)) {
            return {};
        }
        return path;
    }

    // The label is dereferenced without a check, so a page that lacks a child of this name crashes
    // the test instead of failing it.
    static QString status(PavoroFilePreview &page) { return page.findChild<QLabel *>(QStringLiteral("previewStatus"))->text(); }
    // The tests expect index 0 for a cleared page or a file refused before a view opens, 1 for
    // images, 2 for text and 3 for media.
    static int stackIndex(PavoroFilePreview &page) { return page.findChild<QStackedWidget *>()->currentIndex(); }
    // Null until the page has opened its first media file, as is the video widget;
    // mediaStackWaitsForTheFirstMediaFile() holds the page to that.
    static QMediaPlayer *player(PavoroFilePreview &page) { return page.findChild<QMediaPlayer *>(QStringLiteral("previewPlayer")); }
    static QVideoWidget *video(PavoroFilePreview &page) { return page.findChild<QVideoWidget *>(QStringLiteral("previewVideo")); }
    static QWidget *fullScreenWindow(PavoroFilePreview &page)
    {
        // Found as a child object of the page although it shows as a window of its own.
        return page.findChild<QWidget *>(QStringLiteral("previewFullScreenWindow"));
    }
    static QPushButton *button(PavoroFilePreview &page, const char *name)
    {
        return page.findChild<QPushButton *>(QLatin1String(name));
    }

    /** Opens a media file on a shown page and waits for its readiness. */
    static bool openMedia(PavoroFilePreview &page, QSignalSpy &ready, const QString &path, const QString &name)
    {
        page.openFile(path, name, nullptr);
        // wait() notices only signals that come after it has started. The count covers one already
        // emitted inside openFile(), at the price of the full timeout.
        return ready.wait(MediaTimeout) || ready.count() > 0;
    }

    // Both bounds are inclusive, and equal bounds ask for an exact position. Exact values are only
    // reasonable on a paused player, because a playing one may pass them between two polls.
    static bool waitForPosition(QMediaPlayer *p, qint64 atLeast, qint64 atMost)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < MediaTimeout) {
            if (p->position() >= atLeast && p->position() <= atMost) {
                return true;
            }
            // This runs the event loop, which the player needs to report its progress; a plain
            // sleep would leave the position unchanged.
            QTest::qWait(20);
        }
        qWarning() << "position" << p->position();
        return false;
    }

    // Written once in initTestCase() and only read afterwards. The recordings last 3 and 180
    // seconds, the clip 3 seconds as 30 frames.
    QString _wav;
    QString _longWav;
    QString _avi;
    // Random bytes, opened under several names: as mp3, as log and as png. The name passed to
    // openFile() then decides which check has to refuse them.
    QString _noise;

private Q_SLOTS:
    // Runs before the data functions, which matters because refusedFiles_data() already uses
    // _noise.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _wav = writeFile(QStringLiteral("tone.wav"), wavFile(3));
        _longWav = writeFile(QStringLiteral("long.wav"), wavFile(180));
        _avi = writeFile(QStringLiteral("clip.avi"), aviFile(30, QSize(160, 120)));
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator rng(88);
        for (auto &c : noise) {
            c = char(rng.bounded(256));
        }
        _noise = writeFile(QStringLiteral("noise.mp3"), noise);
        QVERIFY(!_wav.isEmpty() && !_longWav.isEmpty() && !_avi.isEmpty() && !_noise.isEmpty());
    }

    // An executable suffix counts as hidden only if another suffix follows it. Case and blanks
    // around the suffix make no difference; an executable suffix at the very end is in plain sight
    // and is not reported.
    void hiddenExecutable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("exe before pdf") << "invoice.exe.pdf" << true;
        QTest::newRow("scr between") << "photo.jpg.scr.png" << true;
        QTest::newRow("blanks around exe") << "letter. exe .txt" << true;
        QTest::newRow("upper case") << "Invoice.EXE.pdf" << true;
        QTest::newRow("plain executable") << "setup.exe" << false;
        QTest::newRow("executable last") << "report.pdf.exe" << false;
        QTest::newRow("tarball") << "archive.tar.gz" << false;
        QTest::newRow("no suffix") << "README" << false;
    }

    void hiddenExecutable()
    {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        QCOMPARE(hasHiddenExecutableSuffix(name), hidden);
    }

    // The last suffix decides the kind, without regard to case. The limits are in bytes: 32 MiB
    // for images and unsupported files, 512 MiB for video, 100 MiB for audio and office files, 2
    // MiB for text.
    void kindForFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("image upper case") << "Photo.JPG" << Kind::Image << qint64(33554432);
        QTest::newRow("video mixed case") << "clip.WebM" << Kind::Video << qint64(536870912);
        QTest::newRow("audio") << "song.flac" << Kind::Audio << qint64(104857600);
        QTest::newRow("text") << "notes.md" << Kind::Text << qint64(2097152);
        QTest::newRow("office") << "budget.xlsx" << Kind::Office << qint64(104857600);
        QTest::newRow("no suffix") << "Makefile" << Kind::Unsupported << qint64(33554432);
        // Only "gz" is looked at; "tar" in the middle neither helps nor counts as hidden.
        QTest::newRow("last suffix only") << "archive.tar.gz" << Kind::Unsupported << qint64(33554432);
        QTest::newRow("hidden exe pdf") << "invoice.exe.pdf" << Kind::Unsupported << qint64(33554432);
        // The suffix txt alone would make this a text file. The hidden exe takes precedence and
        // turns it into an unsupported one.
        QTest::newRow("hidden exe text") << "a.b.exe.txt" << Kind::Unsupported << qint64(33554432);
    }

    void kindForFile()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(qint64, limit);
        QCOMPARE(PavoroFilePreview::kindForFile(name), kind);
        QCOMPARE(PavoroFilePreview::sizeLimit(kind), limit);
    }

    // The files are created while the table is built. A file that could not be made leaves an
    // empty path in its row, which the test reports as a failure of its own.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // A path that is missing or is not a file gets the same message as one that is too large.
        QTest::newRow("missing") << _dir.filePath(QStringLiteral("gone.txt")) << "gone.txt" << TooLarge;
        QTest::newRow("directory") << _dir.path() << "folder.txt" << TooLarge;
        // This row and the next stand on either side of the limit: 104857600 bytes are still
        // accepted by the size check, one more is not. The differing messages also show that the
        // size is judged before the kind.
        QTest::newRow("office too large") << sparseFile(QStringLiteral("big.docx"), 104857601) << "big.docx" << TooLarge;
        QTest::newRow("office") << sparseFile(QStringLiteral("small.docx"), 104857600) << "small.docx" << NotAvailable;
        QTest::newRow("unsupported too large") << sparseFile(QStringLiteral("big.bin"), 33554433) << "big.bin" << TooLarge;
        QTest::newRow("unsupported") << sparseFile(QStringLiteral("small.bin"), 33554432) << "small.bin" << NotAvailable;
        QTest::newRow("hidden executable") << writeFile(QStringLiteral("invoice.exe.txt"), "MZ") << "invoice.exe.txt"
                                           << NotAvailable;
        // Plain ASCII throughout, so nothing but the one byte above 2097152 can cause the refusal.
        // The exact limit is accepted in text_data().
        QTest::newRow("text one byte over") << writeFile(QStringLiteral("over.txt"), QByteArray(2097153, 'a'))
                                            << "over.txt" << TooLarge;
        // The length has to be given, because the constructor would otherwise stop at the zero
        // byte. A zero is valid UTF-8, yet the page treats it as a sign of binary data.
        QTest::newRow("zero byte") << writeFile(QStringLiteral("zero.txt"), QByteArray("abc\0def", 7)) << "zero.txt"
                                   << NotText;
        // The byte c3 opens a two-byte sequence, but the bracket after it is no continuation byte.
        QTest::newRow("invalid sequence") << writeFile(QStringLiteral("bad.txt"), "abc\xc3(def") << "bad.txt" << NotText;
        QTest::newRow("binary as text") << _noise << "noise.log" << NotText;
        // Needs Qt's TIFF plugin for writing. Without it the path is empty and the row fails at
        // the check of the path, not at the message.
        QTest::newRow("tiff named png") << writeImage(QStringLiteral("tiff.png"), patternImage(QSize(20, 20)), "TIFF")
                                        << "picture.png" << BadImage;
        // Only 4 million pixels, fewer than the 15 million that decodingBounds() accepts, so it is
        // the side of 40000 that is refused here and not the area.
        QTest::newRow("too wide") << writeImage(QStringLiteral("wide.png"), QImage(40000, 100, QImage::Format_Mono), "PNG")
                                  << "wide.png" << BadImage;
        // Both sides are well below the 40000 of the row above, while the claimed area is 70
        // million pixels.
        QTest::newRow("header claims too many pixels") << writeFile(QStringLiteral("claims.png"), pngHeaderOnly(10000, 7000))
                                                       << "claims.png" << BadImage;
        QTest::newRow("random bytes as image") << _noise << "noise.png" << BadImage;
    }

    void refusedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QVERIFY(!path.isEmpty());
        PavoroFilePreview page;
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        page.openFile(path, name, nullptr);
        // Waits because image files are decoded in the background, so their refusal arrives after
        // openFile() has returned.
        QTRY_COMPARE(status(page), expected);
        // Leaves time for a late result, which could still replace the message or emit ready.
        QTest::qWait(50);
        QCOMPARE(status(page), expected);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(stackIndex(page), 0);
        // The first label directly under the page is the title. It shows the name passed in, not
        // the one on disk: picture.png for the file tiff.png.
        QCOMPARE(page.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)->text(), name);
    }

    void decodingBounds()
    {
        const QString large = writeImage(QStringLiteral("large.png"), QImage(5000, 3000, QImage::Format_Mono), "PNG");
        // The longer side is brought down to 4096 with the proportions kept. The other side is
        // 3000 * 4096 / 5000 = 2457.6, cut to 2457 and not rounded.
        QCOMPARE(decodePreviewImage(large).size(), QSize(4096, 2457));
        const QString wide = writeImage(QStringLiteral("wide2.png"), QImage(40000, 100, QImage::Format_Mono), "PNG");
        // Beyond the accepted side length the result is a null image, not a smaller one.
        QVERIFY(decodePreviewImage(wide).isNull());
        QVERIFY(decodePreviewImage(writeFile(QStringLiteral("claims2.png"), pngHeaderOnly(10000, 7000))).isNull());
    }

    void text_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("hello\nwörld") << QStringLiteral("hello\nwörld");
        QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbfmark") << QStringLiteral("mark");
        // Exactly 2 MiB is still shown, so the limit is inclusive; refusedFiles_data() has the
        // file with one byte more.
        QTest::newRow("exactly the limit") << QByteArray(2097152, 'x') << QString(2097152, QLatin1Char('x'));
    }

    void text()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        PavoroFilePreview page;
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        page.openFile(writeFile(QStringLiteral("text.txt"), content), QStringLiteral("notes.txt"), nullptr);
        // No waiting here: text is loaded within openFile(), so status, view and signal must all
        // be in place when it returns. lateImageDropped() relies on this too.
        QCOMPARE(status(page), QStringLiteral("Read-only text preview"));
        QCOMPARE(stackIndex(page), 2);
        QCOMPARE(page.findChild<QPlainTextEdit *>(QStringLiteral("previewText"))->toPlainText(), shown);
        QCOMPARE(ready.count(), 1);
        // Leaves out the row of 2 MiB, whose page is never shown; a picture of it would add
        // nothing.
        if (content.size() < 100) {
            page.resize(640, 360);
            page.show();
            QVERIFY(!Test::saveScreenshot(&page, QStringLiteral("text")).isEmpty());
        }
    }

    void imageByContent()
    {
        PavoroFilePreview page;
        page.resize(800, 600);
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        // PNG data under a JPEG name. The page has to recognise the picture by its content, as the
        // suffix only selects the image view.
        const QString path = writeImage(QStringLiteral("png-content.jpg"), patternImage(QSize(300, 200)), "PNG");
        page.openFile(path, QStringLiteral("picture.jpg"), nullptr);
        // Has to be checked before the event loop runs again, since the decoded image replaces
        // this text.
        QCOMPARE(status(page), QStringLiteral("Loading preview…"));
        QVERIFY(ready.wait());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(status(page), QStringLiteral("Image preview"));
        QCOMPARE(stackIndex(page), 1);
        auto *zoom = page.findChild<QComboBox *>(QStringLiteral("previewZoom"));
        QVERIFY(zoom->isVisible());
        // Entry 0 is "fit page". It never enlarges, which is why the label below keeps the 300 x
        // 200 pixels of the picture on a page of 800 x 600.
        QCOMPARE(zoom->currentIndex(), 0);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("previewImage"))->size(), QSize(300, 200));
        QVERIFY(!Test::saveScreenshot(&page, QStringLiteral("image")).isEmpty());
        // A message from outside, for instance about a download, changes the status line but must
        // not take the picture away.
        page.setStatusText(QStringLiteral("Downloading…"));
        QCOMPARE(stackIndex(page), 1);
        page.clear();
        QVERIFY(!zoom->isVisible());
        QCOMPARE(stackIndex(page), 0);
        QVERIFY(status(page).isEmpty());
    }

    // The index is the position in the zoom box: 0 fits the page, 1 is 50%, 3 is 150% and 4 is
    // 200%. Reordering the entries of the box invalidates these rows.
    void zoom_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("zoomIndex");
        QTest::addColumn<QSize>("shown");
        // 101 * 1.5 = 151.5 becomes 152, and 33 * 1.5 = 49.5 becomes 50.
        QTest::newRow("150% rounds halves up") << QSize(101, 33) << 3 << QSize(152, 50);
        // Half of one pixel must not end as an empty label.
        QTest::newRow("50% never below one pixel") << QSize(1, 1) << 1 << QSize(1, 1);
        QTest::newRow("fit page keeps a small image") << QSize(100, 100) << 0 << QSize(100, 100);
        QTest::newRow("200%") << QSize(100, 100) << 4 << QSize(200, 200);
    }

    void zoom()
    {
        QFETCH(QSize, image);
        QFETCH(int, zoomIndex);
        QFETCH(QSize, shown);
        PavoroFilePreview page;
        page.resize(800, 600);
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        page.openFile(writeImage(QStringLiteral("zoom.png"), patternImage(image), "PNG"), QStringLiteral("zoom.png"), nullptr);
        QVERIFY(ready.wait());
        // The label is measured directly afterwards, so the new size has to be applied within the
        // change of the index. For index 0 the call changes nothing and the size comes from
        // loading.
        page.findChild<QComboBox *>(QStringLiteral("previewZoom"))->setCurrentIndex(zoomIndex);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("previewImage"))->size(), shown);
    }

    void fitPageShrinksLargeImage()
    {
        PavoroFilePreview page;
        page.resize(500, 400);
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        page.openFile(writeImage(QStringLiteral("fit.png"), patternImage(QSize(2000, 1000)), "PNG"), QStringLiteral("fit.png"), nullptr);
        QVERIFY(ready.wait());
        // The viewport is the space the picture really has, without the frame of the scroll area
        // and the other widgets of the page.
        const QSize viewport = page.findChild<QScrollArea *>()->viewport()->size();
        const QSize shown = page.findChild<QLabel *>(QStringLiteral("previewImage"))->size();
        QVERIFY(shown.width() <= viewport.width() && shown.height() <= viewport.height());
        // Together with the line above: the picture stays inside and touches at least one pair of
        // edges. Inside alone would also be true of a picture shrunk too far.
        QVERIFY(shown.width() == viewport.width() || shown.height() == viewport.height());
        // "Fit page" has to follow the window, so a larger page must enlarge the picture again
        // without a new choice in the zoom box.
        page.resize(900, 700);
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("previewImage"))->size().width() > shown.width());
    }

    // Opens a second file while the first is still being decoded. The result of the first belongs
    // to a request that is over and must change nothing.
    void lateImageDropped()
    {
        PavoroFilePreview page;
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        // Twelve million pixels keep the decoder busy long enough for the second openFile() to
        // come first.
        const QString slow = writeImage(QStringLiteral("slow.png"), patternImage(QSize(4000, 3000)), "PNG");
        const QString text = writeFile(QStringLiteral("second.txt"), "second file");
        auto session = std::make_shared<QTemporaryDir>();
        // The test gives its only strong pointer away below and keeps this weak one, which tells
        // at the end whether the page and its background work have let go of the directory.
        std::weak_ptr<QTemporaryDir> watchedSession = session;
        page.openFile(slow, QStringLiteral("first.png"), std::move(session));
        page.openFile(text, QStringLiteral("second.txt"), nullptr);
        // This one signal is from the text file, which loads at once. A second one further down
        // would come from the dropped image.
        QCOMPARE(ready.count(), 1);
        // The order matters: first the pool finishes decoding, then the event loop delivers what
        // it posted. Checking without both steps would pass merely because the result had not
        // arrived yet.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(status(page), QStringLiteral("Read-only text preview"));
        QCOMPARE(stackIndex(page), 2);
        // The status and the view could be right while the old picture sits in the hidden label,
        // so that is checked as well.
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("previewImage"))->pixmap().isNull());
        QVERIFY(watchedSession.expired());
    }

    // Milliseconds are rounded to the nearest second, halves up, and negative values count as
    // zero. The hour appears only when there is one and has no leading zero.
    void formatMediaTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00";
        QTest::newRow("rounds down") << qint64(499) << "00:00";
        QTest::newRow("rounds up") << qint64(500) << "00:01";
        QTest::newRow("under a minute") << qint64(59499) << "00:59";
        QTest::newRow("under an hour") << qint64(3599499) << "59:59";
        // Rounding comes before the choice of the form: 3599500 ms become 3600 s and so need the
        // hour, while 3599499 ms stay at 59:59.
        QTest::newRow("an hour") << qint64(3599500) << "1:00:00";
        // 5025 s are 3600 + 23 * 60 + 45.
        QTest::newRow("hours") << qint64(5025000) << "1:23:45";
        QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
    }

    void formatMediaTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // The qualifier is needed because this slot has the same name and would hide the function.
        QCOMPARE(VXS::formatMediaTime(ms), text);
    }

    // The player, the audio output and the video widget are created with the first media file and
    // not with the page, so that a page showing only text or images does without them.
    void mediaStackWaitsForTheFirstMediaFile()
    {
        PavoroFilePreview page;
        page.resize(640, 360);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QString text = writeFile(QStringLiteral("plain.txt"), "some text");
        page.openFile(text, QStringLiteral("plain.txt"), nullptr);
        QCOMPARE(page.findChildren<QMediaPlayer *>().size(), 0);
        QCOMPARE(page.findChildren<QVideoWidget *>().size(), 0);
        QCOMPARE(page.findChildren<QAudioOutput *>().size(), 0);
        // Keys of the media view do nothing without a player.
        QTest::keyClick(&page, Qt::Key_Space);
        page.clear();

        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _wav, QStringLiteral("tone.wav")));
        QVERIFY(player(page));
        QCOMPARE(page.findChildren<QAudioOutput *>().size(), 1);
        QVERIFY(video(page));
        QCOMPARE(video(page)->parentWidget()->objectName(), QStringLiteral("previewVideoContainer"));
        // A second media file takes the same player.
        page.clear();
        QVERIFY(openMedia(page, ready, _wav, QStringLiteral("tone.wav")));
        // Still one player after two files: the page keeps it through clear() and does not build
        // another.
        QCOMPARE(page.findChildren<QMediaPlayer *>().size(), 1);
    }

    void audio()
    {
        PavoroFilePreview page;
        page.resize(640, 360);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _wav, QStringLiteral("tone.wav")));
        QCOMPARE(status(page), QStringLiteral("Audio preview"));
        QCOMPARE(stackIndex(page), 3);
        // Audio uses the same view as video, with the video widget and its full-screen button
        // hidden.
        QVERIFY(!button(page, "previewFullScreen")->isVisible());
        QVERIFY(!video(page)->isVisible());
        // The duration may become known after ready, hence the wait. It is exact because the file
        // holds 24000 samples at 8000 a second.
        QTRY_COMPARE_WITH_TIMEOUT(player(page)->duration(), qint64(3000), MediaTimeout);
        // The test never calls play(), so reaching the end shows that the page starts playback by
        // itself.
        QTRY_COMPARE_WITH_TIMEOUT(player(page)->mediaStatus(), QMediaPlayer::EndOfMedia, MediaTimeout);
        QCOMPARE(ready.count(), 1);
        // The button is named after what it does next, so it has to offer "Play" again once the
        // end is reached.
        QCOMPARE(button(page, "previewPlay")->accessibleName(), QStringLiteral("Play"));
        QVERIFY(!Test::saveScreenshot(&page, QStringLiteral("audio")).isEmpty());

        // No full screen for audio: neither the key nor the double click.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // The key goes to a child of the page, as it would for a user who has just pressed the
        // button.
        button(page, "previewPlay")->setFocus();
        QTest::keyClick(button(page, "previewPlay"), Qt::Key_F);
        QTest::mouseDClick(video(page), Qt::LeftButton);
        QVERIFY(!fullScreenWindow(page)->isVisible());
        QCOMPARE(video(page)->parentWidget()->objectName(), QStringLiteral("previewVideoContainer"));
    }

    void unplayableMedia()
    {
        PavoroFilePreview page;
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        page.openFile(_noise, QStringLiteral("noise.mp3"), nullptr);
        // The back end reports the failure some time after openFile(), and the message names the
        // kind by suffix, here audio.
        QTRY_COMPARE_WITH_TIMEOUT(status(page), AudioCodec, MediaTimeout);
        QTest::qWait(300);
        QCOMPARE(ready.count(), 0);
        // Unlike the files refused beforehand, this one got as far as the media view, and the page
        // stays there.
        QCOMPARE(stackIndex(page), 3);
    }

    void video()
    {
        PavoroFilePreview page;
        page.resize(640, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _avi, QStringLiteral("clip.avi")));
        QCOMPARE(status(page), QStringLiteral("Video preview"));
        // ready may be emitted before a picture has reached the sink. The size below is that of
        // the encoded frame, not of the widget.
        QTRY_VERIFY_WITH_TIMEOUT(video(page)->videoSink()->videoFrame().isValid(), MediaTimeout);
        QCOMPARE(video(page)->videoSink()->videoFrame().size(), QSize(160, 120));
        QVERIFY(button(page, "previewFullScreen")->isVisible());
        // Gives playback time to emit a second ready by mistake.
        QTest::qWait(300);
        QCOMPARE(ready.count(), 1);
        QVERIFY(!Test::saveScreenshot(&page, QStringLiteral("video")).isEmpty());
    }

    void stepsOfTenSeconds()
    {
        PavoroFilePreview page;
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _longWav, QStringLiteral("long.wav")));
        QMediaPlayer *p = player(page);
        QTRY_COMPARE_WITH_TIMEOUT(p->duration(), qint64(180000), MediaTimeout);
        // A paused player holds its position, which makes the narrow ranges below possible.
        p->pause();
        // A position set before the player can seek could be lost.
        QTRY_VERIFY(p->isSeekable());
        p->setPosition(4000);
        QVERIFY(waitForPosition(p, 4000, 4100));
        button(page, "previewRewind10")->click();
        // 4000 - 10000 would be negative, so the step ends at 0.
        QVERIFY(waitForPosition(p, 0, 0));
        p->setPosition(177000);
        QVERIFY(waitForPosition(p, 177000, 177100));
        button(page, "previewForward10")->click();
        // 177000 + 10000 lies past the end, so the step stops at the duration of 180000.
        QVERIFY(waitForPosition(p, 180000, 180000));
    }

    void seekSlider()
    {
        PavoroFilePreview page;
        page.resize(640, 360);
        page.show();
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _longWav, QStringLiteral("long.wav")));
        QMediaPlayer *p = player(page);
        QTRY_COMPARE_WITH_TIMEOUT(p->duration(), qint64(180000), MediaTimeout);
        p->pause();
        QTRY_VERIFY(p->isSeekable());
        auto *slider = page.findChild<QSlider *>(QStringLiteral("previewSeek"));
        auto *time = page.findChild<QLabel *>(QStringLiteral("previewTime"));

        // A drag to the middle.
        slider->setSliderDown(true);
        slider->setSliderPosition(500);
        // The slider runs to 1000, so 500 is half of 180 s. The label has to show the target at
        // once, before the player gets there.
        QCOMPARE(time->text(), QStringLiteral("01:30 / 03:00"));
        QVERIFY(waitForPosition(p, 90000, 90000));

        // While held, the slider stays where the user has it; the label follows the player.
        p->setPosition(30000);
        QVERIFY(waitForPosition(p, 30000, 30000));
        QTRY_COMPARE(time->text(), QStringLiteral("00:30 / 03:00"));
        // At 30000 ms the slider would stand near 167 if it followed the player, and the handle
        // would jump away under the user's hand.
        QCOMPARE(slider->value(), 500);
        slider->setSliderDown(false);

        // A click at a quarter of the width seeks there at once.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
        const int clicked = slider->value();
        // A quarter of the width is about 250. The tolerance allows for the handle and the margins
        // of the style, which shift the mapping from pixels to values.
        QVERIFY2(clicked > 200 && clicked < 300, QByteArray::number(clicked));
        // One slider step is 180 ms, so a value of 250 gives 45000. The expected position comes
        // from the value reached, not from the pixel clicked.
        const qint64 expected = qint64(clicked) * 180000 / 1000;
        QVERIFY(waitForPosition(p, expected, expected));
    }

    void fullScreen()
    {
        PavoroFilePreview page;
        page.resize(640, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy ready(&page, &PavoroFilePreview::ready);
        QVERIFY(openMedia(page, ready, _avi, QStringLiteral("clip.avi")));
        QWidget *window = fullScreenWindow(page);
        QWidget *container = page.findChild<QWidget *>(QStringLiteral("previewVideoContainer"));
        auto *bar = page.findChild<QWidget *>(QStringLiteral("previewControlBar"));
        QPushButton *fullButton = button(page, "previewFullScreen");
        // Full screen moves the video and the control bar into a separate window. All the parts
        // are checked together, because a half-finished move would leave one of them behind in the
        // page.
        const auto inWindow = [&] {
            return window->isVisible() && window->isFullScreen() && video(page)->parentWidget() == window
                && bar->parentWidget() == window && fullButton->accessibleName() == QStringLiteral("Exit full screen");
        };
        // The opposite state, with both widgets back in their container. The video must also be
        // visible, since moving a widget to another parent hides it until it is shown again.
        const auto inPage = [&] {
            return !window->isVisible() && video(page)->parentWidget() == container && bar->parentWidget() == container
                && video(page)->isVisible() && fullButton->accessibleName() == QStringLiteral("Full screen");
        };

        // The offscreen platform does not move activation by itself: the key
        // goes to the video wherever it sits, with its window active.
        const auto key = [&](Qt::Key k) {
            // Looked up at each call, as the video's window changes with every switch.
            QWidget *host = video(page)->window();
            host->activateWindow();
            QApplication::setActiveWindow(host);
            video(page)->setFocus();
            QTest::keyClick(video(page), k);
        };

        // Escape in the page outside full screen does nothing.
        key(Qt::Key_Escape);
        QVERIFY(inPage());

        key(Qt::Key_F);
        // Checked without waiting: the switch has to be complete when the key press has been
        // handled. The same holds for the checks after it.
        QVERIFY2(inWindow(), qPrintable(QStringLiteral("visible %1 full %2 parent %3").arg(window->isVisible()).arg(window->isFullScreen()).arg(video(page)->parentWidget()->objectName())));
                QVERIFY(!Test::saveScreenshot(window, QStringLiteral("fullscreen")).isEmpty());
        key(Qt::Key_Escape);
        QVERIFY2(inPage(), qPrintable(QStringLiteral("visible %1 parent %2 videovisible %3 focus %4").arg(window->isVisible()).arg(video(page)->parentWidget()->objectName()).arg(video(page)->isVisible()).arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())));

        fullButton->click();
        QVERIFY(inWindow());
        // The same button as before, now inside the full-screen window because the bar moved along
        // with the video.
        fullButton->click();
        QVERIFY(inPage());

        QTest::mouseDClick(video(page), Qt::LeftButton);
        QVERIFY(inWindow());
        QTest::mouseDClick(video(page), Qt::LeftButton);
        QVERIFY(inPage());

        // Closed by the system: the window is only hidden and serves again.
        key(Qt::Key_F);
        QVERIFY(inWindow());
        // close() returns false when the window refuses to close. It then has to leave full screen
        // itself, or the video would stay in a hidden window.
        QVERIFY(window->close() == false);
        QVERIFY(inPage());
        key(Qt::Key_F);
        QVERIFY(inWindow());
        // F works both ways, while Escape only leaves.
        key(Qt::Key_F);
        QVERIFY(inPage());

        // clear() brings the video home before the player stops.
        key(Qt::Key_F);
        QVERIFY(inWindow());
        // Set by the handler at the moment the player stops, so it records the state then and not
        // after clear(). It also stays false if no stop is reported at all.
        bool homeWhenStopped = false;
        connect(player(page), &QMediaPlayer::playbackStateChanged, &page, [&](QMediaPlayer::PlaybackState state) {
            if (state == QMediaPlayer::StoppedState) {
                homeWhenStopped = video(page)->parentWidget() == container && !window->isVisible();
            }
        });
        page.clear();
        QVERIFY(homeWhenStopped);
        // An empty source means that the player no longer refers to the file.
        QVERIFY(player(page)->source().isEmpty());
        QCOMPARE(stackIndex(page), 0);
    }
};

VX_TEST_MAIN(TestPavoroFilePreview)
#include "testpavorofilepreview.moc"

// A stand-in for the PDF renderer program that replays a script, so that the
// viewer meets replies no real renderer sends. The script file is named by
// VX_PDF_RENDERER_SCRIPT; every request line read is appended to the file named
// by VX_PDF_RENDERER_LOG. One command a line:
//
//   request                      read one request line (end of input: exit 0)
//   header <json>                write the text and a newline
//   fill <count> <char>          write the character count times
//   pixels <count>               write count pixel bytes
//   reply <pages> <w> <h>        answer the last request with a page of that display size
//   serve <pages> <w> <h> [n..]  read and answer requests until the end of input,
//                                refusing the pages listed
//   giveup <pages> <w> <h> <n>   serve as above until page n is asked for, refuse
//                                it as over the renderer's budget and exit 3
//   pause <ms>                   send what was written, then wait
//   exit <code>                  send what was written, then end

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QJsonObject lastRequest;

void send()
{
    std::fflush(stdout);
}

void write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

bool readRequest()
{
    send();
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) {
        std::exit(0);
    }
    QFile log(qEnvironmentVariable("VX_PDF_RENDERER_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write(line);
    }
    lastRequest = QJsonDocument::fromJson(line).object();
    return true;
}

QByteArray pixelBytes(qint64 count, int page)
{
    // Each page has its own red value, so that a test can tell pages apart.
    const char pixel[4] = {char(page % 256), char(90), char(160), char(255)};
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) {
        bytes[i] = pixel[i % 4];
    }
    return bytes;
}

void writeHeader(const QJsonObject &header)
{
    write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n');
}

void reply(int pages, int displayWidth, int displayHeight, const QList<int> &refused)
{
    const int page = lastRequest.value(QStringLiteral("page")).toInt();
    QJsonObject header{{QStringLiteral("pages"), pages}, {QStringLiteral("documentError"), false}};
    if (refused.contains(page) || page > pages) {
        header.insert(QStringLiteral("error"), QStringLiteral("This PDF page cannot be rendered."));
        header.insert(QStringLiteral("bytes"), 0);
        header.insert(QStringLiteral("width"), 0);
        header.insert(QStringLiteral("height"), 0);
        header.insert(QStringLiteral("displayWidth"), -1);
        header.insert(QStringLiteral("displayHeight"), -1);
        writeHeader(header);
        return;
    }
    const double dpr = lastRequest.value(QStringLiteral("dpr")).toDouble(1.0);
    const int width = std::clamp(int(std::ceil(displayWidth * dpr)), 1, 4096);
    const int height = std::clamp(int(std::ceil(displayHeight * dpr)), 1, 4096);
    const qint64 bytes = qint64(width) * height * 4;
    header.insert(QStringLiteral("error"), QString());
    header.insert(QStringLiteral("bytes"), bytes);
    header.insert(QStringLiteral("width"), width);
    header.insert(QStringLiteral("height"), height);
    header.insert(QStringLiteral("displayWidth"), displayWidth);
    header.insert(QStringLiteral("displayHeight"), displayHeight);
    writeHeader(header);
    write(pixelBytes(bytes, page));
}

} // namespace

int main()
{
    QFile script(qEnvironmentVariable("VX_PDF_RENDERER_SCRIPT"));
    if (!script.open(QIODevice::ReadOnly)) {
        return 3;
    }
    while (!script.atEnd()) {
        const QByteArray line = script.readLine().trimmed();
        const qsizetype space = line.indexOf(' ');
        const QByteArray command = line.left(space < 0 ? line.size() : space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        const QList<QByteArray> words = rest.split(' ');
        if (command == "request") {
            readRequest();
        } else if (command == "header") {
            write(rest + '\n');
        } else if (command == "fill") {
            write(QByteArray(words.value(0).toLongLong(), words.value(1).at(0)));
        } else if (command == "pixels") {
            write(pixelBytes(words.value(0).toLongLong(), lastRequest.value(QStringLiteral("page")).toInt()));
        } else if (command == "reply" || command == "serve") {
            QList<int> refused;
            for (qsizetype i = 3; i < words.size(); ++i) {
                refused.append(words.at(i).toInt());
            }
            do {
                if (command == "serve") {
                    readRequest();
                }
                reply(words.value(0).toInt(), words.value(1).toInt(), words.value(2).toInt(), refused);
            } while (command == "serve");
        } else if (command == "giveup") {
            const int over = words.value(3).toInt();
            for (;;) {
                readRequest();
                if (lastRequest.value(QStringLiteral("page")).toInt() == over) {
                    writeHeader({{QStringLiteral("bytes"), 0}, {QStringLiteral("displayHeight"), -1}, {QStringLiteral("displayWidth"), -1},
                        {QStringLiteral("documentError"), false}, {QStringLiteral("error"), QStringLiteral("This PDF page took too long to render.")},
                        {QStringLiteral("height"), 0}, {QStringLiteral("pages"), words.value(0).toInt()}, {QStringLiteral("width"), 0}});
                    send();
                    return 3;
                }
                reply(words.value(0).toInt(), words.value(1).toInt(), words.value(2).toInt(), {});
            }
        } else if (command == "pause") {
            send();
            QThread::msleep(words.value(0).toULong());
        } else if (command == "exit") {
            send();
            return words.value(0).toInt();
        }
    }
    send();
    return 0;
}

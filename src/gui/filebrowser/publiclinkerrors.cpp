/*
 * Turns a failed change of a public link into text for the user and picks password rules out of
 * such a text. publicLinkErrorText tries its sources in order, from the message the job already
 * holds to the bare HTTP status, and stops at the first that yields text. passwordRequirements
 * scans a message with one shared pattern, rewrites each hit as a short translated line and
 * appends the lines of the message that state no rule.
 */
#include "publiclinkerrors.h"

#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    // The share dialog shows these texts, so they are translated as its own.
    constexpr auto context = "VXS::PavoroShareDialog";
    // An error page may be large; its message sits near the start.
    constexpr qint64 errorBodyLimit = 65536;
    // The most characters of a leftover message line that passwordRequirements keeps.
    constexpr int sentenceLimit = 180;

    QString translated(const char *text, int n = -1)
    {
        return QCoreApplication::translate(context, text, nullptr, n);
    }

    QString messageInBody(QNetworkReply *reply)
    {
        // Without an open reply the result is empty, which sends publicLinkErrorText on to the
        // status text.
        if (!reply || !reply->isOpen()) {
            return {};
        }
        // Reading consumes the bytes, so a second call on the same reply does not see them again.
        // A body that is not JSON, or lacks a level, becomes an empty object and ends as an empty
        // string.
        const QJsonObject document = QJsonDocument::fromJson(reply->read(errorBodyLimit)).object();
        const QJsonValue message = document.value(QLatin1String("ocs")).toObject().value(QLatin1String("meta")).toObject().value(QLatin1String("message"));
        return message.isString() ? message.toString() : QString();
    }

    QString statusText(int status)
    {
        switch (status) {
        case 401:
            return translated("Your session has expired. Sign in again and retry.");
        case 403:
            return translated("You don't have permission to change this link.");
        case 404:
            return translated("This link is no longer available. Close this dialog and refresh the shares.");
        case 429:
            return translated("Too many requests. Wait a moment and try again.");
        default:
            break;
        }
        // Reached by codes without a text of their own: 502 gets the server text, while 409 or a
        // missing status of 0 gets the general one below.
        if (status >= 500) {
            return translated("The server couldn't save this change. Try again in a moment.");
        }
        return translated("Couldn't save this change. Check your connection and try again.");
    }

    const QRegularExpression &requirementPattern()
    {
        // Group 1 is the count and group 2 the kind: "At least 2 Digits are required" captures "2"
        // and "Digits".
        static const QRegularExpression pattern(
            QStringLiteral("at least\\s+(\\d+)\\s+(uppercase letters?|lowercase letters?|numbers?|digits?|special characters?|characters?)\\s+(?:are|is)\\s+required"),
            QRegularExpression::CaseInsensitiveOption);
        return pattern;
    }

    QString requirementLine(int n, const QString &kind)
    {
        // Expects kind in lower case, as the pattern ignores case but startsWith does not. Testing
        // the beginning covers singular and plural alike; a kind that matches no branch is plain
        // characters.
        if (kind.startsWith(QLatin1String("uppercase"))) {
            return n == 1 ? translated("At least %1 uppercase letter").arg(n) : translated("At least %1 uppercase letters").arg(n);
        }
        if (kind.startsWith(QLatin1String("lowercase"))) {
            return n == 1 ? translated("At least %1 lowercase letter").arg(n) : translated("At least %1 lowercase letters").arg(n);
        }
        if (kind.startsWith(QLatin1String("number")) || kind.startsWith(QLatin1String("digit"))) {
            return n == 1 ? translated("At least %1 number").arg(n) : translated("At least %1 numbers").arg(n);
        }
        if (kind.startsWith(QLatin1String("special"))) {
            return n == 1 ? translated("At least %1 special character").arg(n) : translated("At least %1 special characters").arg(n);
        }
        return n == 1 ? translated("At least %1 character").arg(n) : translated("At least %1 characters").arg(n);
    }
}

QString publicLinkErrorText(const JsonApiJob *job)
{
    if (!job->ocsMessage().isEmpty()) {
        return job->ocsMessage();
    }
    const QString message = messageInBody(job->reply());
    if (!message.isEmpty()) {
        return message;
    }
    return statusText(job->httpStatusCode());
}

QStringList passwordRequirements(const QString &message)
{
    QStringList lines;
    auto matches = requirementPattern().globalMatch(message);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString line = requirementLine(match.captured(1).toInt(), match.captured(2).toLower());
        // The finished lines are compared, not the captures, so "2 digits" and "2 numbers" merge
        // into one "At least 2 numbers".
        if (!lines.contains(line)) {
            lines.append(line);
        }
    }
    if (lines.isEmpty()) {
        return lines;
    }
    // Three letters in a row mark a part as worth showing; blank lines and scraps such as "2." are
    // dropped.
    static const QRegularExpression word(QStringLiteral("[\\p{L}]{3,}"));
    for (const QString &part : message.split(QLatin1Char('\n'))) {
        // A part that contains a rule is left out whole, since the rule already has its own line.
        if (!requirementPattern().match(part).hasMatch() && word.match(part).hasMatch()) {
            lines.append(part.simplified().left(sentenceLimit));
        }
    }
    return lines;
}

} // namespace VXS

/*
 * Helpers shared by the user interface: sync root tags on directories, opening the browser or mail
 * program, and text forms for logs and dates. The functions keep no state between calls and depend
 * on the file system, the desktop, the theme or the current locale. Failures of tags and of
 * opening are logged rather than thrown, and the two open functions also report them through their
 * result.
 */
#include "guiutility.h"

#include "userprompt.h"

#include "common/filesystembase.h"
#include "libsync/filesystem.h"
#include "libsync/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace VXS::Utility {

namespace {
    Q_LOGGING_CATEGORY(lcGuiUtility, "gui.utility", QtInfoMsg)

    const QString appTag = QStringLiteral("com.tessaryn.spaces.app");
    const QString accountUuidTag = QStringLiteral("com.tessaryn.spaces.account-uuid");

    /** True when written; otherwise logs the failure with the file system that refused it. */
    bool setTagLogged(const QString &path, const QString &tag, const QByteArray &value)
    {
        // The result tests false on failure and then carries the error text.
        const auto result = FileSystem::Tags::set(path, tag, value);
        if (!result) {
            qCWarning(lcGuiUtility) << QStringLiteral("Failed to set tag on '%1': %2").arg(path, result.error())
                                    << QStringLiteral("(filesystem %1)").arg(FileSystem::fileSystemForPath(path));
            return false;
        }
        return true;
    }

    /** The box goes only to a caller that names its window; the others learn of the failure from the result. */
    void warnOverParent(QWidget *parent, const QString &title, const QString &text)
    {
        if (parent) {
            UserPrompt::current().ask({UserPrompt::Icon::Warning, title, text, UserPrompt::Ok, parent});
        }
    }

}

void markDirectoryAsSyncRoot(const QString &path, const QUuid &accountUuid)
{
    // The application tag goes first, and the account tag is not tried if it fails. Should only
    // the second write fail, the lone application tag remains, and syncRootMarkings() reads a
    // directory with one tag as unmarked.
    if (!setTagLogged(path, appTag, Theme::instance()->orgDomainName().toUtf8())) {
        return;
    }
    setTagLogged(path, accountUuidTag, accountUuid.toString().toUtf8());
}

void unmarkDirectoryAsSyncRoot(const QString &path)
{
    // The two removals do not depend on each other: a failure of the first still lets the second
    // run, so a half-marked directory can be cleared.
    if (!FileSystem::Tags::remove(path, appTag)) {
        qCWarning(lcGuiUtility) << "Failed to remove tag on" << path;
    }
    if (!FileSystem::Tags::remove(path, accountUuidTag)) {
        qCWarning(lcGuiUtility) << "Failed to remove uuid tag on" << path;
    }
}

QPair<QString, QUuid> syncRootMarkings(const QString &path)
{
    const auto app = FileSystem::Tags::get(path, appTag);
    const auto uuid = FileSystem::Tags::get(path, accountUuidTag);
    if (!app || !uuid) {
        return {};
    }
    // A uuid tag that does not parse gives the null uuid next to the application name, so callers
    // can meet a filled first value with a null second one.
    return {QString::fromUtf8(*app), QUuid::fromString(QString::fromUtf8(*uuid))};
}

bool openBrowser(const QUrl &url, QWidget *parent)
{
    // The scheme is held in lower case, so "HTTPS://" passes as well.
    const QString scheme = url.scheme();
    // A file: or mailto: URL ends here with false and a log entry, without a box even when a
    // parent is given.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCWarning(lcGuiUtility) << "Refusing to open browser for invalid or non-http(s) URL scheme:" << url;
        return false;
    }
    // True means that the system accepted the request, not that the page was loaded.
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    warnOverParent(parent, QCoreApplication::translate("utility", "Could not open browser"),
        QCoreApplication::translate("utility", "There was an error when launching the browser to go to URL %1. Maybe no default browser is configured?").arg(url.toString()));
    qCWarning(lcGuiUtility) << "QDesktopServices::openUrl failed for" << url;
    return false;
}

bool openEmailComposer(const QString &subject, const QString &body, QWidget *parent)
{
    // No address follows the scheme, so the message opens without a recipient and the user fills
    // it in.
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}});
    url.setQuery(query);

    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    warnOverParent(parent, QCoreApplication::translate("utility", "Could not open email client"),
        QCoreApplication::translate("utility", "There was an error when launching the email client to create a new message. Maybe no default email client is configured?"));
    qCWarning(lcGuiUtility) << "QDesktopServices::openUrl failed for" << url;
    return false;
}

QString shortenedForLog(const QString &text)
{
    constexpr qsizetype keptLength = 200;
    // A text of exactly 200 is returned whole; one of 5000 gives its first 200 followed by "…
    // (5000 characters)". The size counts UTF-16 units, so a character outside the basic plane
    // counts as two.
    if (text.size() <= keptLength) {
        return text;
    }
    return text.left(keptLength) + QStringLiteral("… (%1 characters)").arg(text.size());
}

QString vfsFreeSpaceActionText()
{
    return QCoreApplication::translate("utility", "Free up local space");
}

QString vfsPinActionText()
{
    return QCoreApplication::translate("utility", "Make always available locally");
}

QString dateTimeToString(const QDateTime &dateTime, QLocale::FormatType format)
{
    // Converted before formatting, since the date itself can change: 23:30 UTC is 01:30 on the
    // next day in a zone two hours ahead. An invalid moment gives an empty string.
    return dateTime.isValid() ? QLocale().toString(dateTime.toLocalTime(), format) : QString();
}

QString dateToString(QDate date, QLocale::FormatType format)
{
    // A plain date has no time zone, so nothing is converted here; an invalid one gives an empty
    // string.
    return date.isValid() ? QLocale().toString(date, format) : QString();
}

// Turns "dd/MM/yy" into "dd/MM/yyyy" and leaves "d.M.yyyy" alone. The look-arounds in the
// expression matter: without them "yyyy" would match as two pairs and grow to eight letters.
QString dateEditFormat()
{
    QString pattern = QLocale().dateFormat(QLocale::ShortFormat);
    // A lone "yy" becomes "yyyy"; a pattern that already has the full year keeps it.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    return pattern.replace(shortYear, QStringLiteral("yyyy"));
}

bool hasDarkApplicationPalette()
{
    // Lightness runs from 0 to 255, so 127 still counts as dark and 128 as light. The palette is
    // read on each call, so a changed theme shows in the next answer.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace VXS::Utility

/*
 * Listens to an engine's item and error signals and turns an error without text into a failure of
 * the running test. Both connections use the engine as context, so they end with it and the caller
 * has nothing to undo.
 */
#include "errortextcheck.h"

#include "libsync/syncengine.h"
#include "libsync/syncfileitem.h"

#include <QtCore/QDebug>
#include <QtTest/QTest>

namespace VXS::Test {

namespace {
    bool isError(SyncFileItem::Status status)
    {
        switch (status) {
        case SyncFileItem::FatalError:
        case SyncFileItem::NormalError:
        case SyncFileItem::SoftError:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError:
            return true;
        default:
            return false;
        }
    }

    void fail(const QString &what)
    {
        // From a slot, in the middle of a run: the test goes on to its end and is reported as failed.
        const QByteArray message = what.toUtf8();
        // The failure is reported at this file and line, so the message itself has to name the
        // item.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
}

void failOnErrorsWithoutText(SyncEngine *engine)
{
    QObject::connect(engine, &SyncEngine::itemCompleted, engine, [](const SyncFileItemPtr &item) {
        if (isError(item->_status) && item->_errorString.isEmpty()) {
            QString status;
            // The temporary QDebug writes into the string and is gone at the end of the statement,
            // so the text is complete before fail() uses it.
            QDebug(&status).noquote() << item->_status << item->instruction();
            fail(QStringLiteral("The sync item %1 ended with an error without a text (%2)").arg(item->_file, status));
        }
    });
    QObject::connect(engine, &SyncEngine::syncError, engine, [](const QString &message) {
        // A message of blanks alone counts as empty here, while an item's text is tested without
        // trimming.
        if (message.trimmed().isEmpty()) {
            fail(QStringLiteral("The engine reported a sync error without a text"));
        }
    });
}

} // namespace VXS::Test

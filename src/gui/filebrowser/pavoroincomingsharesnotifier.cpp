#include "pavoroincomingsharesnotifier.h"

#include <algorithm>

namespace VXS {

namespace {
    bool isHiddenCharacter(QChar c)
    {
        // Direction marks and embeddings would reorder the badge's letters.
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    }
}

QString IncomingShareItem::initialsOf(const QString &sharer)
{
    QString visible;
    for (const QChar c : sharer) {
        if (!isHiddenCharacter(c)) {
            visible.append(c);
        }
    }
    QString initials;
    const auto words = visible.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto &word : words) {
        if (initials.size() == 2) {
            break;
        }
        initials.append(word.at(0).toUpper());
    }
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

PavoroIncomingSharesNotifier::PavoroIncomingSharesNotifier(QObject *parent)
    : QObject(parent)
{
}

int PavoroIncomingSharesNotifier::unreadCount() const
{
    return static_cast<int>(std::count_if(_items.cbegin(), _items.cend(), [](const IncomingShareItem &item) { return !item.read; }));
}

void PavoroIncomingSharesNotifier::setNotifications(const QList<IncomingShareItem> &items)
{
    _items = items;
    for (auto &item : _items) {
        item.read = _readIds.contains(item.id);
        item.sharerInitials = IncomingShareItem::initialsOf(item.sharer);
    }
    Q_EMIT unreadCountChanged(unreadCount());
    Q_EMIT notificationsChanged();
}

void PavoroIncomingSharesNotifier::markRead(const QString &id)
{
    const auto it = std::find_if(_items.begin(), _items.end(), [&id](const IncomingShareItem &item) { return item.id == id && !item.read; });
    if (it == _items.end()) {
        return;
    }
    it->read = true;
    _readIds.insert(id);
    Q_EMIT unreadCountChanged(unreadCount());
    Q_EMIT notificationsChanged();
}

void PavoroIncomingSharesNotifier::markAllRead()
{
    bool changed = false;
    for (auto &item : _items) {
        if (!item.read) {
            item.read = true;
            _readIds.insert(item.id);
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT unreadCountChanged(0);
        Q_EMIT notificationsChanged();
    }
}

} // namespace VXS

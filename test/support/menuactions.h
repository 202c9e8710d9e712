#pragma once

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace VXS::Test {

/** The texts of a menu's actions in order, a separator as "--". */
inline QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

/** The first action of the menu with exactly this text, or null. */
inline QAction *actionNamed(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace VXS::Test

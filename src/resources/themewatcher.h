#pragma once

#include "tessarynresourceslib.h"

#include <QtCore/QObject>

namespace VXS {
namespace Resources {

    /**
     * Reports every theme-change event of the application (light/dark switch,
     * new palette) without consuming it. It watches the application object, so
     * that object must exist before a watcher is made.
     */
    class TESSARYN_RESOURCES_EXPORT ThemeWatcher : public QObject
    {
        Q_OBJECT
    public:
        explicit ThemeWatcher(QObject *parent = nullptr);
        ~ThemeWatcher() override;

    Q_SIGNALS:
        void themeChanged();

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override;
    };

} // namespace Resources
} // namespace VXS

#pragma once

#include "advancedsettingsresult.h"
#include "wizardpagevalidator.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QWizardPage;

namespace VXS {

/**
 * The advanced-settings page of the new-account wizard: how the account's
 * files are synchronised and where its local folder lies. It suggests both,
 * checks a folder the user picks, and refuses to finish after a typed folder
 * was refused until an accepted one is typed or Browse is used.
 */
class TESSARYN_GUI_EXPORT AdvancedSettingsPageController : public QObject, public WizardPageValidator
{
    Q_OBJECT

public:
    explicit AdvancedSettingsPageController(QWizardPage *page, QObject *parent = nullptr);

    bool validate() override;

    /** The suggested sync type and root, before the user chose anything. */
    AdvancedSettingsResult defaults() const;
    /** A new suggestion once the user is known; a field the user changed keeps its text. */
    void updateDefaultSyncRoot(const QString &name, const QUrl &serverUrl);

Q_SIGNALS:
    void success(const VXS::AdvancedSettingsResult &result);

private Q_SLOTS:
    void onSyncTypeClicked(int id);
    void onEditingFinished();
    void onBrowseClicked();

private:
    void buildPage();
    void applyRadioButtonPalette();
    void applyVisibility();
    bool virtualFilesChosen() const;
    /** Says why on the page when the path's volume cannot hold virtual files. */
    bool supportsVirtualFiles(const QString &path);
    bool validateSyncRoot(const QString &path);
    void refuse(const QString &path, const QString &reason);
    void clearError();

    qint32 _defaultSyncType = 0;
    QString _defaultSyncRoot;
    const bool _virtualFilesAvailable;
    const bool _virtualFilesForced;
    bool _pathRejected = false;

    QPointer<QWizardPage> _page;
    QPointer<QButtonGroup> _syncTypeGroup;
    QPointer<QLineEdit> _locationField;
    QPointer<QPushButton> _browseButton;
    QPointer<QLabel> _errorLabel;
    QPointer<QLabel> _virtualFilesNote;
};

} // namespace VXS

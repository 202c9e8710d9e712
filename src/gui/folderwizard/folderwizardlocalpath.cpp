/*
 * Lets the user type or pick the local folder and checks it while it changes. Entering the page
 * fills in the suggested path; each edit leads to isComplete(), which asks FolderMan for a reason
 * against the path and shows it in the warning label. The line edit is the only store of the
 * choice: it displays native separators, and chosenLocalPath() converts them back for all other
 * code.
 */
#include "folderwizardlocalpath.h"
#include "folderwizard_p.h"
#include "ui_folderwizardsourcepage.h"

#include "gui/folders/folderman.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

namespace VXS {

namespace {
    /** The home directory's first visible subdirectory, where the chooser opens; the home directory without one. */
    QString chooserStartDirectory()
    {
        const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        // Hidden entries are not listed without QDir::Hidden, so a home with .config, Documents
        // and Music opens in Documents.
        const QStringList folders = QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        return folders.isEmpty() ? home : home + QLatin1Char('/') + folders.first();
    }
}

FolderWizardLocalPath::FolderWizardLocalPath(FolderWizardPrivate *parent)
    : FolderWizardPage(parent)
    , _ui(new ::Ui::FolderWizardSourcePage)
{
    _ui->setupUi(this);
    // The asterisk marks the field as mandatory, which makes QWizardPage evaluate isComplete()
    // again whenever the text changes. Without it, typing would not update the warning or the
    // buttons.
    registerField(QStringLiteral("sourceFolder*"), _ui->localFolderLineEdit);
    connect(_ui->localFolderChooseBtn, &QPushButton::clicked, this, &FolderWizardLocalPath::slotChooseLocalFolder);
}

FolderWizardLocalPath::~FolderWizardLocalPath()
{
    delete _ui;
}

void FolderWizardLocalPath::initializePage()
{
    // Hidden before the text is set, because setting it can run isComplete(), which may show the
    // label again for the new path.
    _ui->warnLabel->hide();
    _ui->localFolderLineEdit->setText(QDir::toNativeSeparators(folderWizardPrivate()->suggestedLocalPath()));
}

bool FolderWizardLocalPath::isComplete() const
{
    const auto *folderMan = FolderMan::instance();
    // An empty reason means the path is valid.
    const QString reason = folderMan ? folderMan->checkPathValidity(chosenLocalPath(), FolderMan::NewFolderType::SpaceFolder, folderWizardPrivate()->accountUuid())
                                     : tr("No valid folder selected.");
    if (reason.isEmpty()) {
        _ui->warnLabel->hide();
        _ui->warnLabel->clear();
        return true;
    }
    // The reason quotes the path, which may hold markup characters.
    _ui->warnLabel->setText(tr("<b>Warning:</b> %1").arg(reason.toHtmlEscaped()));
    _ui->warnLabel->show();
    return false;
}

QString FolderWizardLocalPath::chosenLocalPath() const
{
    return QDir::fromNativeSeparators(_ui->localFolderLineEdit->text());
}

void FolderWizardLocalPath::slotChooseLocalFolder()
{
    const QString directory = QFileDialog::getExistingDirectory(this, tr("Select the local folder"), chooserStartDirectory(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string and leaves the path as it was.
    if (!directory.isEmpty()) {
        _ui->localFolderLineEdit->setText(QDir::toNativeSeparators(directory));
    }
    Q_EMIT completeChanged();
}

} // namespace VXS

#pragma once

#include "tessarynsynclib.h"

#include "resources/resources.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtQml/qqmlregistration.h>

#include <tuple>

class QJSEngine;
class QQmlEngine;

namespace VXS {

class SyncResult;

/** The three colours of a branded button, for QML; invalid colours mean "use the style's". */
class TESSARYN_SYNC_EXPORT QmlButtonColor
{
    Q_GADGET
    QML_VALUE_TYPE(buttonColor)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor textColor MEMBER textColor CONSTANT)
    Q_PROPERTY(QColor textColorDisabled MEMBER textColorDisabled CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)

public:
    QColor color;
    QColor textColor;
    QColor textColorDisabled;

    bool valid() const { return color.isValid() && textColor.isValid() && textColorDisabled.isValid(); }
};

/** One link button of the QML account bar. */
class TESSARYN_SYNC_EXPORT QmlUrlButton
{
    Q_GADGET
    QML_VALUE_TYPE(urlbuttondata)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QUrl url MEMBER url CONSTANT)

public:
    QString icon;
    QString name;
    QUrl url;
};

/**
 * The branding of the client: every name, icon, colour, address and feature
 * switch that differs between editions. Theme holds the defaults, subclasses
 * override; instance() is always the edition's theme.
 *
 * Created and used on the GUI thread; created on first use and never deleted.
 */
class TESSARYN_SYNC_EXPORT Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool multiAccount READ multiAccount CONSTANT)
    Q_PROPERTY(bool singleSyncFolder READ singleSyncFolder CONSTANT)
    Q_PROPERTY(QList<VXS::QmlUrlButton> urlButtons READ qmlUrlButtons CONSTANT)
    Q_PROPERTY(bool syncNewlyDiscoveredSpaces READ syncNewlyDiscoveredSpaces CONSTANT)
    Q_PROPERTY(QColor avatarColor READ avatarColor NOTIFY themeChanged)
    Q_PROPERTY(QColor avatarColorChecked READ avatarColorChecked NOTIFY themeChanged)
    // The QML views know the property by this spelling.
    Q_PROPERTY(QColor brandedBackgoundColor READ wizardHeaderBackgroundColor CONSTANT)
    Q_PROPERTY(QColor brandedForegroundColor READ wizardHeaderTitleColor CONSTANT)
    Q_PROPERTY(VXS::QmlButtonColor primaryButtonColor READ primaryButtonColor CONSTANT)
    Q_PROPERTY(VXS::QmlButtonColor secondaryButtonColor READ secondaryButtonColor CONSTANT)
    Q_PROPERTY(bool spacesAreCalledFolders READ spacesAreCalledFolders CONSTANT)

public:
    enum VersionFormat {
        Plain = 0,
        Url = 1,
        RichText = 2,
        OneLiner = 3,
    };
    Q_ENUM(VersionFormat)

    enum UserIDType {
        UserIDUserName = 0,
        UserIDEmail = 1,
        UserIDCustom = 2,
    };
    Q_ENUM(UserIDType)

    /** Icon name, display name and address of an account-bar link. */
    using UrlButton = std::tuple<QString, QString, QUrl>;

    /** The edition's theme, created on the first call. */
    static Theme *instance();
    /** The QML singleton factory; the engine never owns the theme. */
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ~Theme() override;

    // Branding values, in the order of their slots.
    virtual QString appNameGUI() const;
    /** The name settings, logs and identifiers derive from. */
    virtual QString appName() const;
    virtual QString orgDomainName() const;
    virtual QString configFileName() const;
    virtual QIcon applicationIcon() const;
    virtual QString applicationIconName() const;
    virtual QIcon aboutIcon() const;
    virtual bool singleSyncFolder() const;
    virtual bool multiAccount() const;
    virtual QString helpUrl() const;
    /** helpUrl's page on conflicts; empty without a help site. */
    virtual QString conflictHelpUrl() const;
    virtual QString overrideServerUrl() const;
    virtual QString overrideServerPath() const;
    virtual QString defaultServerFolder() const;
    virtual QColor wizardHeaderTitleColor() const;
    virtual QColor wizardHeaderBackgroundColor() const;
    virtual QmlButtonColor primaryButtonColor() const;
    virtual QmlButtonColor secondaryButtonColor() const;
    virtual QIcon wizardHeaderLogo() const;
    virtual QIcon wizardFooterLogo() const;
    virtual QColor avatarColor() const;
    virtual QColor avatarColorChecked() const;
    /** Rich text of the about box; empty for none. */
    virtual QString about() const;
    virtual bool aboutShowCopyright() const;
    virtual bool wizardSkipAdvancedPage() const;
    virtual QString webDavPath() const;
    virtual bool linkSharing() const;
    virtual bool userGroupSharing() const;
    virtual bool forceSystemNetworkProxy() const;
    virtual UserIDType userIDType() const;
    virtual QString customUserID() const;
    virtual QString userIDHint() const;
    virtual QString wizardUrlPostfix() const;
    virtual QString wizardUrlPlaceholder() const;
    virtual QString quotaBaseFolder() const;
    /** The OAuth 2.0 client this build signs in as; set by the build's branding settings. */
    virtual QString oauthClientId() const;
    virtual QString oauthClientSecret() const;
    /** Base address of the sign-in redirect on the loopback interface, without port. */
    virtual QString oauthLocalhost() const;
    virtual QPair<QString, QString> oauthOverrideAuthUrl() const;
    /** Ports the sign-in listener tries in order; 0 lets the system choose. */
    virtual QList<quint16> oauthPorts() const;
    virtual QString openIdConnectScopes() const;
    virtual QString openIdConnectPrompt() const;
    virtual bool oidcEnableDynamicRegistration() const;
    /** What the version option prints. */
    virtual QString versionSwitchOutput() const;
    virtual bool showVirtualFilesOption() const;
    virtual bool forceVirtualFilesOption() const;
    virtual bool connectionValidatorClearCookies() const;
    virtual bool enableSocketApiIconSupport() const;
    virtual bool warnOnMultipleDb() const;
    virtual bool allowDuplicatedFolderSyncPair() const;
    virtual bool wizardEnableWebfinger() const;
    virtual QList<UrlButton> urlButtons() const;
    virtual bool enableMoveToTrash() const;
    virtual bool moveToTrashDefaultValue() const;
    /** Whether the machine policy may override the branding's server and sign-in settings. */
    virtual bool allowSystemConfigOverrides() const;
    virtual bool syncNewlyDiscoveredSpaces() const;
    virtual bool spacesAreCalledFolders() const;

    /** Versions of the client, its libraries and the system, for about boxes, logs and bug reports. */
    QString aboutVersions(VersionFormat format) const;
    /** The source revision of this build in the given form. */
    QString gitSHA1(VersionFormat format) const;

    /** Base name of the state icon for a folder's sync result ("ok", "sync", ...). */
    QString syncStateIconName(const SyncResult &result) const;
    /** The tray icon for a sync result; sysTrayMenuVisible does not change it. */
    QIcon themeTrayIcon(const SyncResult &result, bool sysTrayMenuVisible, Resources::IconType iconType) const;

    /** Monochrome tray icons; emits systrayUseMonoIconsChanged on every call. */
    void setSystrayUseMonoIcons(bool mono);
    bool systrayUseMonoIcons() const;

    QString vendor() const;
    /** TESSARYN_OVERRIDE_SERVER_URL (read once per process) when set, else overrideServerUrl. */
    QString overrideServerUrlV2() const;
    QUrl updateCheckUrl() const;
    bool withCrashReporter() const;
    /** The Vorn edition's features, such as recall files; off in this edition. */
    virtual bool enableVornBranding() const;

Q_SIGNALS:
    void systrayUseMonoIconsChanged(bool mono);
    /** The operating system's colour theme changed. */
    void themeChanged();

protected:
    explicit Theme(QObject *parent = nullptr);

    QIcon themeUniversalIcon(const QString &name) const;

    static Theme *_instance;

private:
    QList<QmlUrlButton> qmlUrlButtons() const;

    bool _mono = false;
};

/** Registers the QML module org.Tessaryn.libsync 1.0: the Theme singleton, its value types, the account and its spaces. */
TESSARYN_SYNC_EXPORT void registerLibSyncQmlTypes();

} // namespace VXS

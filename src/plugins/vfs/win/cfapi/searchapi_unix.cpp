/*
 * Emulates the search indexer's crawl scope with a JSON array of rules in the layer's store, each
 * holding a URL, an include flag and follow flags. The manager and catalog objects have no state
 * of their own: their calls only check the arguments and leave the caller's object as it is, so
 * the rules are shared through the store and not through an object. Adding and removing rewrite
 * the array inside LayerStore::update, and the query reads it back. Every call but the query first
 * asks CfApiTestControl whether to fail.
 */
#include "searchapi.h"

#include "cfapitestcontrol.h"
#include "layerstore.h"

#include <QtCore/QJsonArray>

namespace VXS {

namespace {
    const QString storeName = QStringLiteral("crawlscope");
    const QString rulesKey = QStringLiteral("defaultRules");
    const QString urlKey = QStringLiteral("url");

    QString text(LPCWSTR value)
    {
        return value ? QString::fromWCharArray(value) : QString();
    }

    /** Removes the rules of url; true when there was one. */
    bool removeRules(QJsonArray &rules, const QString &url)
    {
        bool removed = false;
        // Runs from the end because removeAt moves later rules down: going upwards, with matches
        // at 1 and 2, removing 1 would put the second match at 1 and the loop would step past it.
        for (qsizetype i = rules.size() - 1; i >= 0; --i) {
            if (rules.at(i).toObject().value(urlKey).toString() == url) {
                rules.removeAt(i);
                removed = true;
            }
        }
        return removed;
    }
}

HRESULT ISearchCrawlScopeManager::AddDefaultScopeRule(LPCWSTR url, BOOL include, DWORD followFlags)
{
    const QString rule = text(url);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::AddDefaultScopeRule,
            QStringLiteral("url=%1, include=%2, follow=%3").arg(rule, QString::number(include), QString::number(followFlags)))) {
        return failure->code;
    }
    if (rule.isEmpty()) {
        return E_INVALIDARG;
    }
    // The old rule is dropped and the new one appended in the same update, so the URL ends up with
    // a single rule, now last in the array.
    const bool stored = LayerStore::update(storeName, [&](QJsonObject &store) {
        QJsonArray rules = store.value(rulesKey).toArray();
        removeRules(rules, rule);
        rules.append(QJsonObject{{urlKey, rule}, {QStringLiteral("include"), include != 0}, {QStringLiteral("followFlags"), static_cast<qint64>(followFlags)}});
        store.insert(rulesKey, rules);
    });
    return stored ? S_OK : E_FAIL;
}

HRESULT ISearchCrawlScopeManager::RemoveDefaultScopeRule(LPCWSTR url)
{
    const QString rule = text(url);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::RemoveDefaultScopeRule, QStringLiteral("url=%1").arg(rule))) {
        return failure->code;
    }
    // Set by the callback through its reference capture, and looked at only once the update has
    // succeeded: a failed store gives E_FAIL, not S_FALSE.
    bool removed = false;
    const bool stored = LayerStore::update(storeName, [&](QJsonObject &store) {
        QJsonArray rules = store.value(rulesKey).toArray();
        removed = removeRules(rules, rule);
        store.insert(rulesKey, rules);
    });
    if (!stored) {
        return E_FAIL;
    }
    return removed ? S_OK : S_FALSE;
}

HRESULT ISearchCrawlScopeManager::SaveAll()
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::SaveAll, {})) {
        return failure->code;
    }
    return S_OK;
}

HRESULT ISearchCrawlScopeManager::IncludedInCrawlScope(LPCWSTR url, BOOL *isIncluded)
{
    if (!isIncluded) {
        return E_INVALIDARG;
    }
    *isIncluded = 0;
    const QString wanted = text(url);
    const auto rules = LayerStore::read(storeName).value(rulesKey).toArray();
    // URLs are compared as exact text, so a rule for a parent folder does not count. A URL without
    // a rule leaves the result 0, still with S_OK.
    for (const auto &value : rules) {
        const auto rule = value.toObject();
        if (rule.value(urlKey).toString() == wanted) {
            *isIncluded = rule.value(QStringLiteral("include")).toBool() ? 1 : 0;
        }
    }
    return S_OK;
}

HRESULT ISearchCatalogManager::GetCrawlScopeManager(ISearchCrawlScopeManager *crawlScopeManager)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetCrawlScopeManager, {})) {
        return failure->code;
    }
    return crawlScopeManager ? S_OK : E_INVALIDARG;
}

HRESULT ISearchManager::GetCatalog(LPCWSTR catalog, ISearchCatalogManager *catalogManager)
{
    const QString name = text(catalog);
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::GetCatalog, QStringLiteral("catalog=%1").arg(name))) {
        return failure->code;
    }
    if (!catalogManager || name != QLatin1String("SystemIndex")) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CoCreateInstance(const GUID &classId, void *, DWORD classContext, ISearchManager *searchManager)
{
    if (const auto failure = CfApiTestControl::enter(CfApiTestControl::Call::CoCreateInstance, QStringLiteral("context=%1").arg(classContext))) {
        return failure->code;
    }
    if (!searchManager) {
        return E_INVALIDARG;
    }
    return classId == CLSID_CSearchManager ? S_OK : REGDB_E_CLASSNOTREG;
}

} // namespace VXS

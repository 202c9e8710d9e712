#pragma once

#include "cfapiexport.h"
#include "winerror.h"
#include "wintypes.h"

// The search indexer's crawl scope: default rules by URL, kept in the layer's
// per-user store ("crawlscope.json"). The three interfaces are reached as on
// Windows: manager, catalog "SystemIndex", crawl-scope manager.
namespace VXS {

constexpr DWORD FF_INDEXCOMPLEXURLS = 1;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

/** {7D096C5F-AC08-4F1F-BEB7-5C22C517CE39} */
constexpr GUID CLSID_CSearchManager = {0x7D096C5F, 0xAC08, 0x4F1F, {0xBE, 0xB7, 0x5C, 0x22, 0xC5, 0x17, 0xCE, 0x39}};

class TESSARYN_CFAPI_EXPORT ISearchCrawlScopeManager
{
public:
    /** Adds the rule, or replaces the default rule of the same URL. */
    HRESULT AddDefaultScopeRule(LPCWSTR url, BOOL include, DWORD followFlags);
    /** S_FALSE when there was no such rule. */
    HRESULT RemoveDefaultScopeRule(LPCWSTR url);
    /** Rules are stored as they change; this only confirms them. */
    HRESULT SaveAll();
    /** Whether a default rule includes exactly this URL. */
    HRESULT IncludedInCrawlScope(LPCWSTR url, BOOL *isIncluded);
};

class TESSARYN_CFAPI_EXPORT ISearchCatalogManager
{
public:
    HRESULT GetCrawlScopeManager(ISearchCrawlScopeManager *crawlScopeManager);
};

class TESSARYN_CFAPI_EXPORT ISearchManager
{
public:
    /** Only the catalog "SystemIndex" exists (E_INVALIDARG for others). */
    HRESULT GetCatalog(LPCWSTR catalog, ISearchCatalogManager *catalogManager);
};

/** Creates the search manager (class CLSID_CSearchManager); REGDB_E_CLASSNOTREG for other classes. */
TESSARYN_CFAPI_EXPORT HRESULT CoCreateInstance(const GUID &classId, void *outer, DWORD classContext, ISearchManager *searchManager);

} // namespace VXS

/*
 * Carries the settings of one sync root as plain values, with enumerations for its policies. Each
 * property is a pair of overloads: without an argument it reads, with one it stores the value
 * unchecked. The sync-root manager validates the id and path on registration and converts the
 * whole object to JSON and back. Enumerations are stored as numbers, so changing an enumerator's
 * value changes the meaning of registrations already stored.
 */
#pragma once

#include "cfapiexport.h"
#include "datawriter.h"
#include "hresulterror.h"
#include "storagefolder.h"

namespace VXS {

// Exactly one of these applies at a time; the modifier below adds options to it as bits.
enum class StorageProviderHydrationPolicy {
    Partial = 0,
    Progressive = 1,
    Full = 2,
    AlwaysFull = 3,
};

// Bit flags: ValidationRequired | StreamingAllowed is 1 | 2 = 3, which has no enumerator of its
// own but is a valid value.
enum class StorageProviderHydrationPolicyModifier : quint32 {
    None = 0,
    ValidationRequired = 1,
    StreamingAllowed = 2,
    AutoDehydrationAllowed = 4,
    AllowFullRestartHydration = 8,
};

// A scoped enumeration has no built-in bitwise operators, so the operands pass through the
// underlying quint32.
constexpr StorageProviderHydrationPolicyModifier operator|(StorageProviderHydrationPolicyModifier a, StorageProviderHydrationPolicyModifier b)
{
    return static_cast<StorageProviderHydrationPolicyModifier>(static_cast<quint32>(a) | static_cast<quint32>(b));
}

// No enumerator has the value 0, so a zero-initialized variable of this type would name no policy.
enum class StorageProviderPopulationPolicy {
    Full = 1,
    AlwaysFull = 2,
};

// Bit flags again, though the operator above does not accept this type. The highest bit needs the
// unsigned underlying type and does not fit a 32-bit int, which is why the manager stores this
// policy as a 64-bit number.
enum class StorageProviderInSyncPolicy : quint32 {
    Default = 0,
    FileCreationTime = 0x1,
    FileReadOnlyAttribute = 0x2,
    FileHiddenAttribute = 0x4,
    FileSystemAttribute = 0x8,
    DirectoryCreationTime = 0x10,
    DirectoryReadOnlyAttribute = 0x20,
    DirectoryHiddenAttribute = 0x40,
    DirectorySystemAttribute = 0x80,
    FileLastWriteTime = 0x100,
    DirectoryLastWriteTime = 0x200,
    PreserveInsyncForSyncEngine = 0x80000000,
};

enum class StorageProviderHardlinkPolicy {
    None = 0,
    Allowed = 1,
};

enum class StorageProviderProtectionMode {
    Unknown = 0,
    Personal = 1,
};

/** The description of a sync root: what Register stores and GetSyncRootInformationForFolder reads. */
class TESSARYN_CFAPI_EXPORT StorageProviderSyncRootInfo
{
public:
    // The getters return by value, so assigning to a result leaves the description as it was; a
    // change has to go through the setter.
    hstring Id() const { return _id; }
    void Id(const hstring &value) { _id = value; }
    StorageFolder Path() const { return _path; }
    void Path(const StorageFolder &value) { _path = value; }
    hstring DisplayNameResource() const { return _displayNameResource; }
    void DisplayNameResource(const hstring &value) { _displayNameResource = value; }
    hstring IconResource() const { return _iconResource; }
    void IconResource(const hstring &value) { _iconResource = value; }
    hstring Version() const { return _version; }
    void Version(const hstring &value) { _version = value; }
    IBuffer Context() const { return _context; }
    void Context(const IBuffer &value) { _context = value; }
    StorageProviderHydrationPolicy HydrationPolicy() const { return _hydrationPolicy; }
    void HydrationPolicy(StorageProviderHydrationPolicy value) { _hydrationPolicy = value; }
    StorageProviderHydrationPolicyModifier HydrationPolicyModifier() const { return _hydrationPolicyModifier; }
    void HydrationPolicyModifier(StorageProviderHydrationPolicyModifier value) { _hydrationPolicyModifier = value; }
    StorageProviderPopulationPolicy PopulationPolicy() const { return _populationPolicy; }
    void PopulationPolicy(StorageProviderPopulationPolicy value) { _populationPolicy = value; }
    StorageProviderInSyncPolicy InSyncPolicy() const { return _inSyncPolicy; }
    void InSyncPolicy(StorageProviderInSyncPolicy value) { _inSyncPolicy = value; }
    StorageProviderHardlinkPolicy HardlinkPolicy() const { return _hardlinkPolicy; }
    void HardlinkPolicy(StorageProviderHardlinkPolicy value) { _hardlinkPolicy = value; }
    StorageProviderProtectionMode ProtectionMode() const { return _protectionMode; }
    void ProtectionMode(StorageProviderProtectionMode value) { _protectionMode = value; }
    bool AllowPinning() const { return _allowPinning; }
    void AllowPinning(bool value) { _allowPinning = value; }
    bool ShowSiblingsAsGroup() const { return _showSiblingsAsGroup; }
    void ShowSiblingsAsGroup(bool value) { _showSiblingsAsGroup = value; }

private:
    hstring _id;
    StorageFolder _path;
    hstring _displayNameResource;
    hstring _iconResource;
    hstring _version;
    // Bytes the manager does not interpret; it stores them as Base64 because JSON has no binary
    // type.
    IBuffer _context;
    // The initializers give a new object defined policies, but its id and path start out empty,
    // and Register refuses it until both are set.
    StorageProviderHydrationPolicy _hydrationPolicy = StorageProviderHydrationPolicy::Partial;
    StorageProviderHydrationPolicyModifier _hydrationPolicyModifier = StorageProviderHydrationPolicyModifier::None;
    StorageProviderPopulationPolicy _populationPolicy = StorageProviderPopulationPolicy::Full;
    StorageProviderInSyncPolicy _inSyncPolicy = StorageProviderInSyncPolicy::Default;
    StorageProviderHardlinkPolicy _hardlinkPolicy = StorageProviderHardlinkPolicy::None;
    StorageProviderProtectionMode _protectionMode = StorageProviderProtectionMode::Unknown;
    bool _allowPinning = false;
    bool _showSiblingsAsGroup = false;
};

} // namespace VXS

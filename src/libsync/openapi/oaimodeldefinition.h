/*
 * Turns a model's member list into working code by expanding the same list once per purpose:
 * record fields, reading, writing, the isSet test and the accessors. JSON text passes through
 * fromJson to fromJsonObject, which creates the record if needed and hands each key's value to
 * oaiReadMember; text that does not parse to an object reads as an empty one. The way back runs
 * through oaiWriteMember, which lets oaiCarriesData decide whether a key appears. Reads and
 * setters change the record in place, so they show in each copy that shares it; copies taken
 * before the record exists stay separate.
 */
#pragma once

// What every model's source file expands: its private record and the
// definitions of the members that OAI_MODEL declares. Included by model
// sources only.

#include "oaimodel.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLatin1String>

#include <type_traits>

namespace OpenAPI {

/** One member in a private record: its value, then whether it carries data and whether its last read converted. */
template <typename T>
struct OAIField
{
    // Value-initialised, so a number starts at 0 and a bool at false, matching the Type{} that a
    // getter returns when there is no record.
    T value{};
    // A setter raises this flag and leaves isValid alone, so a member filled in by code on a new
    // model is set but not valid.
    bool isSet = false;
    bool isValid = false;
};

// Lists are told apart because they count by their content, not by the isSet flag.
template <typename T>
constexpr bool oaiIsList = false;
template <typename T>
constexpr bool oaiIsList<QList<T>> = true;

// A model held by value; a plain OAIObject member is a raw JSON object and
// counts by its own flag, as a text or number does.
template <typename T>
constexpr bool oaiIsNestedModel = std::is_base_of_v<OAIObject, T> && !std::is_same_v<T, OAIObject>;

// Runs for each listed member on every read, also when the key is missing: the value is then
// undefined, and isSet ends up false even if a flag was raised before.
template <typename T>
void oaiReadMember(OAIField<T> &field, const QJsonValue &json)
{
    // Converts into the stored value itself, so a list member keeps its earlier elements and gains
    // the new ones.
    field.isValid = fromJsonValue(field.value, json);
    // Null and undefined are tested separately, so that a conversion which accepts them still does
    // not make the member count as set.
    field.isSet = field.isValid && !json.isNull() && !json.isUndefined();
}

// Decides both whether a member is written and whether it makes the whole model count as set. It
// can differ from the member's own isSet flag: after setRoles() with an empty list, isRolesSet()
// is true, yet "roles" is not written.
template <typename T>
bool oaiCarriesData(const OAIField<T> &field)
{
    if constexpr (oaiIsList<T>) {
        // A list with an element that failed to convert has isSet false but is still written, that
        // element included.
        return !field.value.isEmpty();
    } else if constexpr (oaiIsNestedModel<T>) {
        // Asks the nested model's own members, and so on down through deeper models. Assigning an
        // untouched model raises field.isSet but still writes nothing.
        return field.value.isSet();
    } else {
        // The flag is needed because the value alone cannot tell: setHeight(0) on an image is
        // written, while a height that was never set also holds 0 and is not.
        return field.isSet;
    }
}

// Leaves the key out instead of writing null when the member carries no data.
template <typename T>
void oaiWriteMember(QJsonObject &json, QLatin1String key, const OAIField<T> &field)
{
    if (oaiCarriesData(field)) {
        json.insert(key, toJsonValue(field.value));
    }
}

} // namespace OpenAPI

// The accessors name their model through a file-local alias. A unity build
// compiles several model sources as one unit, so there the alias takes the
// unique name the build gives each source (VX_UNITY_ID, see vx_unity_build).
#define OAI_PASTE(a, b) a##b
// The extra level is needed because ## joins its operands unexpanded: OAI_PASTE used directly
// would join the letters VX_UNITY_ID, not the id they stand for.
#define OAI_EXPAND_PASTE(a, b) OAI_PASTE(a, b)
#ifdef VX_UNITY_ID
// The id is looked up wherever the alias is used, not here, so a single inclusion of this header
// serves sources with different ids. With an id of a1 the alias becomes OAIDefinedModel_a1.
#define OAIDefinedModel OAI_EXPAND_PASTE(OAIDefinedModel_, VX_UNITY_ID)
#endif

// The stem becomes the field's name in the record, which is why the other macros, and the last
// argument of OAI_DEFINE_MODEL, can reach it as _d->Stem.
#define OAI_RECORD_FIELD(Type, Stem, Key, ...) OAIField<Type> Stem;
// Relies on the names json and _d at the place of expansion, and on a record that already exists;
// fromJsonObject calls ensurePrivate() first for that reason.
#define OAI_READ_MEMBER(Type, Stem, Key, ...) oaiReadMember(_d->Stem, json.value(QLatin1String(Key)));
#define OAI_WRITE_MEMBER(Type, Stem, Key, ...) oaiWriteMember(json, QLatin1String(Key), _d->Stem);
// Starts with the operator so that entries chain after a leading false: for an image, isSet()
// tests false || Height || Width, and the first member with data ends the test.
#define OAI_OR_CARRIES_DATA(Type, Stem, Key, ...) || oaiCarriesData(_d->Stem)

// List entries do not carry the class name, hence the alias. The getter and both tests work
// without a record and never create one; only the setter does. The getter returns the value
// whatever the flags say, so a caller that must tell a default from real data has to ask the
// flags.
#define OAI_DEFINE_ACCESSORS(Type, Stem, Key, ...)                                \
    Type OAIDefinedModel::OAI_GETTER_NAME(Stem, __VA_ARGS__)() const             \
    {                                                                             \
        return _d ? _d->Stem.value : Type{};                                      \
    }                                                                             \
    void OAIDefinedModel::set##Stem(const Type &value)                           \
    {                                                                             \
        ensurePrivate();                                                          \
        _d->Stem.value = value;                                                   \
        _d->Stem.isSet = true;                                                    \
    }                                                                             \
    bool OAIDefinedModel::is##Stem##Set() const                                  \
    {                                                                             \
        return _d && _d->Stem.isSet;                                              \
    }                                                                             \
    bool OAIDefinedModel::is##Stem##Valid() const                                \
    {                                                                             \
        return _d && _d->Stem.isValid;                                            \
    }

// Defines the model's record and members, inside namespace OpenAPI, in the
// one source file of the model. The optional last argument names the member
// that isValid requires.
#define OAI_DEFINE_MODEL(Class, MEMBERS, ...)                                                   \
    struct Class##Private                                                                       \
    {                                                                                           \
        MEMBERS(OAI_RECORD_FIELD)                                                               \
    };                                                                                          \
    namespace {                                                                                 \
        using OAIDefinedModel = Class;                                                          \
    }                                                                                           \
    Class::Class() = default;                                                                   \
    Class::Class(const QString &json)                                                           \
    {                                                                                           \
        Class::fromJson(json);                                                                  \
    }                                                                                           \
    Class::Class(const Class &other) = default;                                                 \
    Class &Class::operator=(const Class &other) = default;                                      \
    Class::~Class() = default;                                                                  \
    void Class::ensurePrivate()                                                                 \
    {                                                                                           \
        if (!_d) {                                                                              \
            _d = QSharedPointer<Class##Private>::create();                                      \
        }                                                                                       \
    }                                                                                           \
    QJsonObject Class::asJsonObject() const                                                     \
    {                                                                                           \
        QJsonObject json;                                                                       \
        if (_d) {                                                                               \
            MEMBERS(OAI_WRITE_MEMBER)                                                           \
        }                                                                                       \
        return json;                                                                            \
    }                                                                                           \
    QString Class::asJson() const                                                               \
    {                                                                                           \
        return QString::fromUtf8(QJsonDocument(asJsonObject()).toJson(QJsonDocument::Indented)); \
    }                                                                                           \
    void Class::fromJson(QString jsonString)                                                    \
    {                                                                                           \
        fromJsonObject(QJsonDocument::fromJson(jsonString.toUtf8()).object());                  \
    }                                                                                           \
    void Class::fromJsonObject(QJsonObject json)                                                \
    {                                                                                           \
        ensurePrivate();                                                                        \
        MEMBERS(OAI_READ_MEMBER)                                                                \
    }                                                                                           \
    bool Class::isSet() const                                                                   \
    {                                                                                           \
        return _d && (false MEMBERS(OAI_OR_CARRIES_DATA));                                      \
    }                                                                                           \
    bool Class::isValid() const                                                                 \
    {                                                                                           \
        return _d && (true __VA_OPT__(&&_d->__VA_ARGS__.isValid));                              \
    }                                                                                           \
    MEMBERS(OAI_DEFINE_ACCESSORS)

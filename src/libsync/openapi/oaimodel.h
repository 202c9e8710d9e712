#pragma once

#include "oaihelpers.h"

#include <QtCore/QSharedPointer>

// The shape every Graph API model shares. A model class lists its members in
// the order of their JSON keys, one entry each:
//     X(Type, Stem, "key")               accessors getStem, setStem, isStemSet, isStemValid
//     X(Type, Stem, "key", getterName)   the same with a getter of another name
// and puts OAI_MODEL(Class, MEMBERS) in its class body. Copies of a model share
// one private record, created on first read or setter.

#define OAI_FIRST_ARGUMENT(first, ...) first
#define OAI_GETTER_NAME(Stem, ...) OAI_FIRST_ARGUMENT(__VA_ARGS__ __VA_OPT__(, ) get##Stem)

#define OAI_DECLARE_ACCESSORS(Type, Stem, Key, ...)   \
    Type OAI_GETTER_NAME(Stem, __VA_ARGS__)() const; \
    void set##Stem(const Type &value);               \
    bool is##Stem##Set() const;                      \
    bool is##Stem##Valid() const;

#define OAI_MODEL(Class, MEMBERS)                           \
public:                                                     \
    Class();                                                \
    explicit Class(const QString &json);                    \
    Class(const Class &other);                              \
    Class &operator=(const Class &other);                   \
    ~Class() override;                                      \
    QJsonObject asJsonObject() const override;              \
    QString asJson() const override;                        \
    void fromJson(QString jsonString) override;             \
    void fromJsonObject(QJsonObject json) override;         \
    bool isSet() const override;                            \
    bool isValid() const override;                          \
    MEMBERS(OAI_DECLARE_ACCESSORS)                          \
                                                            \
private:                                                    \
    void ensurePrivate();                                   \
    QSharedPointer<Class##Private> _d;

// The Graph API models read from and written to JSON: one table of documents
// per family of models, the states without and with a record, and copies that
// share one record.

#include "libsync/openapi/oaicollection_of_drives.h"

#include "support/testmain.h"

#include <QtCore/QJsonDocument>

#include <functional>
#include <memory>

using namespace OpenAPI;

namespace {
// Test documents are written with single quotes, which JSON itself never uses.
QJsonObject object(QByteArray text)
{
    // The text arrives by value, so replacing quotes edits a private copy. The replacement is
    // blind: an apostrophe inside a value would turn into a string delimiter, so rows must not
    // contain one. A literal double quote has to be written as a JSON escape, backslash and quote,
    // which passes through untouched. Bad text or a top-level array ends the whole run through
    // qFatal, since the mistake then lies in the test and not in a model.
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(text.replace('\'', '"'), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qFatal("bad test JSON: %s", text.constData());
    }
    return doc.object();
}

using MakeModel = std::function<std::shared_ptr<OAIObject>()>;
using Check = std::function<void(const OAIObject &)>;
} // namespace

// Qt Test stores column values by metatype, so both function types need a declaration before
// addColumn and QFETCH use them. The macro specialises a Qt template and has to stand at global
// scope, which is why the unnamed namespace is closed here and opened again below.
Q_DECLARE_METATYPE(MakeModel)
Q_DECLARE_METATYPE(Check)

namespace {

// One row: a document read into a new model of the class, the object the model
// writes back (the same document when left out), its isSet and isValid, and what
// else its accessors must show.
struct Row
{
    // Rows name these fields with designated initialisers, which C++ accepts only in declaration
    // order: isSet, isValid, written. The defaults describe the plain case, a model that holds
    // data, is valid and writes back exactly what it read, so `{}` is enough for such a row.
    bool isSet = true;
    bool isValid = true;
    const char *written = nullptr;
};

// Callers spell out Model, so a lambda can convert to the std::function parameter; with a deduced
// Model that conversion would not compile. The typed check is wrapped into one that takes the base
// class, which lets rows of different models share one table.
template <typename Model>
void addRow(const char *name, const char *document, Row row, std::function<void(const Model &)> check = {})
{
    // A factory is stored instead of a model because readAndWriteRow needs three separate, fresh
    // instances for each row.
    const MakeModel make = [] { return std::make_shared<Model>(); };
    // The downcast holds because the factory in the same row builds exactly this Model. A row
    // without a check still gets a callable, so the reader can call it unconditionally.
    const Check checkModel = [check](const OAIObject &model) {
        if (check) {
            check(static_cast<const Model &>(model));
        }
    };
    // Values are matched to columns by position, so this order must stay the same as in
    // addColumns. Both documents are parsed here, while the table is being built.
    QTest::newRow(name) << make << object(document) << object(row.written ? row.written : document)
                        << row.isSet << row.isValid << checkModel;
}

// Each _data slot calls this before its first addRow, since a row can only be filled once its
// columns exist. The names are the ones QFETCH looks up in readAndWriteRow, and a changed name or
// type has to change there too.
void addColumns()
{
    QTest::addColumn<MakeModel>("make");
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<bool>("isValid");
    QTest::addColumn<Check>("check");
}

// The shared body of the table-driven slots. It reads the row's document into a model, compares
// what is written and the two state flags, runs the row's own check, then repeats the trip through
// the written object and through text.
void readAndWriteRow()
{
    QFETCH(MakeModel, make);
    QFETCH(QJsonObject, document);
    QFETCH(QJsonObject, written);
    QFETCH(bool, isSet);
    QFETCH(bool, isValid);
    QFETCH(Check, check);

    const auto model = make();
    model->fromJsonObject(document);
    // The comparison is between whole objects, so a key that should have been dropped fails the
    // row just as a missing one does. Key order plays no part.
    QCOMPARE(model->asJsonObject(), written);
    QCOMPARE(model->isSet(), isSet);
    QCOMPARE(model->isValid(), isValid);
    check(*model);
    // A failing QVERIFY or QCOMPARE inside the check returns from that lambda alone. Without this
    // test the function would carry on and pile further failures on top of the first.
    if (QTest::currentTestFailed()) {
        return;
    }
    // What a model writes reads back into the same object.
    const auto again = make();
    // Conversions must settle after one pass: a count of 2.5 is written as 0, and 0 reads back as
    // 0. The flags are not compared again, because they may differ: an empty roles list is flagged
    // as set on the first read but is absent from the written object.
    again->fromJsonObject(written);
    QCOMPARE(again->asJsonObject(), written);
    // The text forms carry the same object; the base object stays empty.
    const auto fromText = make();
    fromText->fromJson(model->asJson());
    QCOMPARE(fromText->asJsonObject(), written);
    // The qualified call bypasses virtual dispatch and asks the base class for its own content
    // instead of the model's.
    QCOMPARE(model->OAIObject::asJsonObject(), QJsonObject());
}

// An empty tag type: it carries the list of model types so that a function can deduce the pack
// from an argument. A model missing from AllModels is not covered by the checks of states without
// data.
template <typename... Models>
struct ModelList
{
};
using AllModels = ModelList<OAIIdentity, OAIIdentitySet, OAIItemReference, OAIFolder, OAIImage, OAIOpenGraphFile,
    OAIHashes, OAIQuota, OAIDeleted, OAISpecialFolder, OAIFileSystemInfo, OAIFolderView, OAIPermission, OAIRemoteItem,
    OAIShared, OAITrash, OAIDriveItem, OAIDrive, OAICollection_of_drives>;

// The two classes whose isValid needs a member beside the record.
template <typename Model>
constexpr bool hasRequiredMember = std::is_same_v<Model, OAIDrive> || std::is_same_v<Model, OAIIdentity>;

// Walks one model through three starting points: default constructed, read from an empty object,
// and built from text that is no JSON. The first has no record and is invalid; the other two have
// a record with nothing in it, which is valid unless the class has a required member.
template <typename Model>
void checkStatesWithoutData()
{
    // One slot covers the whole list, so each message carries the type name to tell which model
    // failed. The spelling of that name depends on the compiler.
    const char *name = typeid(Model).name();
    Model model;
    QVERIFY2(!model.isSet() && !model.isValid(), name);
    QVERIFY2(model.asJsonObject().isEmpty(), name);
    // This is Qt's indented form of an empty object, line breaks included, so a switch to compact
    // output would fail here.
    QVERIFY2(model.asJson() == u"{\n}\n"_qs, name);
    // Reading an empty object is what creates the record. isSet stays false because no member has
    // a value, while isValid can now become true.
    model.fromJsonObject({});
    QVERIFY2(!model.isSet(), name);
    QVERIFY2(model.isValid() == !hasRequiredMember<Model>, name);
    QVERIFY2(model.asJsonObject().isEmpty(), name);
    // Unparsable text ends in the same state as an empty object, so isValid does not tell a caller
    // whether the text could be parsed.
    Model fromBadText(u"{ not json"_qs);
    QVERIFY2(fromBadText.isValid() == !hasRequiredMember<Model>, name);
    QVERIFY2(!fromBadText.isSet(), name);
}

// Expands the pack with a comma fold, in list order. QVERIFY2 returns only from the instantiation
// it fails in, so the remaining models are still checked.
template <typename... Models>
void checkStatesWithoutData(ModelList<Models...>)
{
    (checkStatesWithoutData<Models>(), ...);
}
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with the suffix
// _data first, once, to fill its table. The slot itself then runs once per row, so a new table
// needs both halves with matching names.
class TestOpenApiModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statesWithoutData()
    {
        checkStatesWithoutData(AllModels());
        // Getters have to work on a model without a record: numbers come back as 0, lists empty,
        // dates invalid and nested models without a record of their own. Callers can therefore
        // chain getters without testing each level first.
        const OAIDriveItem item;
        QCOMPARE(item.getSize(), 0);
        QVERIFY(item.getChildren().isEmpty());
        QVERIFY(item.getRoot().asJsonObject().isEmpty());
        QVERIFY(!item.getRemoteItem().isValid());
        QVERIFY(!item.getCreatedDateTime().isValid());
        QVERIFY(!OAIOpenGraphFile().isProcessingMetadata());
        QVERIFY(!OAIRemoteItem().getShared().isValid());
    }

    void facetsAndIdentities_data()
    {
        addColumns();
        addRow<OAIIdentitySet>("user with name and id", "{'user':{'displayName':'Ann','id':'u1'}}", {},
            [](const OAIIdentitySet &set) {
                // The member flags on the set speak for the nested identity: valid and set for the
                // user that was sent, unset for the group that was not.
                QVERIFY(set.isUserValid() && set.isUserSet());
                QCOMPARE(set.getUser().getDisplayName(), u"Ann"_qs);
                QCOMPARE(set.getUser().getId(), u"u1"_qs);
                QVERIFY(!set.isGroupSet() && !set.getGroup().isValid());
            });
        // An identity without a display name is no valid user, yet still written back.
        addRow<OAIIdentitySet>("user with only an id", "{'user':{'id':'u1'},'group':{'displayName':'Staff'}}", {},
            [](const OAIIdentitySet &set) {
                // isUserSet is false here although the identity holds an id, so it does not mean
                // that there is nothing to read or write. The member flags follow whether the
                // nested model was read as valid; the output follows whether it holds any data.
                QVERIFY(!set.isUserValid() && !set.isUserSet());
                QCOMPARE(set.getUser().getId(), u"u1"_qs);
                QVERIFY(set.isGroupSet());
            });
        // A nested model accepts only an object, so the string is dropped, and the unknown key is
        // ignored. Nothing is left to write and isSet is false, yet the set remains valid because
        // no member of it is required.
        addRow<OAIIdentitySet>("group as a string, unknown key", "{'group':'Staff','colour':'red'}",
            {.isSet = false, .written = "{}"}, [](const OAIIdentitySet &set) {
                QVERIFY(!set.isGroupValid() && !set.isGroupSet());
                QVERIFY(!set.getGroup().isValid());
            });
        // The display name is the required member: without it the identity is invalid, while the
        // id alone is enough to make it set.
        addRow<OAIIdentity>("identity with only an id", "{'id':'u1'}", {.isValid = false},
            [](const OAIIdentity &identity) {
                QCOMPARE(identity.getDisplayName(), QString());
                QVERIFY(!identity.isDisplayNameValid());
            });
        // Text members take a number and keep it as text, so 42 comes back as the string 42.
        addRow<OAIIdentity>("display name as a number", "{'displayName':42}", {.written = "{'displayName':'42'}"});
        // Null counts as absent, not as empty text: the key is not written back and the required
        // member is missing.
        addRow<OAIIdentity>("display name null", "{'displayName':null,'id':7}", {.isValid = false, .written = "{'id':'7'}"});
        addRow<OAIItemReference>("reference with drive and path", "{'driveId':'d1','path':7}",
            {.written = "{'driveId':'d1','path':'7'}"}, [](const OAIItemReference &ref) {
                QCOMPARE(ref.getPath(), u"7"_qs);
                QVERIFY(!ref.isNameSet() && !ref.isShareIdValid());
            });
        addRow<OAIItemReference>("full reference",
            "{'driveId':'d','driveType':'project','id':'i','name':'n','path':'/p','shareId':'s'}", {});
        addRow<OAIFolder>("folder count", "{'childCount':3,'view':{'sortBy':'name'}}", {},
            [](const OAIFolder &folder) {
                QCOMPARE(folder.getChildCount(), 3);
                QCOMPARE(folder.getView().getSortBy(), u"name"_qs);
            });
        // The 32-bit rule: any scalar is accepted, only whole numbers keep their value.
        addRow<OAIFolder>("count as text, empty view", "{'childCount':'3','view':{}}",
            {.written = "{'childCount':0}"}, [](const OAIFolder &folder) {
                // Text is accepted for the count but not converted: '3' gives 0, flagged as valid
                // and set. That is why the key appears in the output with 0 instead of being left
                // out.
                QVERIFY(folder.isChildCountValid() && folder.isChildCountSet());
                // An empty object is a valid view, so the folder's flags are true, but the view
                // itself holds no data and its key is not written.
                QVERIFY(folder.isViewValid() && folder.isViewSet());
                QVERIFY(!folder.getView().isSet());
            });
        // A fraction is neither cut nor rounded: 2.5 becomes 0, not 2 or 3.
        addRow<OAIFolder>("count as fraction", "{'childCount':2.5}", {.written = "{'childCount':0}"});
        addRow<OAIImage>("height only", "{'height':1080}", {}, [](const OAIImage &image) {
            QVERIFY(image.isHeightSet() && !image.isWidthSet());
            QCOMPARE(image.getHeight(), 1080);
        });
        // The value false is written because the flag was sent; output depends on the member being
        // set, not on its value. The empty hashes object leaves no trace in the output.
        addRow<OAIOpenGraphFile>("file facet", "{'mimeType':'image/png','processingMetadata':false,'hashes':{}}",
            {.written = "{'mimeType':'image/png','processingMetadata':false}"}, [](const OAIOpenGraphFile &file) {
                QVERIFY(file.isProcessingMetadataValid() && file.isProcessingMetadataSet());
                QVERIFY(!file.isProcessingMetadata());
                QVERIFY(file.isHashesSet() && !file.getHashes().isSet());
            });
        // The text 'true' is not converted to a boolean, unlike text in the 64-bit counts further
        // down. The member stays unset and reads as false.
        addRow<OAIOpenGraphFile>("metadata flag as text", "{'processingMetadata':'true'}", {.isSet = false, .written = "{}"},
            [](const OAIOpenGraphFile &file) {
                QVERIFY(!file.isProcessingMetadataValid() && !file.isProcessingMetadataSet());
                QVERIFY(!file.isProcessingMetadata());
            });
        // Hashes are plain text with no check of their form. A number sent in place of text is
        // formatted with six significant digits, so 1234567 becomes 1.23457e+06 and the original
        // digits are lost.
        addRow<OAIOpenGraphFile>("hashes kept as sent", "{'hashes':{'sha1Hash':'not hex','crc32Hash':1234567,'quickXorHash':'q'}}",
            {.written = "{'hashes':{'sha1Hash':'not hex','crc32Hash':'1.23457e+06','quickXorHash':'q'}}"});
        addRow<OAIHashes>("all hashes null", "{'crc32Hash':null,'quickXorHash':null,'sha1Hash':null,'sha256Hash':null}",
            {.isSet = false, .written = "{}"}, [](const OAIHashes &hashes) {
                QVERIFY(!hashes.isSha1HashValid() && !hashes.isSha256HashSet());
            });
        // The 64-bit counts convert more than the 32-bit one: the text '1024' becomes 1024 and
        // true becomes 1. An array is refused and leaves the member unset.
        addRow<OAIQuota>("counts as numbers, text and boolean", "{'total':5000000000,'used':'1024','deleted':true,'remaining':[1]}",
            {.written = "{'total':5000000000,'used':1024,'deleted':1}"}, [](const OAIQuota &quota) {
                // Five thousand million lies above the 32-bit limit of 2147483647, so a narrowing
                // anywhere on the way would show here.
                QCOMPARE(quota.getTotal(), qint64(5000000000));
                QCOMPARE(quota.getUsed(), 1024);
                QVERIFY(quota.isUsedValid() && quota.isDeletedSet());
                QVERIFY(!quota.isRemainingValid() && !quota.isStateSet());
                QCOMPARE(quota.getState(), QString());
            });
        // A count of 0 must survive the trip, since zero is a real value and not a missing one.
        addRow<OAIQuota>("full quota", "{'deleted':0,'remaining':10,'state':'normal','total':20,'used':10}", {});
        addRow<OAIDeleted>("deleted state", "{'state':'trashed'}", {});
        addRow<OAISpecialFolder>("special folder", "{'name':'image'}", {});
        // Times are written with whole seconds and keep the offset they came with, so .678Z
        // becomes Z and +05:30 stays. Text that is no date is dropped without making the model
        // invalid.
        addRow<OAIFileSystemInfo>("times with zone and fraction",
            "{'createdDateTime':'2023-01-02T03:04:05.678Z','lastAccessedDateTime':'2023-01-02T03:04:05+05:30','lastModifiedDateTime':'soon'}",
            {.written = "{'createdDateTime':'2023-01-02T03:04:05Z','lastAccessedDateTime':'2023-01-02T03:04:05+05:30'}"},
            [](const OAIFileSystemInfo &info) {
                // The comparison is by instant: 03:04:05 at +05:30 is five and a half hours
                // earlier in UTC, 21:34:05 on the day before.
                QCOMPARE(info.getLastAccessedDateTime(), QDateTime(QDate(2023, 1, 1), QTime(21, 34, 5), Qt::UTC));
                QVERIFY(!info.isLastModifiedDateTimeValid() && !info.isLastModifiedDateTimeSet());
                QVERIFY(!info.getLastModifiedDateTime().isValid());
            });
        addRow<OAIFolderView>("folder view", "{'sortBy':'name','sortOrder':'asc','viewType':'thumbnails'}", {});
    }
    void facetsAndIdentities() { readAndWriteRow(); }

    void permissionSharingTrashAndRemoteItems_data()
    {
        addColumns();
        addRow<OAIPermission>("manager of one user",
            "{'roles':['manager'],'grantedToIdentities':[{'user':{'id':'u1','displayName':'Ann'}}]}", {},
            [](const OAIPermission &permission) {
                // The roles and the identity sets come back as typed lists, so each entry offers
                // its own getters.
                QCOMPARE(permission.getRoles(), QList<QString>{u"manager"_qs});
                const QList<OAIIdentitySet> sets = permission.getGrantedToIdentities();
                QCOMPARE(sets.size(), 1);
                QCOMPARE(sets.first().getUser().getDisplayName(), u"Ann"_qs);
                QVERIFY(!permission.isExpirationDateTimeSet());
            });
        // An empty list is valid and counts as set on the member, but gives the permission nothing
        // to write. The member's isRolesSet and the model's isSet therefore disagree on purpose.
        addRow<OAIPermission>("empty roles", "{'roles':[]}", {.isSet = false, .written = "{}"},
            [](const OAIPermission &permission) {
                QVERIFY(permission.isRolesValid() && permission.isRolesSet());
                QVERIFY(permission.getRoles().isEmpty());
            });
        // A single string is not taken as a list of one.
        addRow<OAIPermission>("roles as a string", "{'roles':'manager'}", {.isSet = false, .written = "{}"},
            [](const OAIPermission &permission) { QVERIFY(!permission.isRolesValid() && !permission.isRolesSet()); });
        // Entries are converted one by one as text members are, and null becomes empty text. The
        // null makes the list invalid, yet all four entries are kept and written, so code that
        // needs clean roles must look at isRolesValid and not at the size.
        addRow<OAIPermission>("roles of every kind", "{'roles':['viewer',5,true,null]}",
            {.written = "{'roles':['viewer','5','true','']}"},
            [](const OAIPermission &permission) { QVERIFY(!permission.isRolesValid() && !permission.isRolesSet()); });
        // An entry of the wrong kind keeps its place as a model without a record, which is written
        // as an empty object. The list is flagged invalid but still has one entry.
        addRow<OAIPermission>("identity set as a string", "{'grantedToIdentities':['Ann']}",
            {.written = "{'grantedToIdentities':[{}]}"}, [](const OAIPermission &permission) {
                QVERIFY(!permission.isGrantedToIdentitiesValid() && !permission.isGrantedToIdentitiesSet());
                QVERIFY(!permission.getGrantedToIdentities().first().isValid());
            });
        addRow<OAIPermission>("expiry that is no date", "{'expirationDateTime':'never'}", {.isSet = false, .written = "{}"},
            [](const OAIPermission &permission) {
                QVERIFY(!permission.isExpirationDateTimeValid() && !permission.isExpirationDateTimeSet());
                QVERIFY(!permission.getExpirationDateTime().isValid());
            });
        // The fraction is cut and not rounded: .999 stays at second 00 instead of moving on to 01.
        addRow<OAIPermission>("expiry in milliseconds", "{'expirationDateTime':'2030-01-01T00:00:00.999Z'}",
            {.written = "{'expirationDateTime':'2030-01-01T00:00:00Z'}"});
        addRow<OAIRemoteItem>("size as text", "{'size':'1024','name':'a.txt'}", {.written = "{'size':1024,'name':'a.txt'}"},
            [](const OAIRemoteItem &item) { QCOMPARE(item.getSize(), 1024); });
        // The sharing facet can be detected even when empty, through isSharedSet, although neither
        // isSet nor the output of the remote item shows it.
        addRow<OAIRemoteItem>("only an empty sharing facet", "{'shared':{}}", {.isSet = false, .written = "{}"},
            [](const OAIRemoteItem &item) {
                QVERIFY(item.isSharedValid() && item.isSharedSet());
                QVERIFY(item.getShared().isValid());
            });
        // Each value here is already in the form the models write, with whole seconds and numbers
        // as numbers, so the document must come back unchanged. A member that is read but not
        // written, or the reverse, fails this row.
        addRow<OAIRemoteItem>("every member",
            "{'createdBy':{'user':{'displayName':'Ann'}},'createdDateTime':'2023-01-01T00:00:00Z',"
            "'file':{'mimeType':'text/plain'},'fileSystemInfo':{'createdDateTime':'2022-01-01T00:00:00Z'},"
            "'folder':{'childCount':2},'id':'r1','image':{'width':5},'lastModifiedBy':{'group':{'displayName':'G'}},"
            "'lastModifiedDateTime':'2023-02-01T00:00:00Z','name':'n','eTag':'e','cTag':'c',"
            "'parentReference':{'driveId':'d'},'shared':{'scope':'users','owner':{'user':{'displayName':'Bo'}},"
            "'sharedBy':{'user':{'id':'x'}},'sharedDateTime':'2023-03-01T00:00:00Z'},'size':5000000000,"
            "'specialFolder':{'name':'readme'},'webDavUrl':'https://h/dav','webUrl':'https://h/web'}",
            {});
        addRow<OAIShared>("scope with unknown keys", "{'scope':'users','whatever':{'a':1}}", {.written = "{'scope':'users'}"});
        // Two changes meet in the time: the fraction .9 is cut, and an offset of +00:00 is written
        // as Z.
        addRow<OAITrash>("trashed by a user", "{'trashedBy':{'user':{'displayName':'Ann','id':'u1'}},'trashedDateTime':'2023-04-05T06:07:08.9+00:00'}",
            {.written = "{'trashedBy':{'user':{'displayName':'Ann','id':'u1'}},'trashedDateTime':'2023-04-05T06:07:08Z'}"},
            [](const OAITrash &trash) {
                QVERIFY(trash.isTrashedByValid() && trash.isTrashedBySet());
                QVERIFY(trash.isTrashedDateTimeValid() && trash.isTrashedDateTimeSet());
            });
        addRow<OAITrash>("empty trashed-by", "{'trashedBy':{}}", {.isSet = false, .written = "{}"},
            [](const OAITrash &trash) { QVERIFY(trash.isTrashedByValid() && trash.isTrashedBySet()); });
        addRow<OAITrash>("time that is no date", "{'trashedDateTime':'later'}", {.isSet = false, .written = "{}"},
            [](const OAITrash &trash) { QVERIFY(!trash.isTrashedDateTimeValid() && !trash.isTrashedDateTimeSet()); });
    }
    void permissionSharingTrashAndRemoteItems() { readAndWriteRow(); }

    void driveItems_data()
    {
        addColumns();
        addRow<OAIDriveItem>("id only", "{'id':'i1'}", {}, [](const OAIDriveItem &item) { QVERIFY(item.isIdSet()); });
        addRow<OAIDriveItem>("empty children", "{'children':[]}", {.isSet = false, .written = "{}"},
            [](const OAIDriveItem &item) {
                QVERIFY(item.isChildrenValid() && item.isChildrenSet());
                QVERIFY(item.getChildren().isEmpty());
            });
        // The number 3 becomes an empty item at index 1, so positions in the list still match the
        // document. One bad entry turns off both flags for the whole list, though the first child
        // remains readable.
        addRow<OAIDriveItem>("child and a number", "{'children':[{'name':'a'},3]}",
            {.written = "{'children':[{'name':'a'},{}]}"}, [](const OAIDriveItem &item) {
                QCOMPARE(item.getChildren().size(), 2);
                QVERIFY(!item.getChildren().at(1).isValid());
                QVERIFY(!item.isChildrenValid() && !item.isChildrenSet());
            });
        // Unlike the typed facets, root is held as a plain object, so even an empty one counts as
        // data: the item is set and the key is written.
        addRow<OAIDriveItem>("empty root", "{'root':{}}", {}, [](const OAIDriveItem &item) { QVERIFY(item.isRootSet()); });
        // The plain object keeps keys no model knows, and nested nulls with them, where a typed
        // model would drop both.
        addRow<OAIDriveItem>("root kept whole", "{'root':{'any':[1,{'deep':null}],'other':true}}", {},
            [](const OAIDriveItem &item) { QCOMPARE(item.getRoot().asJsonObject().value(u"other"_qs), QJsonValue(true)); });
        addRow<OAIDriveItem>("root as a string", "{'root':'yes'}", {.isSet = false, .written = "{}"},
            [](const OAIDriveItem &item) { QVERIFY(!item.isRootValid() && !item.isRootSet()); });
        addRow<OAIDriveItem>("trashed", "{'deleted':{'state':'trashed'}}", {},
            [](const OAIDriveItem &item) { QCOMPARE(item.getDeleted().getState(), u"trashed"_qs); });
        // The empty facet is visible through isDeletedSet alone; the item itself reports nothing
        // set and writes nothing, in contrast to the empty root above.
        addRow<OAIDriveItem>("empty deleted facet", "{'deleted':{}}", {.isSet = false, .written = "{}"},
            [](const OAIDriveItem &item) { QVERIFY(item.isDeletedValid() && item.isDeletedSet()); });
        addRow<OAIDriveItem>("deleted as a string", "{'deleted':'trashed'}", {.isSet = false, .written = "{}"},
            [](const OAIDriveItem &item) { QVERIFY(!item.isDeletedValid() && !item.isDeletedSet()); });
        // 8589934592 is two to the power of 33, which a 32-bit size would lose.
        addRow<OAIDriveItem>("size beyond 32 bits", "{'size':8589934592}", {},
            [](const OAIDriveItem &item) { QCOMPARE(item.getSize(), Q_INT64_C(8589934592)); });
        addRow<OAIDriveItem>("size null", "{'size':null,'id':'x'}", {.written = "{'id':'x'}"},
            [](const OAIDriveItem &item) { QVERIFY(!item.isSizeValid() && !item.isSizeSet()); });
        addRow<OAIDriveItem>("unknown key", "{'id':'i','@client.extra':{'a':1}}", {.written = "{'id':'i'}"});
        // The content is handed on exactly as received; neither reading nor the getter decodes it.
        addRow<OAIDriveItem>("content stays text", "{'content':'aGVsbG8='}", {},
            [](const OAIDriveItem &item) { QCOMPARE(item.getContent(), u"aGVsbG8="_qs); });
        // A broad item that must come back unchanged, with nested lists, a folder count of 0 and a
        // time at +01:00. The entity tag is escaped twice, once for C++ and once for JSON, so that
        // object() does not mistake its quotes for delimiters.
        addRow<OAIDriveItem>("permissions and remote item",
            "{'id':'f','name':'report.pdf','eTag':'\\\"e1\\\"','cTag':'c1','size':12,'webDavUrl':'https://h/dav/f',"
            "'webUrl':'https://h/f','description':'d','createdDateTime':'2023-01-01T00:00:00Z',"
            "'lastModifiedDateTime':'2023-01-02T00:00:00+01:00','createdBy':{'user':{'displayName':'Ann'}},"
            "'lastModifiedBy':{'application':{'displayName':'app'}},'parentReference':{'driveId':'d','path':'/'},"
            "'file':{'mimeType':'application/pdf','hashes':{'sha256Hash':'ab'}},'fileSystemInfo':{'lastModifiedDateTime':'2023-01-02T00:00:00Z'},"
            "'folder':{'childCount':0},'image':{'height':1,'width':2},'trash':{'trashedDateTime':'2023-01-03T00:00:00Z'},"
            "'specialFolder':{'name':'readme'},"
            "'permissions':[{'roles':['editor'],'grantedToIdentities':[{'group':{'displayName':'Staff','id':'g1'}}]},"
            "{'roles':['viewer'],'expirationDateTime':'2030-01-01T00:00:00Z'}],"
            "'remoteItem':{'id':'r','parentReference':{'driveId':'other'},'shared':{'scope':'users'}}}",
            {},
            [](const OAIDriveItem &item) {
                QVERIFY(item.isPermissionsValid() && item.isPermissionsSet());
                const QList<OAIPermission> permissions = item.getPermissions();
                QCOMPARE(permissions.size(), 2);
                // Three levels deep: permission, identity set, then the group. The set names a
                // group and no user, so code that shows who was granted access has to test both.
                const OAIIdentitySet granted = permissions.first().getGrantedToIdentities().first();
                QVERIFY(!granted.isUserSet());
                QCOMPARE(granted.getGroup().getId(), u"g1"_qs);
                QCOMPARE(permissions.at(1).getRoles(), QList<QString>{u"viewer"_qs});
                QCOMPARE(item.getRemoteItem().getParentReference().getDriveId(), u"other"_qs);
                QCOMPARE(item.getSpecialFolder().getName(), u"readme"_qs);
                // The quotes belong to the value and are not stripped.
                QCOMPARE(item.getETag(), u"\"e1\""_qs);
            });
    }
    void driveItems() { readAndWriteRow(); }

    void drivesAndDriveLists_data()
    {
        addColumns();
        addRow<OAIDrive>("name only", "{'name':'Personal'}", {}, [](const OAIDrive &drive) { QVERIFY(drive.isNameSet()); });
        // The id keeps the drive set and written, but a null name fails the required member and
        // makes the drive invalid.
        addRow<OAIDrive>("name null", "{'name':null,'id':'d'}", {.isValid = false, .written = "{'id':'d'}"},
            [](const OAIDrive &drive) { QVERIFY(!drive.isNameValid() && !drive.isNameSet()); });
        addRow<OAIDrive>("name as number", "{'name':5}", {.written = "{'name':'5'}"});
        addRow<OAIDrive>("name as boolean", "{'name':true}", {.written = "{'name':'true'}"});
        // Six significant digits again: 0.1234567 is rounded to 0.123457.
        addRow<OAIDrive>("name as fraction", "{'name':0.1234567}", {.written = "{'name':'0.123457'}"});
        // A quota of the wrong kind costs only the quota. The drive stays valid, and the getter
        // returns a quota without a record.
        addRow<OAIDrive>("quota as a number", "{'name':'n','quota':7}", {.written = "{'name':'n'}"},
            [](const OAIDrive &drive) {
                QVERIFY(!drive.isQuotaValid() && !drive.isQuotaSet());
                QVERIFY(!drive.getQuota().isValid());
            });
        addRow<OAIDrive>("created time that is no date", "{'name':'n','createdDateTime':'Monday'}", {.written = "{'name':'n'}"},
            [](const OAIDrive &drive) { QVERIFY(!drive.isCreatedDateTimeValid() && !drive.isCreatedDateTimeSet()); });
        // The bad entry still counts in the size, so a list that is not empty may hold items with
        // nothing in them.
        addRow<OAIDrive>("item list with a string", "{'name':'n','items':['x']}", {.written = "{'name':'n','items':[{}]}"},
            [](const OAIDrive &drive) { QVERIFY(!drive.isItemsValid() && drive.getItems().size() == 1); });
        // The root of a drive is a full drive item, with its own deleted state and permissions,
        // whereas the root inside an item is a plain object. The special items are told apart by
        // the name in their specialFolder facet, not by file name.
        addRow<OAIDrive>("space with root, specials and quota",
            "{'id':'s1','name':'Project','driveType':'project','driveAlias':'project/p','description':'About',"
            "'eTag':'e','webUrl':'https://h/s1','owner':{'user':{'displayName':'Ann','id':'u1'}},"
            "'quota':{'total':100,'used':40,'remaining':60,'deleted':0,'state':'normal'},"
            "'root':{'id':'r','webDavUrl':'https://h/dav/s1','deleted':{'state':'trashed'},"
            "'permissions':[{'roles':['manager'],'grantedToIdentities':[{'user':{'displayName':'Ann','id':'u1'}}]}]},"
            "'special':[{'name':'a.png','specialFolder':{'name':'image'}},{'name':'readme.md','specialFolder':{'name':'readme'}}]}",
            {}, [](const OAIDrive &drive) {
                QCOMPARE(drive.getRoot().getDeleted().getState(), u"trashed"_qs);
                QCOMPARE(drive.getRoot().getPermissions().first().getRoles(), QList<QString>{u"manager"_qs});
                const QList<OAIDriveItem> special = drive.getSpecial();
                QCOMPARE(special.size(), 2);
                QCOMPARE(special.at(0).getSpecialFolder().getName(), u"image"_qs);
                QCOMPARE(special.at(1).getName(), u"readme.md"_qs);
                QCOMPARE(drive.getQuota().getRemaining(), 60);
                QCOMPARE(drive.getOwner().getUser().getId(), u"u1"_qs);
            });
        // One invalid drive makes the whole value invalid, while the collection itself stays valid
        // because it has no required member. The drive is still readable and still written.
        addRow<OAICollection_of_drives>("drive without a name", "{'value':[{'id':'d'}]}", {},
            [](const OAICollection_of_drives &list) {
                QCOMPARE(list.getValue().size(), 1);
                QVERIFY(!list.getValue().first().isValid());
                QVERIFY(!list.isValueValid() && !list.isValueSet());
            });
        // isValueValid separates an empty listing from one whose value was unusable; isSet and the
        // written object are the same for both.
        addRow<OAICollection_of_drives>("empty listing", "{'value':[]}", {.isSet = false, .written = "{}"},
            [](const OAICollection_of_drives &list) { QVERIFY(list.isValueValid() && list.isValueSet()); });
        // The key contains an at sign and a dot that the accessor name leaves out. The link is
        // kept as plain text beside the list.
        addRow<OAICollection_of_drives>("next page", "{'value':[{'name':'a'},{'name':'b'}],'@odata.nextLink':'https://h/next'}", {},
            [](const OAICollection_of_drives &list) {
                QCOMPARE(list.getOdataNextLink(), u"https://h/next"_qs);
                QCOMPARE(list.getValue().at(1).getName(), u"b"_qs);
                QVERIFY(list.isValueValid());
            });
        // An object where a list belongs is not wrapped into a list of one.
        addRow<OAICollection_of_drives>("value as an object", "{'value':{'name':'a'}}", {.isSet = false, .written = "{}"});
    }
    void drivesAndDriveLists() { readAndWriteRow(); }

    void copiesShareOneRecord()
    {
        OAIDrive drive;
        OAIDrive copy = drive; // no record yet: reading into one leaves the other empty
        drive.fromJson(uR"({"name":"A"})"_qs);
        QVERIFY(!copy.isValid());

        // This time the source has a record, so the assignment shares it. From here on, reading
        // through either variable changes both: the name B read into copy shows up in drive.
        copy = drive;
        copy.fromJson(uR"({"name":"B","quota":{"total":9}})"_qs);
        QCOMPARE(drive.getName(), u"B"_qs);
        QCOMPARE(drive.getQuota().getTotal(), 9);

        // A nested model handed out by a getter shares the nested record.
        OAIQuota quota = drive.getQuota();
        // The quota is a local variable, yet the setter reaches the record that both drives see,
        // with no call to setQuota. Code that wants an independent quota cannot get one by
        // copying.
        quota.setState(u"exceeded"_qs);
        QCOMPARE(copy.getQuota().getState(), u"exceeded"_qs);

        // Reading again keeps the record: a missing key clears only the flags.
        drive.fromJsonObject(object("{'id':'x'}"));
        // The old name can still be read although its flag is off, so a getter alone does not show
        // whether the last document had the key. Name is left out of the output because its flag
        // is off; quota stays in because its own record still holds data.
        QCOMPARE(copy.getName(), u"B"_qs);
        QVERIFY(!copy.isNameSet() && !copy.isValid());
        QCOMPARE(copy.asJsonObject(), object("{'id':'x','quota':{'total':9,'state':'exceeded'}}"));
    }

    // Reading into a model that already has a record appends to its lists instead of replacing
    // them: one entry read twice gives two. Code that refreshes from a new reply needs a new
    // model, and so does every holder of a copy, as copies share the record.
    void readingTwiceDoublesLists()
    {
        const QJsonObject document = object("{'name':'n','special':[{'name':'s'}]}");
        OAIDrive drive;
        drive.fromJsonObject(document);
        drive.fromJsonObject(document);
        QCOMPARE(drive.getSpecial().size(), 2);

        // The same holds for a list of plain text and for a list of models, even when the entries
        // are empty.
        const QJsonObject permission = object("{'roles':['r'],'grantedToIdentities':[{}]}");
        OAIPermission twice;
        twice.fromJsonObject(permission);
        twice.fromJsonObject(permission);
        QCOMPARE(twice.getRoles().size(), 2);
        QCOMPARE(twice.getGrantedToIdentities().size(), 2);

        OAIDriveItem item;
        item.fromJsonObject(object("{'permissions':[{'roles':['r']}]}"));
        item.fromJsonObject(object("{'permissions':[{'roles':['r']}]}"));
        QCOMPARE(item.getPermissions().size(), 2);
    }

    // Setters turn on the set flag, while the valid flag comes from reading JSON. A drive built in
    // code is therefore written out in full but reports itself invalid, even with its required
    // name in place.
    void settersMarkSetButNotValid()
    {
        OAIDrive drive;
        drive.setName(u"Built"_qs);
        QVERIFY(drive.isNameSet());
        QVERIFY(!drive.isNameValid());
        QVERIFY(!drive.isValid());
        QVERIFY(drive.isSet());

        OAIDriveItem root;
        root.setRoot(OAIObject(uR"({"k":1})"_qs));
        // The 64-bit constant matters: shifting a plain 32-bit int by 40 is undefined. The result
        // is the 1099511627776 expected below.
        root.setSize(Q_INT64_C(1) << 40);
        root.setChildren({OAIDriveItem(uR"({"id":"c"})"_qs)});
        drive.setRoot(root);
        QCOMPARE(drive.asJsonObject(),
            object("{'name':'Built','root':{'root':{'k':1},'size':1099511627776,'children':[{'id':'c'}]}}"));
        // The child was read from good JSON and is valid by itself, but the list came in through a
        // setter, so the list flag stays off.
        QVERIFY(!root.isChildrenValid());

        OAIOpenGraphFile file;
        // No other member is touched, so the output must hold this one key and nothing from the
        // unset members.
        file.setProcessingMetadata(true);
        QVERIFY(file.isProcessingMetadata());
        QCOMPARE(file.asJsonObject(), object("{'processingMetadata':true}"));
    }
};

VX_TEST_MAIN(TestOpenApiModels)
#include "testopenapimodels.moc"

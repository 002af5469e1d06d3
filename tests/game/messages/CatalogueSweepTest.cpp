// Every message of the catalogue decoded from a body that fills each field,
// nests every record once present and once absent, and from the shortest body
// it can have: each must be read to its last byte and give an object with all
// its fields. Run under the sanitizers this also shows that every record is
// freed exactly once.
#include "game/messages/Messages.h"
#include "tests/game/messages/DecodeHelpers.h"

#include <json/reader.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <set>

namespace {

struct CatalogueEntry {
    int id;
    std::function<std::unique_ptr<CJsonSerialize>()> make;
    const RecordKind* kind;
};

const std::vector<CatalogueEntry>& catalogue()
{
    static const std::vector<CatalogueEntry> entries = {
#define GE_MESSAGE(id, Class, fields) {id, [] { return std::unique_ptr<CJsonSerialize>(new Class); }, &Class::kKind},
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
    };
    return entries;
}

// Writes a body for object's fields. full: every record present, every list
// with two elements (a list of records: one present, one absent); otherwise
// every record absent and every list empty.
void writeBody(const CJsonSerialize& object, const RecordKind& kind, bool full, FrameBuilder& out,
               std::set<const RecordKind*>& recordsSeen)
{
    const auto& fields = object.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const CJsonSerialize::Field& field = fields[i];
        switch (field.type) {
        case CJsonSerialize::kUInt8: out.u8(200); break;
        case CJsonSerialize::kInt16: out.i16(-2); break;
        case CJsonSerialize::kInt32: out.i32(-3); break;
        case CJsonSerialize::kInt64: out.i64(-4); break;
        case CJsonSerialize::kString: out.str("s"); break;
        case CJsonSerialize::kRecord:
            recordsSeen.insert(kind.nested[i]);
            out.u8(full ? 2 : 0);
            if (full)
                writeBody(*static_cast<const CJsonSerialize*>(field.address), *kind.nested[i], full, out, recordsSeen);
            break;
        case CJsonSerialize::kVector:
            out.i16(full ? 2 : 0);
            for (int e = 0; full && e < 2; ++e) {
                switch (field.elementKind) {
                case CJsonSerialize::kUInt8: out.u8(200); break;
                case CJsonSerialize::kInt16: out.i16(-2); break;
                case CJsonSerialize::kInt32: out.i32(-3); break;
                case CJsonSerialize::kInt64: out.i64(-4); break;
                case CJsonSerialize::kFloat32: out.i32(15000); break;
                case CJsonSerialize::kString: out.str("s"); break;
                case CJsonSerialize::kRecord: {
                    recordsSeen.insert(kind.nested[i]);
                    out.u8(e == 0 ? 1 : 0);
                    if (e == 0) {
                        std::unique_ptr<CJsonSerialize> element(kind.nested[i]->make());
                        writeBody(*element, *kind.nested[i], full, out, recordsSeen);
                    }
                    break;
                }
                default: FAIL() << "element kind " << field.elementKind;
                }
            }
            break;
        default: FAIL() << "type code " << field.type;
        }
    }
}

void checkSweep(bool full)
{
    std::set<const RecordKind*> recordsSeen;
    std::set<int> ids;
    for (const CatalogueEntry& entry : catalogue()) {
        SCOPED_TRACE(entry.id);
        ids.insert(entry.id);
        std::unique_ptr<CJsonSerialize> message = entry.make();
        FrameBuilder body;
        writeBody(*message, *entry.kind, full, body, recordsSeen);
        const std::string text = decodeOne(entry.id, body);
        if (message->fields().empty()) {
            EXPECT_EQ(text, "null\n");
            continue;
        }
        Json::Value json;
        ASSERT_TRUE(Json::Reader().parse(text, json)) << text;
        ASSERT_TRUE(json.isObject()) << text;
        std::set<std::string> names;
        for (const auto& field : message->fields())
            names.insert(field.name);
        const auto members = json.getMemberNames();
        EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), names);
        EXPECT_EQ(members.size(), message->fields().size()) << "a name registered twice";
    }
    EXPECT_EQ(ids.size(), 272u);
    EXPECT_EQ(*ids.begin(), 4996);
    EXPECT_EQ(*ids.rbegin(), 5279);
    if (full)
        EXPECT_EQ(recordsSeen.size(), 78u) << "every record class is carried by some message";
}

TEST(CatalogueSweep, EveryMessageWithEveryRecordPresent)
{
    checkSweep(true);
}

TEST(CatalogueSweep, EveryMessageFromItsShortestBody)
{
    checkSweep(false);
}

TEST(CatalogueSweep, AllMessagesInOneFrame)
{
    FrameBuilder frame;
    frame.frame(static_cast<int>(catalogue().size()));
    std::set<const RecordKind*> seen;
    for (const CatalogueEntry& entry : catalogue()) {
        FrameBuilder body;
        writeBody(*entry.make(), *entry.kind, true, body, seen);
        frame.packet(entry.id, body.bytes);
    }
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.rest.empty());
    ASSERT_EQ(decoded.entries.size(), catalogue().size());
    for (size_t i = 0; i < catalogue().size(); ++i)
        EXPECT_EQ(decoded.entries[i].count(catalogue()[i].id), 1u);
}

} // namespace

// Every message of the catalogue decoded from a body that fills each field,
// with every record present (and every second list element absent), and from
// the shortest body it can have: each must be read to its last byte and give an object with all
// its fields. Run under the sanitizers this also shows that every record is
// freed exactly once.
#include "game/messages/Messages.h"
#include "tests/game/messages/DecodeHelpers.h"
#include "tests/game/messages/SampleBody.h"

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

void checkSweep(bool full)
{
    std::set<const RecordKind*> recordsSeen;
    std::set<int> ids;
    for (const CatalogueEntry& entry : catalogue()) {
        SCOPED_TRACE(entry.id);
        ids.insert(entry.id);
        std::unique_ptr<CJsonSerialize> message = entry.make();
        FrameBuilder body;
        SampleShape shape;
        shape.present = full;
        shape.recordsSeen = &recordsSeen;
        writeSampleBody(*message, *entry.kind, shape, body);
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
    if (full) {
        EXPECT_EQ(recordsSeen.size(), 78u) << "every record class is carried by some message";
    }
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
    for (const CatalogueEntry& entry : catalogue()) {
        FrameBuilder body;
        writeSampleBody(*entry.make(), *entry.kind, SampleShape(), body);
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

// Every row a widget reader shares between the old roads and the editor's
// XML, read on each road with the same value: one entry per row, its value
// made from the row's own spec, so a new row is covered as soon as it is in
// its reader's table. What differs by road is listed below with its reason.
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "tests/engine/editor-support/studio/WidgetLayoutFixture.h"
#include "tests/engine/editor-support/studio/WidgetProperties.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>

using namespace ge;
using namespace ge::test;
using studio::FieldKind;
using studio::FieldSpec;

namespace {

// A row is on every road when it has a key on the old roads and a place in
// the XML that the option table road applies.
bool onEveryRoad(const FieldSpec& spec)
{
    return spec.key && spec.xml && spec.slot && !(spec.flags & studio::WrittenOnly);
}

// The texts an XML enumeration may name; a row's choice picks from them the
// text of each number it is given.
constexpr const char* ChoiceTexts[] = {
    "Vertical", "Horizontal", "Vertical_Horizontal", "HT_Left",       "HT_Center",    "HT_Right",
    "VT_Top",   "VT_Center",  "VT_Bottom",           "Left_To_Right", "Right_To_Left"};

constexpr float EntryWidth = 20;
constexpr float EntryHeight = 10;

// A size row whose XML is the entry's own "Size" element (a nine-sliced
// size): it takes the entry's size on every road, as the editor writes it.
// The roads disagree on which of the two keys wins when they differ.
bool followsEntrySize(const FieldSpec& spec)
{
    return spec.kind == FieldKind::Size && std::string(spec.xml) == "Size";
}

// One row's value written for each road.
struct RowText {
    std::string json;
    std::string xmlAttributes;
    std::string xmlChildren;
};

std::string number(double value)
{
    return str(value);
}

// The value a row takes: `changed` picks the one its own entry gets, the
// other is what every other entry of the kind gets.
RowText rowText(const FieldSpec& spec, bool changed)
{
    const std::string key = spec.key;
    const std::string xml = spec.xml;
    auto json = [&](const std::string& suffix, double value) { return "\"" + key + suffix + "\":" + number(value); };
    auto attribute = [&](const std::string& name, const std::string& value) { return name + "=\"" + value + "\" "; };
    auto scalar = [&](const std::string& jsonValue, const std::string& xmlValue) {
        RowText text{"\"" + key + "\":" + jsonValue, "", ""};
        if (spec.parts[0])
            text.xmlChildren = "<" + xml + " " + attribute(spec.parts[0], xmlValue) + "/>";
        else
            text.xmlAttributes = attribute(xml, xmlValue);
        return text;
    };
    auto file = [&](const char* path) {
        return RowText{"\"" + key + "\":{\"path\":\"" + std::string(path) + "\",\"plistFile\":\"\",\"resourceType\":0}",
                       "", "<" + xml + " Type=\"Normal\" Path=\"" + (*path ? "ui/" : "") + path + "\" Plist=\"\"/>"};
    };
    switch (spec.kind) {
    // Set in the base entry: the rows a flag enables show there.
    case FieldKind::Bool: return scalar(changed ? "false" : "true", changed ? "False" : "True");
    case FieldKind::Int:
        if (spec.xmlChoice) {
            const int wanted = changed ? 1 : 0;
            for (const char* text : ChoiceTexts)
                if (spec.xmlChoice(text) == wanted)
                    return scalar(number(wanted), text);
            ADD_FAILURE() << xml << ": no text of ChoiceTexts names " << wanted;
            return {};
        }
        return scalar(changed ? "3" : "1", changed ? "3" : "1");
    case FieldKind::Byte: return scalar(changed ? "77" : "200", changed ? "77" : "200");
    case FieldKind::Float: return scalar(changed ? "2.25" : "1.5", changed ? "2.25" : "1.5");
    case FieldKind::String: return scalar(changed ? "\"b\"" : "\"a\"", changed ? "b" : "a");
    case FieldKind::Colour: {
        const int r = changed ? 10 : 1, g = changed ? 20 : 2, b = changed ? 30 : 3;
        return {json("R", r) + "," + json("G", g) + "," + json("B", b), "",
                "<" + xml + " A=\"255\" R=\"" + number(r) + "\" G=\"" + number(g) + "\" B=\"" + number(b) + "\"/>"};
    }
    case FieldKind::Size: {
        if (followsEntrySize(spec))
            return {json("Width", EntryWidth) + "," + json("Height", EntryHeight), "", ""};
        const double w = changed ? 40 : 30, h = changed ? 60 : 20;
        const bool named = spec.flags & studio::SidesNamed;
        return {json("Width", w) + "," + json("Height", h), "",
                "<" + xml + " " + attribute(named ? "Width" : "X", number(w)) +
                    attribute(named ? "Height" : "Y", number(h)) + "/>"};
    }
    case FieldKind::Insets: {
        const double x = 1, y = changed ? 2 : 1, w = changed ? 3 : 2, h = changed ? 4 : 2;
        return {json("X", x) + "," + json("Y", y) + "," + json("Width", w) + "," + json("Height", h),
                attribute(xml + "OriginX", number(x)) + attribute(xml + "OriginY", number(y)) +
                    attribute(xml + "Width", number(w)) + attribute(xml + "Height", number(h)),
                ""};
    }
    case FieldKind::Vector: {
        const double x = changed ? 0.5 : 0, y = changed ? 1 : -0.5;
        return {json("X", x) + "," + json("Y", y), "",
                "<" + xml + " " + attribute("ScaleX", number(x)) + attribute("ScaleY", number(y)) + "/>"};
    }
    case FieldKind::Texture:
    case FieldKind::FontFile: return file(changed ? "other.png" : "img.png");
    default: ADD_FAILURE() << xml << ": no value made for this kind of row"; return {};
    }
}

// A property that legitimately differs on a road, for every entry of a kind.
struct RoadDifference {
    const char* kind;
    const char* road;
    const char* property;
    const char* reason;
};

const RoadDifference Differences[] = {
    {"Button", "binary json", "titleFont",
     "the title font's rows are not on every road: an absent \"fontName\" is an empty name from JSON, while binary "
     "JSON leaves the title's own font"},
    {"Button", "option tables", "titleFont",
     "without a FontResource element (XML only) the option table gives the game's UI font"},
    {"Text", "binary json", "font", "as a button's title: an absent \"fontName\" is an empty name from JSON only"},
    {"Text", "option tables", "font", "as a button's title: the game's UI font without a FontResource element"},
    {"ListView", "binary json", "scrollDirection",
     "the old roads' \"direction\" (absent here) reads as horizontal from JSON; binary JSON leaves the list's own"},
    {"ListView", "binary json", "gravity",
     "the old roads' \"gravity\" (absent here) reads as its JSON default; binary JSON leaves the list's own"},
};

// Rows whose value reaches nothing the widget shows, with the reason.
struct Unseen {
    const char* kind;
    const char* key;
    const char* reason;
};

const Unseen UnseenRows[] = {
    {"TextBMFont", "fileNameData", "the test's image is no font description, so no file is kept"},
};

// Widget kinds whose readers are field tables, each read with one entry per
// row that is on every road.
constexpr const char* Kinds[] = {"Button",     "CheckBox",  "ImageView",  "LoadingBar", "Slider",
                                 "Text",       "TextAtlas", "TextBMFont", "TextField",  "Layout",
                                 "ScrollView", "PageView",  "ListView"};

using ge::test::str;

std::string str(const ui::RenderFile& file)
{
    return str(file.type) + ":" + file.file + ":" + file.plist;
}

// What the rows set beyond the properties the layout roads compare.
void describeRows(ui::Widget* w, Properties& out)
{
    const std::string n = w->getName() + ".";
    if (auto* b = dynamic_cast<ui::Button*>(w)) {
        out[n + "scale9"] = str(b->isScale9Enabled());
        out[n + "capInsets"] = str(b->getCapInsetsNormalRenderer());
        out[n + "files"] = str(b->getNormalFile()) + " " + str(b->getPressedFile()) + " " + str(b->getDisabledFile());
        out[n + "titleFont"] = b->getTitleFontName();
    }
    if (auto* c = dynamic_cast<ui::AbstractCheckButton*>(w))
        out[n + "files"] = str(c->getBackNormalFile()) + " " + str(c->getBackPressedFile()) + " " +
                           str(c->getBackDisabledFile()) + " " + str(c->getCrossNormalFile()) + " " +
                           str(c->getCrossDisabledFile());
    if (auto* i = dynamic_cast<ui::ImageView*>(w))
        out[n + "file"] = str(i->getRenderFile());
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(w)) {
        out[n + "file"] = str(bar->getRenderFile());
        out[n + "scale9"] = str(bar->isScale9Enabled());
        out[n + "capInsets"] = str(bar->getCapInsets());
    }
    if (auto* s = dynamic_cast<ui::Slider*>(w))
        out[n + "files"] = str(s->getBackFile()) + " " + str(s->getProgressBarFile()) + " " +
                           str(s->getBallNormalFile()) + " " + str(s->getBallPressedFile()) + " " +
                           str(s->getBallDisabledFile());
    if (auto* t = dynamic_cast<ui::Text*>(w)) {
        out[n + "touchScale"] = str(t->isTouchScaleChangeEnabled());
        out[n + "area"] = str(t->getTextAreaSize());
        out[n + "vAlignment"] = str(int(t->getTextVerticalAlignment()));
        out[n + "font"] = t->getFontName();
    }
    if (auto* a = dynamic_cast<ui::TextAtlas*>(w)) {
        out[n + "file"] = str(a->getRenderFile());
        out[n + "rendererSize"] = str(a->getVirtualRendererSize());
    }
    if (auto* bm = dynamic_cast<ui::TextBMFont*>(w))
        out[n + "file"] = str(bm->getRenderFile());
    if (auto* f = dynamic_cast<ui::TextField*>(w))
        out[n + "font"] = f->getFontName();
    if (auto* l = dynamic_cast<ui::Layout*>(w)) {
        out[n + "bgEnds"] = str(l->getBackGroundStartColor()) + " " + str(l->getBackGroundEndColor());
        out[n + "bgScale9"] = str(l->isBackGroundImageScale9Enabled());
        out[n + "bgCapInsets"] = str(l->getBackGroundImageCapInsets());
        out[n + "bgFile"] = str(l->getRenderFile());
    }
}

// The properties of a screen's entries (the roots differ by road).
Properties entriesOf(ui::Widget* root)
{
    Properties properties;
    for (Node* child : root->getChildren())
        if (auto* widget = dynamic_cast<ui::Widget*>(child)) {
            describe(widget, properties);
            describeRows(widget, properties);
        }
    return properties;
}

class ReaderRowsRoads : public WidgetLayoutFixture {
protected:
    std::vector<FieldSpec> sharedRows(const std::string& kind)
    {
        auto* reader =
            dynamic_cast<studio::FieldReaderBase*>(ObjectFactory::getInstance()->createObject(kind + "Reader"));
        std::vector<FieldSpec> rows;
        if (!reader)
            return rows;
        for (const FieldSpec& spec : reader->fieldSpecs())
            if (onEveryRoad(spec))
                rows.push_back(spec);
        return rows;
    }

    // The entries of a kind: "base" with every row's shared value, then one
    // per row with that row's changed value.
    std::vector<LayoutEntry> entries(const char* kind, const std::vector<FieldSpec>& rows)
    {
        std::vector<LayoutEntry> made;
        for (std::size_t changed = 0; changed <= rows.size(); ++changed) {
            names.push_back(changed == 0 ? std::string("base")
                                         : "row" + std::to_string(changed) + "-" + rows[changed - 1].key);
            LayoutEntry entry{
                kind, names.back().c_str(), static_cast<int>(made.size()) + 1, 2, 2, EntryWidth, EntryHeight, "", "",
                ""};
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const RowText text = rowText(rows[i], i + 1 == changed);
                entry.json += (entry.json.empty() ? "" : ",") + text.json;
                entry.xmlAttributes += text.xmlAttributes;
                entry.xmlChildren += text.xmlChildren;
            }
            made.push_back(entry);
        }
        return made;
    }

    std::deque<std::string> names; // the entries' names
};

TEST_F(ReaderRowsRoads, EveryRowReadsTheSameOnEachRoad)
{
    // The second image the texture rows change to.
    std::filesystem::copy_file(folder.file("ui/img.png"), folder.file("ui/other.png"));
    std::set<std::string> seen; // the listed differences that showed
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        const std::vector<FieldSpec> rows = sharedRows(kind);
        ASSERT_FALSE(rows.empty()) << "no field table reader";
        const std::vector<LayoutEntry> screen = entries(kind, rows);

        std::string children;
        for (const LayoutEntry& e : screen)
            children += std::string(children.empty() ? "" : ",") + R"({"classname":")" + e.className +
                        R"(","options":{)" + jsonCommon(e) + "," + e.json + R"(},"children":[]})";
        const std::string json = R"({"version":"1.6.0.0","designWidth":64,"designHeight":64,"textures":[],
            "widgetTree":{"classname":"Layout","options":{"name":"root","width":64,"height":64},"children":[)" +
                                 children + "]}}";
        const std::string jsonFile = "ui/rows-" + std::string(kind) + ".json";
        const std::string binaryFile = "ui/rows-" + std::string(kind) + ".bin";
        folder.write(jsonFile, json);
        folder.write(binaryFile, BinaryJsonFromJson::convert(json, true));
        ui::Widget* fromTables = ui::Layout::create();
        for (const LayoutEntry& e : screen)
            if (ui::Widget* child = widgetFromXml(e.className, xmlElement(e)))
                fromTables->addChild(child);

        const std::pair<const char*, ui::Widget*> roads[] = {
            {"json", studio::GUIReader::getInstance()->widgetFromJsonFile(jsonFile)},
            {"binary json", studio::GUIReader::getInstance()->widgetFromBinaryFile(binaryFile)},
            {"option tables", fromTables},
        };
        ASSERT_NE(roads[0].second, nullptr);
        Properties expected = entriesOf(roads[0].second);

        // Each row's value reaches the widget: its entry differs from the base
        // (tags aside, which each entry has its own of).
        const auto property = [](const std::string& entry, const std::string& name) { return entry + "." + name; };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (followsEntrySize(rows[i]))
                continue;
            const std::string prefix = std::string(screen[i + 1].name) + ".";
            bool differs = false;
            for (const auto& [name, value] : expected) {
                const std::string own = name.substr(std::min(prefix.size(), name.size()));
                if (name.compare(0, prefix.size(), prefix) == 0 && own != "tag" && own != "actionTag")
                    differs |= expected.at(property("base", own)) != value;
            }
            const bool unseen = std::any_of(std::begin(UnseenRows), std::end(UnseenRows), [&](const Unseen& u) {
                return kind == std::string(u.kind) && std::string(rows[i].key) == u.key;
            });
            EXPECT_NE(differs, unseen) << rows[i].key
                                       << (unseen ? ": shows now, drop it from UnseenRows"
                                                  : ": its value reaches nothing the widgets show");
        }

        for (const auto& [roadName, root] : roads) {
            const std::string road = roadName;
            SCOPED_TRACE(road);
            ASSERT_NE(root, nullptr);
            Properties got = entriesOf(root);
            for (const LayoutEntry& e : screen)
                EXPECT_EQ(got.count(property(e.name, "tag")), 1u) << e.name << " was not read";
            for (const auto& [name, value] : expected) {
                const std::string own = name.substr(name.find('.') + 1);
                const bool listed = std::any_of(std::begin(Differences), std::end(Differences), [&](const auto& d) {
                    return kind == std::string(d.kind) && road == d.road && own == d.property;
                });
                if (!listed)
                    EXPECT_EQ(got[name], value) << name;
                else if (got[name] != value)
                    seen.insert(kind + std::string("/") + road + "/" + own);
            }
        }
    }
    // A listed difference that no longer shows is stale.
    for (const RoadDifference& d : Differences)
        EXPECT_EQ(seen.count(std::string(d.kind) + "/" + d.road + "/" + d.property), 1u)
            << d.kind << " " << d.property << " on " << d.road << " reads the same now: drop it from Differences";
}

} // namespace

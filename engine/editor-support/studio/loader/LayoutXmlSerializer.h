#pragma once
// Turns an editor project file (XML) into the binary layout format in
// memory: the node tree with each object's option table written by the
// reader of its class, the timeline and the named animation ranges. Used to
// show a layout straight from its project file and, at build time, to make
// ".csb" files.
#include "engine/editor-support/studio/StudioLayout_generated.h"

#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace ge::studio {

class LayoutXmlSerializer {
public:
    static LayoutXmlSerializer* getInstance();

    // Embedded project nodes keep their project file name on the simulator
    // road; the other road names the ".csb" made from it.
    enum class Road {
        Simulator,
        Binary
    };

    // The finished buffer, owned by the serializer until releaseBuilder; the
    // current builder (null when the last one was released) when the file
    // holds no layout.
    flatbuffers::FlatBufferBuilder* serializeXmlFile(const std::string& fileName, Road road = Road::Simulator);
    flatbuffers::FlatBufferBuilder* serializeXmlContent(const std::string& text, Road road = Road::Simulator);
    void releaseBuilder();

    flatbuffers::Offset<csb::NodeTree> buildNodeTree(const tinyxml2::XMLElement* objectData, const std::string& ctype);
    flatbuffers::Offset<csb::NodeTree> buildNodeTreeForSimulator(const tinyxml2::XMLElement* objectData,
                                                                 const std::string& ctype);
    flatbuffers::Offset<flatbuffers::Table> buildProjectNodeOptionsForSimulator(const tinyxml2::XMLElement* objectData);

    static std::string mapWidgetClassName(const std::string& className);
    // "Normal" and "Default" name a file of its own (0); "MarkedSubImage" is
    // a file on the simulator road and a sheet frame elsewhere; anything else
    // a sheet frame (1).
    int resourceTypeOf(const char* text) const;

    // Readers note the sprite sheets the layout needs while they write their
    // options.
    void addTexture(const std::string& plistFile);
    bool isSimulatorMode() const { return _simulatorMode; }
    void setSimulatorMode(bool on) { _simulatorMode = on; }
    const std::string& layoutVersion() const { return _layoutVersion; }

    // Object nesting deeper than this is left out of the tree: the loader's
    // verifier would refuse the whole file.
    static constexpr int kMaxObjectDepth = 40;

private:
    LayoutXmlSerializer();

    flatbuffers::Offset<csb::NodeTree> buildTree(const tinyxml2::XMLElement* objectData, const std::string& ctype,
                                                 bool simulator, int depth);
    flatbuffers::Offset<csb::ActionTable> buildNodeAction(const tinyxml2::XMLElement* animation);
    flatbuffers::Offset<csb::TimelineTable> buildTimeline(const tinyxml2::XMLElement* timeline);
    flatbuffers::Offset<csb::KeySlotTable> buildFrame(const std::string& property, const tinyxml2::XMLElement* frame);
    flatbuffers::Offset<csb::EasingTable> buildEasingData(const tinyxml2::XMLElement* easing);
    flatbuffers::Offset<csb::AnimationRangeTable> buildAnimationInfo(const tinyxml2::XMLElement* info);
    flatbuffers::Offset<csb::ResourceData> buildTextureResource(const tinyxml2::XMLElement* frame);

    std::vector<flatbuffers::Offset<flatbuffers::String>> _textureList;
    std::vector<flatbuffers::Offset<flatbuffers::String>> _texturePngList;
    bool _simulatorMode = false;
    std::unique_ptr<flatbuffers::FlatBufferBuilder> _builder;
    std::string _layoutVersion;
    Road _road = Road::Simulator;
};

} // namespace ge::studio

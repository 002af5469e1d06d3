#include "engine/editor-support/studio/node-readers/ArmatureNodeReader.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/StudioArmatureOptions_generated.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <vector>

namespace fb = flatbuffers;
namespace csb = ge::studio::csb;

namespace {

const ge::ObjectFactory::TypeEntry registration("ArmatureNodeReader", &ArmatureNodeReader::createInstance);

} // namespace

std::string ArmatureNodeReader::armatureNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.rfind('.'));
}

fb::Offset<fb::Table> ArmatureNodeReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                                                       fb::FlatBufferBuilder* builder)
{
    auto nodeOptions = ge::studio::NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    const auto isTrue = [objectData](const char* name) {
        const char* text = objectData->Attribute(name);
        return text && std::string(text) == "True";
    };
    const bool loop = isTrue("IsLoop");
    const bool autoPlay = isTrue("IsAutoPlay");
    const char* animation = objectData->Attribute("CurrentAnimationName");
    std::string path;
    if (const tinyxml2::XMLElement* file = objectData->FirstChildElement("FileData"))
        path = file->Attribute("Path") ? file->Attribute("Path") : "";

    auto fileData = csb::CreateArmatureResourceData(*builder, 0, builder->CreateString(path));
    auto name = builder->CreateString(animation ? animation : "");
    csb::ArmatureNodeOptionsBuilder options(*builder);
    options.add_nodeOptions(fb::Offset<csb::WidgetOptions>(nodeOptions.o));
    options.add_fileData(fileData);
    // Stored even when false: the table's default is true.
    options.fbb_.AddElement<std::uint8_t>(csb::ArmatureNodeOptions::VT_ISLOOP, loop, !loop);
    options.fbb_.AddElement<std::uint8_t>(csb::ArmatureNodeOptions::VT_ISAUTOPLAY, autoPlay, !autoPlay);
    options.add_currentAnimationName(name);
    return fb::Offset<fb::Table>(options.Finish().o);
}

void ArmatureNodeReader::setPropsWithFlatBuffers(Node* node, const fb::Table* table)
{
    auto* armature = dynamic_cast<ge::studio::Armature*>(node);
    const auto* options = ge::studio::verifiedOptions<csb::ArmatureNodeOptions>(table);
    if (!armature || !options || !options->fileData() || !options->fileData()->path())
        return;
    const std::string path = options->fileData()->path()->str();
    // Only a file inside the resource folders is read.
    if (!ge::studio::isUsableFile(path))
        return;
    ge::FileUtils* files = ge::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    // The armature's own files are found beside it; its folder joins the
    // search paths once, however often layouts holding it are loaded.
    const std::size_t slash = fullPath.rfind('/');
    const std::string folder = slash == std::string::npos ? fullPath + "/" : fullPath.substr(0, slash + 1);
    const std::vector<std::string>& paths = files->getSearchPaths();
    if (std::find(paths.begin(), paths.end(), folder) == paths.end())
        files->addSearchPath(folder);
    ge::studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(fullPath);
    if (!armature->init(armatureNameOf(path)))
        return;

    ge::studio::ArmatureAnimation* animation = armature->getAnimation();
    if (!animation)
        return;
    const std::string movement = options->currentAnimationName() ? options->currentAnimationName()->str() : "";
    if (!options->isAutoPlay()) {
        animation->play(movement, -1, -1);
        animation->gotoAndPause(0);
    } else {
        animation->play(movement, -1, options->isLoop() ? 1 : 0);
    }
}

ge::Node* ArmatureNodeReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = ge::studio::verifiedOptions<csb::ArmatureNodeOptions>(table);
    if (!options)
        return nullptr;
    ge::studio::Armature* armature = ge::studio::Armature::create();
    if (!armature)
        return nullptr;
    setPropsWithFlatBuffers(armature, table);
    ge::studio::applyNodeOptions(armature, options->nodeOptions());
    return armature;
}

/*
 * Writes an armature entry's XML into an option table and later sets up an armature from that
 * table. The field rows carry no setters and only write the table; loadAndPlay does the work as
 * the reader's last step, since file, movement and play mode are needed together. It registers the
 * export file, initialises the armature by name, then plays or poses the movement. The common node
 * options follow.
 */
#include "engine/editor-support/studio/node-readers/ArmatureNodeReader.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <vector>

namespace fb = flatbuffers;
namespace csb = ge::studio::csb;

namespace ge::studio {

namespace {

using ArmatureOptions = csb::ArmatureNodeOptions;

const ge::ObjectFactory::TypeEntry registration("ArmatureNodeReader", &ArmatureNodeReader::createInstance);

// The armature's file in a two-field table of its own.
fb::uoffset_t writeArmatureFile(const tinyxml2::XMLElement* objectData, fb::FlatBufferBuilder* builder)
{
    // A missing FileData element or Path attribute leaves the path empty; the table is written
    // either way.
    std::string path;
    if (const tinyxml2::XMLElement* file = objectData->FirstChildElement("FileData"))
        path = file->Attribute("Path") ? file->Attribute("Path") : "";
    return csb::CreateArmatureResourceData(*builder, 0, builder->CreateString(path)).o;
}

// The file, the movement and how it plays apply together in the last step.
const ge::studio::Field<ge::studio::Armature> ArmatureFields[] = {
    {Row::nested(&writeArmatureFile).table(ArmatureOptions::VT_FILEDATA).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Bool, "IsLoop").table(ArmatureOptions::VT_ISLOOP).tableDefault(1).flags(WrittenOnly), nullptr},
    {nodeRow(FieldKind::Bool, "IsAutoPlay").table(ArmatureOptions::VT_ISAUTOPLAY).tableDefault(1).flags(WrittenOnly),
     nullptr},
    {nodeRow(FieldKind::String, "CurrentAnimationName")
         .table(ArmatureOptions::VT_CURRENTANIMATIONNAME)
         .flags(WrittenOnly),
     nullptr},
};

void loadAndPlay(ge::studio::Armature& armature, const ArmatureOptions& table)
{
    // The typed reference is cast back to a plain table so that it can be checked before its
    // fields are read. A missing file table or path ends the step with the armature untouched.
    const auto* options = ge::studio::verifiedOptions<ArmatureOptions>(reinterpret_cast<const fb::Table*>(&table));
    if (!options || !options->fileData() || !options->fileData()->path())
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
    // In "res/armor/hero.json" the last slash is at 9, so the first 10 characters give
    // "res/armor/".
    const std::string folder = slash == std::string::npos ? fullPath + "/" : fullPath.substr(0, slash + 1);
    const std::vector<std::string>& paths = files->getSearchPaths();
    if (std::find(paths.begin(), paths.end(), folder) == paths.end())
        files->addSearchPath(folder);
    // Registered before init, which is given only the armature's name and not its path.
    ge::studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(fullPath);
    if (!armature.init(ArmatureNodeReader::armatureNameOf(path)))
        return;

    ge::studio::ArmatureAnimation* animation = armature.getAnimation();
    if (!animation)
        return;
    const std::string movement = options->currentAnimationName() ? options->currentAnimationName()->str() : "";
    // play selects the movement and gotoAndPause(0) then holds it at its start; in the other order
    // it would run on.
    if (!options->isAutoPlay()) {
        animation->play(movement, -1, -1);
        animation->gotoAndPause(0);
    } else {
        animation->play(movement, -1, options->isLoop() ? 1 : 0);
    }
}

} // namespace

} // namespace ge::studio

using ge::studio::ArmatureOptions;

ArmatureNodeReader::ArmatureNodeReader()
    : FieldNodeReader(ge::studio::ArmatureFields, ge::studio::nodeOptionsAt(ArmatureOptions::VT_NODEOPTIONS),
                      &ge::studio::loadAndPlay)
{}

// For "ui/hero.v2.json" the file part is "hero.v2.json" and the result "hero.v2". Without a dot
// rfind gives npos, and substr then keeps the whole name.
std::string ArmatureNodeReader::armatureNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.rfind('.'));
}

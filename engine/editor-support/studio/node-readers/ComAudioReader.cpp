#include "engine/editor-support/studio/node-readers/ComAudioReader.h"

#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/ComAudioOptions_generated.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/platform/ResourceName.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace ge::studio {

namespace {

// The common node reader, when the layout loaders have registered one.
NodeReaderProtocol* nodeReader()
{
    return dynamic_cast<NodeReaderProtocol*>(ObjectFactory::getInstance()->createObject("NodeReader"));
}

const csb::ComAudioOptions* audioOptions(const flatbuffers::Table* options)
{
    return reinterpret_cast<const csb::ComAudioOptions*>(options);
}

} // namespace

ComAudioReader* ComAudioReader::getInstance()
{
    static ComAudioReader* instance = new (std::nothrow) ComAudioReader();
    return instance;
}

bool ComAudioReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options)
{
    return options && audioOptions(options)->Verify(verifier);
}

flatbuffers::Offset<flatbuffers::Table>
ComAudioReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                             flatbuffers::FlatBufferBuilder* builder)
{
    flatbuffers::Offset<csb::WidgetOptions> nodeOptions;
    if (NodeReaderProtocol* reader = nodeReader())
        nodeOptions =
            flatbuffers::Offset<csb::WidgetOptions>(reader->createOptionsWithFlatBuffers(objectData, builder).o);
    else
        log("ComAudioReader: no node reader is registered; the sound object keeps default node options");

    bool loop = false;
    float volume = 0.0f;
    std::string name;
    for (const tinyxml2::XMLAttribute* attribute = objectData->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        const char* key = attribute->Name();
        if (std::strcmp(key, "Loop") == 0)
            loop = std::strcmp(attribute->Value(), "True") == 0;
        else if (std::strcmp(key, "Volume") == 0)
            volume = static_cast<float>(std::atof(attribute->Value()));
        else if (std::strcmp(key, "Name") == 0)
            name = attribute->Value();
    }
    std::string path, plistFile;
    for (const tinyxml2::XMLElement* child = objectData->FirstChildElement("FileData"); child;
         child = child->NextSiblingElement("FileData")) {
        if (const char* value = child->Attribute("Path"))
            path = value;
        if (const char* value = child->Attribute("Plist"))
            plistFile = value;
    }
    const auto nameOffset = builder->CreateString(name);
    const auto fileData =
        csb::CreateResourceData(*builder, builder->CreateString(path), builder->CreateString(plistFile), 0);
    // The volume is kept whole, cut toward zero (and within the int range).
    const int storedVolume = volume >= 2147483647.0f    ? 2147483647
                             : volume <= -2147483648.0f ? -2147483647 - 1
                             : volume == volume         ? static_cast<int>(volume)
                                                        : 0;
    return flatbuffers::Offset<flatbuffers::Table>(
        csb::CreateComAudioOptions(*builder, nodeOptions, nameOffset, false, loop, storedVolume, fileData).o);
}

void ComAudioReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options)
{
    const csb::WidgetOptions* nodeOptions = options ? audioOptions(options)->nodeOptions() : nullptr;
    if (!node || !nodeOptions)
        return;
    if (NodeReaderProtocol* reader = nodeReader())
        reader->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(nodeOptions));
}

ComAudio* ComAudioReader::createComAudioWithOptions(const flatbuffers::Table* options)
{
    ComAudio* audio = ComAudio::create();
    if (!audio || !options)
        return audio;
    const csb::ComAudioOptions* table = audioOptions(options);
    const csb::ResourceData* file = table->fileNameData();
    const std::string path = file && file->path() ? file->path()->str() : std::string();
    // Layouts are outside input: their sound files stay inside the resource folders.
    if (file && file->resourceType() == 0) {
        if (isContainedResourceName(path))
            audio->setFile(path.c_str());
        else
            log("ComAudioReader: the sound file \"%s\" leaves the resource folders", path.c_str());
    }
    audio->setLoop(table->loop());
    audio->setName(table->name() ? table->name()->str() : std::string());
    return audio;
}

} // namespace ge::studio

/*
 * Turns a sound object's XML into an audio option table and builds a ComAudio component from such
 * a table. The file, loop flag and name rows have setters that reach the component, while the
 * volume is only written to the table. The component is built apart from any node, so the common
 * node options are not applied here.
 */
#include "engine/editor-support/studio/node-readers/ComAudioReader.h"

#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/foundation/Log.h"
#include "engine/platform/ResourceName.h"

#include <cstdlib>
#include <string>

namespace ge::studio {

namespace {

using AudioOptions = csb::ComAudioOptions;

// The volume is kept whole, cut toward zero (and within the int range).
int storedVolume(const char* text)
{
    // Text without a number reads as 0, and "70.9" is stored as 70. The upper limit rounds to
    // 2147483648 as a float, so the >= test catches all values too large for the cast; NaN fails
    // each comparison and ends as 0.
    const float volume = static_cast<float>(std::atof(text));
    return volume >= 2147483647.0f    ? 2147483647
           : volume <= -2147483648.0f ? -2147483647 - 1
           : volume == volume         ? static_cast<int>(volume)
                                      : 0;
}

const Field<ComAudio> AudioFields[] = {
    // Layouts are outside input: their sound files stay inside the resource folders.
    {nodeRow(FieldKind::Resource, "FileData")
         .table(AudioOptions::VT_FILENAMEDATA)
         .resourceRule(ResourceTypeRule::Ignored),
     [](ComAudio& audio, const FieldValue& v) {
         if (v.type != 0)
             return;
         if (isContainedResourceName(v.name))
             audio.setFile(v.name.c_str());
         else
             log("ComAudioReader: the sound file \"%s\" leaves the resource folders", v.name.c_str());
     }},
    {nodeRow(FieldKind::Bool, "Loop").table(AudioOptions::VT_LOOP),
     [](ComAudio& audio, const FieldValue& v) { audio.setLoop(v.flag); }},
    {nodeRow(FieldKind::String, "Name").table(AudioOptions::VT_NAME),
     [](ComAudio& audio, const FieldValue& v) { audio.setName(v.name); }},
    {nodeRow(FieldKind::Int, "Volume").table(AudioOptions::VT_VOLUME).xmlChoice(&storedVolume).flags(WrittenOnly),
     nullptr},
};

} // namespace

ComAudioReader::ComAudioReader() : FieldNodeReader(AudioFields, nodeOptionsAt(AudioOptions::VT_NODEOPTIONS)) {}

bool ComAudioReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options)
{
    return options && reinterpret_cast<const AudioOptions*>(options)->Verify(verifier);
}

// Applies the kind's own rows directly instead of through setPropsWithFlatBuffers, which expects a
// node. The table is not checked here, so it must have passed verifyOptions before; a null table
// gives a component with its defaults.
ComAudio* ComAudioReader::createComAudioWithOptions(const flatbuffers::Table* options)
{
    ComAudio* audio = ComAudio::create();
    if (audio && options)
        FieldTableRoad::apply(fields(), *audio, options);
    return audio;
}

} // namespace ge::studio

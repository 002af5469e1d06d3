#pragma once
// Readers of the plain node kinds: an empty node, a sprite, a 2D particle
// system, and the node that embeds another layout file.
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge {
class ParticleSystemQuad;
class Sprite;
} // namespace ge

namespace ge::studio {

class SingleNodeReader : public FieldNodeReader<SingleNodeReader, Node, csb::SingleNodeOptions> {
protected:
    SingleNodeReader();
    friend class SingletonReader<SingleNodeReader>;
};

class SpriteReader : public FieldNodeReader<SpriteReader, Sprite, csb::SpriteOptions> {
protected:
    SpriteReader();
    friend class SingletonReader<SpriteReader>;
};

// Without its file a particle entry becomes a plain node.
class ParticleReader : public FieldNodeReader<ParticleReader, ParticleSystemQuad, csb::ParticleOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ParticleReader();
    friend class SingletonReader<ParticleReader>;
};

// The loader builds embedded layouts itself; this reader writes their table
// (naming the ".csb" made from the project file) and applies the common part.
class ProjectNodeReader : public FieldNodeReader<ProjectNodeReader, Node, csb::ProjectNodeOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table*) override { return nullptr; }

protected:
    ProjectNodeReader();
    friend class SingletonReader<ProjectNodeReader>;
};

} // namespace ge::studio

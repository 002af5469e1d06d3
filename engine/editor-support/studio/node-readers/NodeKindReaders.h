#pragma once
// Readers of the plain node kinds: an empty node, a sprite, a 2D particle
// system, and the node that embeds another layout file.
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

namespace ge::studio {

class SingleNodeReader : public SingletonReader<SingleNodeReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

class SpriteReader : public SingletonReader<SpriteReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

// Without its file a particle entry becomes a plain node.
class ParticleReader : public SingletonReader<ParticleReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

// The loader builds embedded layouts itself; this reader writes their table
// (naming the ".csb" made from the project file) and applies the common part.
class ProjectNodeReader : public SingletonReader<ProjectNodeReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

} // namespace ge::studio

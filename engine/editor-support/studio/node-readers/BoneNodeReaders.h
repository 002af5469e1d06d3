#pragma once
// Readers of timeline bones and of the skeleton at their root: both entries
// carry the bone options (debug-draw length, blend function).
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

class BoneNodeReader : public ge::studio::SingletonReader<BoneNodeReader> {
public:
    using Node = ge::Node;
    GE_STUDIO_READER_OPERATIONS;

protected:
    // Applies the bone's own options, then the common node options.
    Node* finishNode(Node* node, const flatbuffers::Table* options);
};

class SkeletonNodeReader : public BoneNodeReader {
public:
    static SkeletonNodeReader* getInstance();
    static ge::Ref* createInstance() { return getInstance(); }
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
};

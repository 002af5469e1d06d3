#pragma once
// Readers of the studio's 3D entries: a plain 3D node (the base part of the
// others), a 3D model, a 3D particle system, a light, the root of a 3D scene with its sky box, and
// a camera.
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge {
class Camera;
class CameraBackgroundSkyBoxBrush;
class Sprite3D;
} // namespace ge

namespace ge::studio {

class Node3DReader : public FieldNodeReader<Node3DReader, Node, csb::Node3DOptions> {
protected:
    Node3DReader();
    friend class SingletonReader<Node3DReader>;
};

class Sprite3DReader : public FieldNodeReader<Sprite3DReader, Sprite3D, csb::Sprite3DOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    Sprite3DReader();
    friend class SingletonReader<Sprite3DReader>;
};

// A particle system of a particle script, started once built.
class Particle3DReader : public FieldNodeReader<Particle3DReader, Node, csb::Particle3DOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    Particle3DReader();
    friend class SingletonReader<Particle3DReader>;
};

// The light is a child of a plain holder node that carries the transform.
class Light3DReader : public FieldNodeReader<Light3DReader, Node, csb::Light3DOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    Light3DReader();
    friend class SingletonReader<Light3DReader>;
};

class GameNode3DReader : public FieldNodeReader<GameNode3DReader, Node, csb::GameNode3DOptions> {
public:
    // The sky box of the last 3D scene root applied, for its cameras; held
    // by the reader until the next root replaces it.
    static CameraBackgroundSkyBoxBrush* getSharedSkyBoxBrush();

protected:
    GameNode3DReader();
    friend class SingletonReader<GameNode3DReader>;
};

class UserCameraReader : public FieldNodeReader<UserCameraReader, Camera, csb::UserCameraOptions, Node> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    UserCameraReader();
    friend class SingletonReader<UserCameraReader>;
};

} // namespace ge::studio

#pragma once
// Readers of the studio's 3D entries: a plain 3D node (the base part of the
// others), a 3D model, a 3D particle system, a light, the root of a 3D scene with its sky box, and
// a camera.
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

namespace ge {
class CameraBackgroundSkyBoxBrush;
}

namespace ge::studio {

class Node3DReader : public SingletonReader<Node3DReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

class Sprite3DReader : public SingletonReader<Sprite3DReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

// A particle system of a particle script, started once built.
class Particle3DReader : public SingletonReader<Particle3DReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

// The light is a child of a plain holder node that carries the transform.
class Light3DReader : public SingletonReader<Light3DReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

class GameNode3DReader : public SingletonReader<GameNode3DReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
    // The sky box of the last 3D scene root applied, for its cameras; held
    // by the reader until the next root replaces it.
    static CameraBackgroundSkyBoxBrush* getSharedSkyBoxBrush();
};

class UserCameraReader : public SingletonReader<UserCameraReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

} // namespace ge::studio

/*
 * Loads a skeleton with its atlas and turns the current pose into tinted triangles whenever the
 * node is drawn. initWithFile builds atlas, loader, data and skeleton in that order, each from the
 * one before, and ends in initialize, which sizes the scratch array that draw and getBoundingBox
 * both pose attachments into. Drawing does not recompute bone transforms, so code that moves bones
 * must call updateWorldTransform on the skeleton first. A node whose load failed can still be
 * updated and drawn; it then shows nothing.
 */
#include "engine/editor-support/skeleton/SkeletonRenderer.h"

#include "engine/editor-support/skeleton/AttachmentVertices.h"
#include "engine/editor-support/skeleton/EngineAttachmentLoader.h"
#include "engine/editor-support/skeleton/SkeletonBatch.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/editor-support/skeleton/runtime/SkeletonJson.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/DrawNode.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cfloat>
#include <new>

namespace skel {

namespace {

constexpr std::size_t kMinWorldVertices = 1000;

// Clamps before the cast because converting a float outside the 8-bit range is undefined; a
// product of 306 becomes 255.
std::uint8_t channel(float value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Premultiplied colours already carry their alpha, so they enter with GL_ONE; otherwise
// GL_SRC_ALPHA applies it while blending. White at alpha 127 adds 127 either way: 127 * 1, or 255
// * 127 / 255. Multiply and Screen ignore the flag.
ge::BlendFunc blendFor(BlendMode mode, bool premultipliedAlpha)
{
    const GLenum source = premultipliedAlpha ? GL_ONE : GL_SRC_ALPHA;
    switch (mode) {
    case BlendMode::Additive: return {source, GL_ONE};
    case BlendMode::Multiply: return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
    case BlendMode::Screen: return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
    default: return {source, GL_ONE_MINUS_SRC_ALPHA};
    }
}

} // namespace

// The node comes back autoreleased, so the caller must retain it or add it to a parent. It is
// returned even when loading failed; getSkeleton() is null then.
SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                   float scale)
{
    auto* node = new SkeletonRenderer(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonRenderer* SkeletonRenderer::create()
{
    auto* node = new (std::nothrow) SkeletonRenderer();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    initWithFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer()
{
    // The data's attachments are disposed through the loader, so it goes last.
    _skeleton.reset();
    _skeletonData.reset();
    _atlas.reset();
    _attachmentLoader.reset();
}

bool SkeletonRenderer::initWithFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    // An animation state may be playing the loaded data: it stays.
    if (_skeletonData) {
        ge::log("Skeleton: the node already holds a skeleton; %s is not loaded", skeletonDataFile.c_str());
        return false;
    }
    // The skeleton, its atlas and every page the atlas names are one load.
    ge::LoadBudget::Use load;
    _atlas = Atlas::createFromFile(atlasFile);
    // Made even when the atlas is null, but no JSON is read in that case. The pointer is a bare
    // one; _atlas keeps ownership.
    _attachmentLoader = createEngineAttachmentLoader(_atlas.get());
    if (_atlas) {
        SkeletonJson json(_attachmentLoader.get());
        json.scale = scale;
        _skeletonData = json.readSkeletonDataFile(skeletonDataFile);
    }
    if (_skeletonData) {
        _skeleton = std::make_unique<Skeleton>(*_skeletonData);
        // Shown in its setup pose until something poses it.
        _skeleton->updateWorldTransform();
    } else
        ge::log("Skeleton: %s did not load; the node shows nothing", skeletonDataFile.c_str());
    initialize();
    return _skeleton != nullptr;
}

// Runs after a failed load too, and resets the blend function, premultiplied flag and program
// state, so a caller's own choices must be set after loading. All skins are scanned because
// setSkin can bring in another mesh without resizing the array: a longest mesh of 1400 floats
// gives 1400, one of 600 leaves the minimum of 1000.
void SkeletonRenderer::initialize()
{
    std::size_t largest = kMinWorldVertices;
    if (_skeletonData)
        for (const auto& skin : _skeletonData->skins)
            for (const auto& entry : skin->getAttachments())
                if (entry.second->type == AttachmentType::Mesh)
                    largest = std::max(largest, static_cast<std::size_t>(
                                                    static_cast<MeshAttachment*>(entry.second)->worldVerticesLength));
    _worldVertices.assign(largest, 0.0f);
    _blendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(true);
    setGLProgramState(ge::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
}

// Scales the step first: a delta of 0.02 at time scale 0.5 passes on 0.01.
void SkeletonRenderer::update(float delta)
{
    if (_skeleton)
        _skeleton->update(delta * _timeScale);
}

// The cast is unchecked and relies on rendererObject holding an AttachmentVertices or null, which
// draw skips. A subclass can override this to supply other vertices.
AttachmentVertices* SkeletonRenderer::getRegionAttachmentVertices(RegionAttachment* attachment) const
{
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

AttachmentVertices* SkeletonRenderer::getMeshAttachmentVertices(MeshAttachment* attachment) const
{
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

// Slots are queued in draw order so that later ones cover earlier ones. Each attachment's
// positions must be copied out of the scratch array before the next one overwrites it.
void SkeletonRenderer::draw(ge::Renderer* renderer, const ge::Mat4& transform, std::uint32_t flags)
{
    if (!_skeleton)
        return;
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    const ge::Color3B& color = getColor();
    _skeleton->r = color.r / 255.0f;
    _skeleton->g = color.g / 255.0f;
    _skeleton->b = color.b / 255.0f;
    _skeleton->a = getDisplayedOpacity() / 255.0f;
    float* world = _worldVertices.data();
    for (Slot* slot : _skeleton->drawOrder) {
        Attachment* attachment = slot->getAttachment();
        if (!attachment)
            continue;
        AttachmentVertices* vertices;
        if (attachment->type == AttachmentType::Region) {
            auto* region = static_cast<RegionAttachment*>(attachment);
            region->computeWorldVertices(slot->bone, world);
            vertices = getRegionAttachmentVertices(region);
        } else if (attachment->type == AttachmentType::Mesh) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            mesh->computeWorldVertices(*slot, world);
            vertices = getMeshAttachmentVertices(mesh);
        } else
            continue;
        if (!vertices || !vertices->texture)
            continue;
        // Cut to a whole number first, so that premultiplied colours scale by the same alpha that
        // is stored. With a slot alpha of 0.5 and the others 1, 127.5 becomes 127; a red product
        // of 0.5 then gives 63 premultiplied, or 127 with the multiplier 255.
        const float alpha = static_cast<float>(static_cast<int>(attachment->a * _skeleton->a * slot->a * 255));
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const ge::Color4B vertexColor(
            channel(static_cast<float>(static_cast<int>(attachment->r * _skeleton->r * slot->r * multiplier))),
            channel(static_cast<float>(static_cast<int>(attachment->g * _skeleton->g * slot->g * multiplier))),
            channel(static_cast<float>(static_cast<int>(attachment->b * _skeleton->b * slot->b * multiplier))),
            channel(alpha));
        ge::TrianglesCommand::Triangles& triangles = *vertices->triangles;
        for (int i = 0; i < triangles.vertCount; ++i) {
            ge::V3F_C4B_T2F& vertex = triangles.verts[i];
            vertex.vertices.x = world[i * 2];
            vertex.vertices.y = world[i * 2 + 1];
            vertex.colors = vertexColor;
        }
        // The batch copies the vertices, so the attachment's triangles can be rewritten as soon as
        // this returns. The indices are not copied, which is why the node passes itself as owner.
        batch->queueTriangles(renderer, this, getGlobalZOrder(), vertices->texture->getName(), getGLProgramState(),
                              blendFor(slot->data.blendMode, _premultipliedAlpha), triangles, transform, flags);
    }
    if (_debugSlots || _debugBones)
        drawDebugShapes(renderer, transform, flags);
}

// Outlines regions and marks bones; meshes get no outline. The matrix pushed here must be popped
// on the way out, so no return may come between the two.
void SkeletonRenderer::drawDebugShapes(ge::Renderer* renderer, const ge::Mat4& transform, std::uint32_t flags)
{
    if (!_skeleton)
        return;
    ge::Director* director = ge::Director::getInstance();
    director->pushMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, transform);
    ge::DrawNode* drawNode = ge::DrawNode::create();
    if (_debugSlots) {
        float corners[8];
        for (Slot* slot : _skeleton->drawOrder) {
            Attachment* attachment = slot->getAttachment();
            if (!attachment || attachment->type != AttachmentType::Region)
                continue;
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot->bone, corners);
            const ge::Vec2 points[4] = {
                {corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]}, {corners[6], corners[7]}};
            drawNode->drawPoly(points, 4, true, ge::Color4F(0, 0, 1, 1));
        }
    }
    if (_debugBones) {
        for (const Bone& bone : _skeleton->bones) {
            // The line ends length times (a, c) away from the bone's origin: length 50 with (0, 1)
            // from (10, 20) ends at (10, 70).
            const float length = bone.data.length;
            drawNode->drawLine(ge::Vec2(bone.worldX, bone.worldY),
                               ge::Vec2(length * bone.a + bone.worldX, length * bone.c + bone.worldY),
                               ge::Color4F(1, 0, 0, 1));
        }
        for (std::size_t i = 0; i < _skeleton->bones.size(); ++i) {
            const Bone& bone = _skeleton->bones[i];
            drawNode->drawPoint(ge::Vec2(bone.worldX, bone.worldY), 4,
                                i == 0 ? ge::Color4F(0, 0, 1, 1) : ge::Color4F(0, 1, 0, 1));
        }
    }
    drawNode->draw(renderer, transform, flags);
    director->popMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

// Measures the current pose, overwriting the scratch array. Vertices are scaled before they are
// compared, so a negative scale cannot swap minimum and maximum. With x from -10 to 30, scale 2
// and position 100, the box starts at 80 and is 80 wide. The node's rotation does not enter.
ge::Rect SkeletonRenderer::getBoundingBox() const
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    if (_skeleton) {
        const float scaleX = getScaleX(), scaleY = getScaleY();
        float* world = _worldVertices.data();
        for (const Slot& slot : _skeleton->slots) {
            Attachment* attachment = slot.getAttachment();
            int count;
            if (attachment && attachment->type == AttachmentType::Region) {
                static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot.bone, world);
                count = 8;
            } else if (attachment && attachment->type == AttachmentType::Mesh) {
                auto* mesh = static_cast<MeshAttachment*>(attachment);
                mesh->computeWorldVertices(slot, world);
                count = mesh->worldVerticesLength;
            } else
                continue;
            for (int i = 0; i + 1 < count; i += 2) {
                const float x = world[i] * scaleX, y = world[i + 1] * scaleY;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    // Untouched limits mean that no slot gave a vertex; the box is then empty and sits at the
    // node's position.
    if (minX == FLT_MAX)
        minX = minY = maxX = maxY = 0;
    const ge::Vec2& position = getPosition();
    return ge::Rect(position.x + minX, position.y + minY, maxX - minX, maxY - minY);
}

// Updates stay scheduled while the node is in a running scene; onExit cancels them.
void SkeletonRenderer::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void SkeletonRenderer::onExit()
{
    Node::onExit();
    unscheduleUpdate();
}

void SkeletonRenderer::setToSetupPose()
{
    if (_skeleton)
        _skeleton->setToSetupPose();
}

void SkeletonRenderer::setBonesToSetupPose()
{
    if (_skeleton)
        _skeleton->setBonesToSetupPose();
}

void SkeletonRenderer::setSlotsToSetupPose()
{
    if (_skeleton)
        _skeleton->setSlotsToSetupPose();
}

bool SkeletonRenderer::setSkin(const std::string& skinName)
{
    return setSkin(skinName.c_str());
}

// Without a skeleton the lookup is skipped and the answer is false.
bool SkeletonRenderer::setSkin(const char* skinName)
{
    return _skeleton && _skeleton->setSkinByName(skinName);
}

} // namespace skel

/*
 * Draws nodes into an off-screen texture and shows that texture through a sprite. The work has two
 * stages: begin, the clears and end queue commands in a renderer group, and the matching on...
 * methods make the GL calls when the renderer reaches them. Every begin needs its end, which
 * closes the group and pops the matrices that begin pushed. Clear values, viewport rectangles and
 * saved matrices are members read when the commands run, so a later setter call can affect work
 * already queued. Reading pixels back with newImage happens at once, while saveToFile queues that
 * read.
 */
#include "engine/scene/RenderTexture.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/ResourceName.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"
#include "engine/scene/Sprite.h"

namespace ge {

namespace {

// One buffer in this format holds both depth and stencil, so initWithWidthAndHeight attaches it to
// both points.
constexpr std::uint32_t kDepth24Stencil8 = 0x88F0;

// The full path of a name under the writable directory, or empty when the
// name is empty, absolute, or has a ".." component that could climb out.
std::string writablePathFor(const std::string& name)
{
    if (name.empty() || !isContainedResourceName(name))
        return std::string();
    std::string dir = FileUtils::getInstance()->getWritablePath();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + name;
}

// A texture of w x h pixels made without uploading any: the frame buffer
// clears it once it is attached (a zeroed copy in memory would double what a
// large texture costs). Null when it cannot be had.
Texture2D* blankTexture(int width, int height, PixelFormat format, const Size& contentSize)
{
    auto* texture = new (std::nothrow) Texture2D();
    // On failure the only reference is released here; on success the caller owns it and must
    // release it.
    if (texture && !texture->initWithData(nullptr, 0, format, width, height, contentSize)) {
        texture->release();
        return nullptr;
    }
    return texture;
}

// Clears the bound frame buffer whole to transparent black, leaving the
// clear colour and scissor as they were.
void clearWhole()
{
    GLfloat oldClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear is limited by the scissor box, so leaving the test on could leave part of a new
    // texture with undefined pixels.
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

} // namespace

RenderTexture* RenderTexture::create(int width, int height)
{
    return create(width, height, PixelFormat::RGBA8888, 0);
}

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format)
{
    return create(width, height, format, 0);
}

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format, std::uint32_t depthStencilFormat)
{
    return createNode<RenderTexture>(
        [&](RenderTexture* rt) { return rt->initWithWidthAndHeight(width, height, format, depthStencilFormat); });
}

// The texture is not released here because initWithWidthAndHeight gave its reference up once the
// sprite held it. A GL name of zero means that object was never made.
RenderTexture::~RenderTexture()
{
    if (_sprite)
        _sprite->release();
    if (_FBO)
        glDeleteFramebuffers(1, &_FBO);
    if (_depthRenderBuffer)
        glDeleteRenderbuffers(1, &_depthRenderBuffer);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, PixelFormat format)
{
    return initWithWidthAndHeight(width, height, format, 0);
}

// Makes the texture, attaches it to a new frame buffer with an optional depth buffer, clears it,
// then wraps it in a sprite. Sizes come in points and are scaled to pixels. When a later step
// fails, the frame buffer and depth buffer stay in their members for the destructor to delete.
bool RenderTexture::initWithWidthAndHeight(int width, int height, PixelFormat format, std::uint32_t depthStencilFormat)
{
    Director* director = Director::getInstance();
    const float scale = director->getContentScaleFactor();
    const int pixelsW = wholeNumber(width * scale, 0), pixelsH = wholeNumber(height * scale, 0);
    // Both the points and the scaled pixels must be positive, and the pixels at most 16384 a side.
    // At a scale of 2, a width of 9000 points becomes 18000 pixels and is refused.
    if (width <= 0 || height <= 0 || pixelsW <= 0 || pixelsH <= 0 || pixelsW > 16384 || pixelsH > 16384) {
        log("RenderTexture: a texture of %d x %d points cannot be made", width, height);
        return false;
    }
    _fullRect = _rtTextureRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    _fullviewPort = Rect(0, 0, static_cast<float>(pixelsW), static_cast<float>(pixelsH));
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);

    int textureW = pixelsW, textureH = pixelsH;
    // Without support for other sizes the texture grows to powers of two: 300 x 200 pixels get a
    // 512 x 256 texture, while the content size stays 300 x 200.
    if (!Configuration::getInstance()->supportsNPOT()) {
        textureW = nextPOT(static_cast<unsigned>(pixelsW));
        textureH = nextPOT(static_cast<unsigned>(pixelsH));
    }
    _pixelFormat = format;
    _texture = blankTexture(textureW, textureH, format, Size(static_cast<float>(pixelsW), static_cast<float>(pixelsH)));
    if (!_texture)
        return false;
    GLint oldRBO = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);

    glGenFramebuffers(1, &_FBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    if (depthStencilFormat != 0) {
        glGenRenderbuffers(1, &_depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
        // The buffer takes the texture's size, not the content size: OpenGL ES 2 calls a frame
        // buffer incomplete when its attachments differ in size.
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, textureW, textureH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
        if (depthStencilFormat == kDepth24Stencil8)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
    }
    // A frame buffer that GL cannot draw into would take every draw silently.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Clearing an incomplete frame buffer is a GL error, so the clear waits for the check. The
    // texture was made without pixels and holds undefined ones until this point.
    if (status == GL_FRAMEBUFFER_COMPLETE)
        clearWhole();
    // Both bindings are put back before the status is acted on, so the failure path also leaves
    // the caller's GL bindings as they were.
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRBO));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("RenderTexture: the frame buffer is not complete (0x%04X)", status);
        _texture->release();
        _texture = nullptr;
        return false;
    }
    _texture->setAliasTexParameters();

    Sprite* sprite = Sprite::createWithTexture(_texture);
    _texture->release(); // the sprite holds it now
    // With no sprite to hold it, the release above gave up the last reference taken here, so the
    // pointer is cleared.
    if (!sprite) {
        _texture = nullptr;
        return false;
    }
    setSprite(sprite);
    // GL puts the first row of a frame buffer at the bottom, so the sprite is flipped to show the
    // picture upright.
    _sprite->setFlippedY(true);
    // Colours blended into a transparent texture are already multiplied by their alpha. The sprite
    // must not multiply them again, and its opacity has to scale the colour as well.
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    _sprite->setOpacityModifyRGB(true);
    _autoDraw = false;
    addChild(_sprite);
    return true;
}

// Null drops the current sprite. A refused sprite leaves the current one in place. The new one is
// retained but not added as a child.
void RenderTexture::setSprite(Sprite* sprite)
{
    if (sprite && !mayHold(sprite, "RenderTexture::setSprite"))
        return;
    assignRetained(_sprite, sprite);
}

int RenderTexture::tallestPart(const Node* node) const
{
    // The sprite is visited with the texture, a child or not.
    return taller(Node::tallestPart(node), _sprite ? _sprite->treeHeight(node) : 0);
}

// Only the origin of the texture rectangle changes. The values are used when onBegin runs, not
// here.
void RenderTexture::setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport)
{
    _rtTextureRect.origin = rtBegin;
    _fullRect = fullRect;
    _fullviewPort = fullViewport;
}

// Makes the window-wide projection fit the texture. With a window of 1000 x 500 pixels and a
// texture of 500 x 500, the ratios are 2 and 1, so x spans -0.5 to 0.5 and y spans -1 to 1:
// content half as wide as the window fills the texture.
Mat4 RenderTexture::textureProjection() const
{
    Director* director = Director::getInstance();
    const Size win = director->getWinSizeInPixels();
    const Size texture = _texture->getContentSizeInPixels();
    const float widthRatio = win.width / texture.width, heightRatio = win.height / texture.height;
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio, 1.0f / heightRatio,
                                      -1, 1, &ortho);
    return ortho;
}

// Hands out a different command for each call within a frame and reuses them from the next frame
// on. Three calls in one frame take commands 0, 1 and 2, and the first call in a later frame takes
// 0 again.
template <class Command>
Command& RenderTexture::FrameCommands<Command>::next()
{
    const std::uint32_t now = Director::getInstance()->getTotalFrames();
    if (now != frame) {
        frame = now;
        used = 0;
    }
    // The commands are held by pointer, so the addresses already given to the renderer stay valid
    // when the vector grows.
    if (used == commands.size())
        commands.push_back(std::make_unique<Command>());
    return *commands[used++];
}

// Pushes both matrix stacks and opens a group, so whatever is queued before end goes into that
// group. The frame buffer is not bound yet; onBegin does that as the group's first queued work.
void RenderTexture::begin()
{
    Director* director = Director::getInstance();
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    // Copied before the texture's projection is applied, because onBegin loads this copy and
    // applies the projection itself.
    _projectionMatrix = director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _transformMatrix = director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    if (!_keepMatrix) {
        director->setProjection(director->getProjection());
        director->multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, textureProjection());
    }
    Renderer* renderer = director->getRenderer();
    GroupCommand& group = _groupCommands.next();
    group.init(_globalZOrder);
    // The group is added before it is pushed, so it takes its place in the outer queue and the
    // commands that follow go inside it.
    renderer->addCommand(&group, this);
    renderer->pushGroup(group.getRenderQueueID());
    queue(_beginCommand, [this] { onBegin(); });
}

// The work runs when the renderer executes the command and sees the members as they are then. A
// command holds one piece of work: queueing the same one again replaces its function.
void RenderTexture::queue(CustomCommand& command, std::function<void()> work)
{
    command.init(_globalZOrder);
    command.func = std::move(work);
    Director::getInstance()->getRenderer()->addCommand(&command, this);
}

// Keeps the current matrices for onEnd, then repeats on the live stacks the projection steps begin
// took, as the stacks have changed since begin was called.
void RenderTexture::onBegin()
{
    Director* director = Director::getInstance();
    _oldProjMatrix = director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, _projectionMatrix);
    _oldTransMatrix = director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _transformMatrix);
    if (!_keepMatrix) {
        director->setProjection(director->getProjection());
        director->multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, textureProjection());
    }
    // Pixels per point of the full rectangle. At 100 points and 200 pixels, sx is 2, and a texture
    // rectangle starting at x = 10 in a full rectangle starting at 0 moves the viewport to (0 -
    // 10) * 2 = -20.
    const float sx = _fullviewPort.size.width / _fullRect.size.width;
    const float sy = _fullviewPort.size.height / _fullRect.size.height;
    // setVirtualViewport takes a script's rectangles as they are.
    glViewport(wholeNumber((_fullRect.origin.x - _rtTextureRect.origin.x) * sx, 0),
               wholeNumber((_fullRect.origin.y - _rtTextureRect.origin.y) * sy, 0),
               std::max(wholeNumber(_fullviewPort.size.width, 0), 0),
               std::max(wholeNumber(_fullviewPort.size.height, 0), 0));
    // Read at this moment so that onEnd returns to whatever was bound: a texture filled within
    // another one's begin and end goes back to the outer frame buffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
}

// The zero depth and stencil are stored but not cleared with, as the flags name the colour buffer
// alone.
void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth)
{
    beginWithClear(r, g, b, a, depth, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil)
{
    beginWithClear(r, g, b, a, depth, stencil, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The clear is queued after begin, so it runs once onBegin has bound the texture's frame buffer.
// The caller must still call end.
void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil, std::uint32_t flags)
{
    setClearColor(Color4F(r, g, b, a));
    setClearDepth(depth);
    setClearStencil(stencil);
    setClearFlags(flags);
    begin();
    queue(_beginWithClearCommand, [this] { onClear(); });
}

// Clears the buffers named in the flags. GL's clear values are shared state, so each one that is
// changed is first saved and afterwards restored.
void RenderTexture::onClear()
{
    GLfloat oldColor[4] = {0, 0, 0, 0};
    GLfloat oldDepth = 0;
    GLint oldStencil = 0;
    if (_clearFlags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
        glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    }
    if (_clearFlags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepthf(_clearDepth);
    }
    if (_clearFlags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(_clearStencil);
    }
    glClear(_clearFlags);
    if (_clearFlags & GL_COLOR_BUFFER_BIT)
        glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
    if (_clearFlags & GL_DEPTH_BUFFER_BIT)
        glClearDepthf(oldDepth);
    if (_clearFlags & GL_STENCIL_BUFFER_BIT)
        glClearStencil(oldStencil);
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

// Uses its own command and leaves the stored flags alone, so a later onClear still clears the
// buffers chosen before.
void RenderTexture::clearDepth(float depth)
{
    setClearDepth(depth);
    begin();
    queue(_clearDepthCommand, [this] { onClearDepth(); });
    end();
}

void RenderTexture::onClearDepth()
{
    GLfloat oldDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
    glClearDepthf(_clearDepth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepthf(oldDepth);
}

void RenderTexture::clearStencil(int stencil)
{
    GLint oldStencil = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
    glClearStencil(stencil);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(oldStencil);
}

// onEnd is queued before the group is popped, which keeps it inside the group; after the pop it
// would land in the outer queue. The two pops match the pushes in begin.
void RenderTexture::end()
{
    Director* director = Director::getInstance();
    queue(_endCommand, [this] { onEnd(); });
    director->getRenderer()->popGroup();
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void RenderTexture::onEnd()
{
    Director* director = Director::getInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    // onBegin changed the viewport to suit the texture, so the director has to set the screen's
    // again.
    director->setViewport();
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, _oldProjMatrix);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _oldTransMatrix);
}

// Visits the sprite directly in place of the child list. Other children are not shown on screen
// from here; with automatic drawing on, draw sends them into the texture.
void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    if (_sprite)
        _sprite->visit(renderer, _modelViewTransform, flags);
    if (isVisibleToVisitingCamera())
        draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

// Does nothing unless automatic drawing is on. Then it refills the texture on each visit: begin, a
// clear with the stored values and flags, the children in z-order, end.
void RenderTexture::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (!_autoDraw)
        return;
    begin();
    queue(_clearCommand, [this] { onClear(); });
    sortAllChildren();
    // Copied: a child's visit may change the list.
    const Vector<Node*> children = _children;
    // The sprite is left out because it shows this very texture, and sampling a texture while
    // drawing into it is undefined in GL.
    for (Node* child : children)
        if (child != _sprite)
            child->visit(renderer, transform, flags);
    end();
}

// Reads the texture back at once and returns an image the caller must release. Null means no
// texture, too little memory, or an image that could not be set up.
Image* RenderTexture::newImage(bool flipImage)
{
    if (!_texture)
        return nullptr;
    const Size size = _texture->getContentSizeInPixels();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    // Four bytes a pixel, matching the RGBA read below: 300 x 200 pixels give rows of 1200 bytes
    // and 240000 bytes in all.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> read, flipped;
    try {
        read.resize(rowBytes * height);
        if (flipImage)
            flipped.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        log("RenderTexture: no memory to read %d x %d pixels", width, height);
        return nullptr;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
    // Rows must follow each other without padding. At an alignment of 8, a width of 3 would pad
    // each 12-byte row to 16 and write past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    // GL delivers the bottom row first. With three rows, row 0 takes row 2, row 1 stays, and row 2
    // takes row 0.
    if (flipImage)
        for (int row = 0; row < height; ++row)
            std::memcpy(&flipped[row * rowBytes], &read[(height - 1 - row) * rowBytes], rowBytes);
    const std::vector<unsigned char>& pixels = flipImage ? flipped : read;
    auto* image = new (std::nothrow) Image();
    if (image &&
        !image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), width, height, 8, false)) {
        image->release();
        return nullptr;
    }
    return image;
}

// Picks the format from the name regardless of case, so "photo.PNG" counts as PNG; the original
// spelling is what gets passed on. Other names are saved without alpha, which JPEG cannot store.
bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA, const SaveCallback& callback)
{
    std::string lower = fileName;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find(".png") != std::string::npos)
        return saveToFile(fileName, ImageFormat::PNG, isRGBA, callback);
    return saveToFile(fileName, ImageFormat::JPEG, false, callback);
}

// True means the save was queued, not that a file was written. The path is checked here, before
// anything is queued.
bool RenderTexture::saveToFile(const std::string& fileName, ImageFormat, bool isRGBA, const SaveCallback& callback)
{
    const std::string fullPath = writablePathFor(fileName);
    if (fullPath.empty()) {
        log("RenderTexture: \"%s\" is not a file name under the writable path; not saved", fileName.c_str());
        return false;
    }
    // Each save takes a command of its own. With one shared command, a second save in the same
    // frame would replace the path and callback of the first.
    queue(_saveCommands.next(), [this, fullPath, isRGBA, callback] { onSaveToFile(fullPath, isRGBA, callback); });
    return true;
}

// Runs when the renderer reaches the command. The callback is called after a failure too, and the
// outcome is already in _lastSaveSucceeded by then.
void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveCallback& callback)
{
    Image* image = newImage(true);
    _lastSaveSucceeded = image && image->saveToFile(fullPath, !isRGBA);
    if (image)
        image->release();
    if (!_lastSaveSucceeded)
        log("RenderTexture: could not write \"%s\"", fullPath.c_str());
    if (callback) {
        // The callback may queue a new save (another command) or drop this node.
        const KeepAlive keep(this);
        callback(this, fullPath);
    }
}

} // namespace ge

#pragma once
// An off-screen frame buffer with a colour texture (and optionally a depth
// or depth-stencil buffer). Nodes are drawn into it between begin and end;
// it can be cleared, read back and saved to a file under the writable path.
// The texture shows through a sprite that the render texture owns as a child.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/PixelFormat.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/scene/Node.h"

namespace ge {

class Image;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    enum class ImageFormat : std::int32_t {
        JPEG = 0,
        PNG = 1
    };
    // Called after a queued save with the full path (isLastSaveSucceeded tells the outcome).
    using SaveCallback = std::function<void(RenderTexture*, const std::string&)>;

    // Null when the textures cannot be made or the frame buffer is not complete.
    static RenderTexture* create(int width, int height);
    static RenderTexture* create(int width, int height, PixelFormat format);
    static RenderTexture* create(int width, int height, PixelFormat format, std::uint32_t depthStencilFormat);

    RenderTexture() = default;
    ~RenderTexture() override;

    bool initWithWidthAndHeight(int width, int height, PixelFormat format);
    bool initWithWidthAndHeight(int width, int height, PixelFormat format, std::uint32_t depthStencilFormat);

    virtual void begin();
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void beginWithClear(float r, float g, float b, float a, float depth);
    virtual void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
    virtual void end();
    virtual void clearDepth(float depth);
    virtual void clearStencil(int stencil);
    virtual void beginWithClear(float r, float g, float b, float a, float depth, int stencil, std::uint32_t flags);
    void clear(float r, float g, float b, float a);

    const Color4F& getClearColor() const { return _clearColor; }
    void setClearColor(const Color4F& color) { _clearColor = color; }
    float getClearDepth() const { return _clearDepth; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    int getClearStencil() const { return _clearStencil; }
    void setClearStencil(int stencil) { _clearStencil = stencil; }
    std::uint32_t getClearFlags() const { return _clearFlags; }
    void setClearFlags(std::uint32_t flags) { _clearFlags = flags; }
    bool isAutoDraw() const { return _autoDraw; }
    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
    void setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport);

    // A new image of the texture, top row first when flipped; the caller
    // releases it. Null without a texture or when the pixels cannot be read.
    Image* newImage(bool flipImage = true);

    // Queues a save to the writable path followed by the name. PNG when the
    // name contains ".png" (any case), else JPEG without alpha. A name that
    // is empty, absolute or climbs out with ".." is refused: false, and
    // nothing is queued. After a queued save, the callback (if any) runs
    // with the full path and isLastSaveSucceeded tells whether the file
    // was written.
    bool saveToFile(const std::string& fileName, bool isRGBA = true, const SaveCallback& callback = nullptr);
    bool saveToFile(const std::string& fileName, ImageFormat format, bool isRGBA = true,
                    const SaveCallback& callback = nullptr);
    bool isLastSaveSucceeded() const { return _lastSaveSucceeded; }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    int tallestPart(const Node* node) const override;

private:
    void onBegin();
    void onEnd();
    void onClear();
    void onClearDepth();
    void onSaveToFile(const std::string& fullPath, bool isRGBA, const SaveCallback& callback);
    Mat4 textureProjection() const;
    // Queues work for the next render. The renderer holds only the address of
    // the command, a member of this node, so the node is kept alive until the
    // frame has been drawn.
    void queue(CustomCommand& command, std::function<void()> work);
    // Commands handed out during one frame, reused from the next: the
    // renderer holds their addresses until the frame is drawn.
    template <class Command>
    struct FrameCommands {
        Command& next();

        std::vector<std::unique_ptr<Command>> commands;
        std::size_t used = 0;
        std::uint32_t frame = 0; // the frame `used` counts for
    };

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullviewPort;
    std::uint32_t _FBO = 0;
    std::uint32_t _depthRenderBuffer = 0;
    std::int32_t _oldFBO = 0;
    Texture2D* _texture = nullptr; // held by the sprite
    PixelFormat _pixelFormat = PixelFormat::RGBA8888;
    std::uint32_t _clearFlags = 0;
    Color4F _clearColor;
    float _clearDepth = 0.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    Sprite* _sprite = nullptr; // retained, and a child
    bool _lastSaveSucceeded = false;
    // A group of its own for each begin() of a frame: one group queued twice
    // would draw everything in it twice.
    FrameCommands<GroupCommand> _groupCommands;
    // A command of its own for each save of a frame, with its own callback.
    FrameCommands<CustomCommand> _saveCommands;
    CustomCommand _beginWithClearCommand;
    CustomCommand _clearDepthCommand;
    CustomCommand _clearCommand;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

} // namespace ge

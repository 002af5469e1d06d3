/*
 * Keeps the uncut texture size, the full length and the percentage as separate values, so the
 * visible part can be recomputed from them at any time. Setters store their value and update the
 * renderer, while size changes go through the dirty flag and adaptRenderers.
 */
#pragma once
// A horizontal progress bar from 0 to 100 percent, filling from the left or
// the right edge: the image is cut to the filled width, or stretched to it
// when sliced.
#include <string>

#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

class Scale9Sprite;

class LoadingBar : public Widget {
public:
    enum class Direction : std::int32_t {
        LEFT = 0,
        RIGHT = 1
    };

    static LoadingBar* create();
    static LoadingBar* create(const std::string& textureName, float percentage = 0);
    static LoadingBar* create(const std::string& textureName, TextureResType texType, float percentage = 0);
    static Ref* createInstance();
    ~LoadingBar() override;

    std::string getDescription() const override { return "LoadingBar"; }

    void loadTexture(const std::string& texture, TextureResType texType = TextureResType::LOCAL);
    // Clamped to 0..100 (NaN to 0), a value outside said.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    RenderFile getRenderFile() const;

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    // The uncut size, so a bar at 10 percent reports the same size as a full one.
    Size getVirtualRendererSize() const override { return _barRendererTextureSize; }

protected:
    LoadingBar();

    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    void setupTexture();
    void updateFlippedX();
    void updateProgressBar();
    void barRendererScaleChangedWithSize();

    Direction _direction = Direction::LEFT;
    // Starts full, so setPercent(100) on a new bar changes nothing.
    float _percent = 100.0f;
    // Width covered at 100 percent, and the renderer's x when filling from the right.
    float _totalLength = 0.0f;
    Retained<Scale9Sprite> _barRenderer;
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    Size _barRendererTextureSize;
    bool _scale9Enabled = false;
    // Size setting to return to when slicing is turned off.
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    // Set when the renderer may no longer fit the widget; cleared by adaptRenderers.
    bool _barRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ge

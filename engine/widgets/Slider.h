/*
 * Joins two bar renderers and a node with three ball sprites into one widget, and remembers which
 * files they came from in arrays indexed by Image. A percent enters through setPercent or a touch
 * and leaves through getPercent and the listener. Loads and resizes of the bars mark them as
 * dirty, and the widget's adaptRenderers hook fits them later, so sizes read in between can be
 * old.
 */
#pragma once
// A bar with a ball the player drags to pick an integer from 0 to a maximum;
// a progress image covers the bar up to the ball.
#include <functional>
#include <string>

#include "engine/widgets/Widget.h"

namespace ge {

class Sprite;

namespace ui {

class Scale9Sprite;

class Slider : public Widget {
public:
    // The explicit values matter, as the studio callback receives them as a plain int.
    enum class EventType : std::int32_t {
        ON_PERCENTAGE_CHANGED = 0,
        ON_SLIDEBALL_DOWN = 1,
        ON_SLIDEBALL_UP = 2,
        ON_SLIDEBALL_CANCEL = 3
    };
    using SliderCallback = std::function<void(Ref*, EventType)>;

    static Slider* create();
    static Slider* create(const std::string& barTextureName, const std::string& normalBallTextureName,
                          TextureResType resType = TextureResType::LOCAL);
    static Ref* createInstance();
    // Defined in the .cpp, where Sprite and Scale9Sprite are complete types; here they are just
    // declared, and the Retained members have to release them.
    ~Slider() override;

    std::string getDescription() const override { return "Slider"; }
    bool init() override;

    void loadBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadProgressBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                              TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(const std::string& normal, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType = TextureResType::LOCAL);

    // A percent outside 0 to the max percent is brought to the nearer end,
    // said once for each end.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    // Stores the limit and nothing more: the percent and the ball stay as they are until the next
    // showPercent, so after lowering the maximum from 100 to 50, getPercent can still return 80
    // for a while.
    void setMaxPercent(int percent) { _maxPercent = percent; }
    int getMaxPercent() const { return _maxPercent; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsBarRenderer(const Rect& capInsets);
    void setCapInsetProgressBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
    const Rect& getCapInsetsProgressBarRenderer() const { return _capInsetsProgressBarRenderer; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // Holds one listener; a second call replaces the first.
    void addEventListener(const SliderCallback& callback) { _eventCallback = callback; }

    RenderFile getBackFile() const { return renderFile(BAR); }
    RenderFile getProgressBarFile() const { return renderFile(PROGRESS); }
    RenderFile getBallNormalFile() const { return renderFile(BALL_NORMAL); }
    RenderFile getBallPressedFile() const { return renderFile(BALL_PRESSED); }
    RenderFile getBallDisabledFile() const { return renderFile(BALL_DISABLED); }
    Node* getSlidBallRenderer() const { return _slidBallRenderer; }

    // Tests ball and bar instead of the widget's own rectangle, so a ball larger than the bar can
    // be grabbed where it sticks out.
    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Slider();

    void onSizeChanged() override;
    void initRenderer() override;
    void onNormalStateEntered() override;
    void onPressedStateEntered() override;
    void onDisabledStateEntered() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // Indexes _files and _texTypes; new images belong before IMAGE_COUNT, which sizes both arrays.
    enum Image {
        BAR,
        PROGRESS,
        BALL_NORMAL,
        BALL_PRESSED,
        BALL_DISABLED,
        IMAGE_COUNT
    };

    void loadBallImage(Image which, Sprite* sprite, const std::string& file, TextureResType type);
    void setupBarTexture();
    void setupProgressBarTexture();
    void barRendererScaleChangedWithSize();
    void progressBarRendererScaleChangedWithSize();
    // Places the ball and the progress at the percent, clamped without a
    // word: touches beside the bar and a lowered maximum end here.
    void showPercent(int percent);
    // Does not change the slider; it gives 0 while the bar has no length or the maximum is not
    // above 0.
    int percentFromTouch(const Vec2& location) const;
    void percentChangedEvent(EventType event);
    RenderFile renderFile(Image which) const;

    Retained<Scale9Sprite> _barRenderer;
    Retained<Scale9Sprite> _progressBarRenderer;
    // Unscaled sizes of the loaded images, by which the widget size is divided to get the scales;
    // 0 stands for an empty image and must not be divided by.
    Size _barTextureSize;
    Size _progressBarTextureSize;
    Retained<Sprite> _slidBallNormalRenderer;
    Retained<Sprite> _slidBallPressedRenderer;
    Retained<Sprite> _slidBallDisabledRenderer;
    Retained<Node> _slidBallRenderer;
    // Width of the widget at the last bar fit, in the slider's own units; 0 until then.
    float _barLength = 0.0f;
    // Whatever goes through showPercent is kept from 0 to the maximum of that moment.
    int _percent = 0;
    int _maxPercent = 100;
    bool _scale9Enabled = false;
    // The ignore-size setting to return to when slicing is switched off, since a sliced bar forces
    // it to false.
    bool _prevIgnoreSize = true;
    float _zoomScale = 0.1f;
    float _sliderBallNormalTextureScaleX = 1.0f;
    float _sliderBallNormalTextureScaleY = 1.0f;
    bool _isSliderBallPressedTextureLoaded = false;
    bool _isSliderBallDisabledTexturedLoaded = false;
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    SliderCallback _eventCallback;
    TextureResType _texTypes[IMAGE_COUNT] = {};
    // Both start true so that the first adaptRenderers fits the bars even if no image was ever
    // loaded.
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererDirty = true;
    std::string _files[IMAGE_COUNT];
};

} // namespace ui
} // namespace ge

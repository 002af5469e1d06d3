#pragma once
// The shared part of check boxes, radio buttons and tab headers: a
// background, a cross that shows the selection, and their pressed and
// disabled looks.
#include <string>

#include "engine/widgets/Widget.h"

namespace ge {

class Sprite;

namespace ui {

class AbstractCheckButton : public Widget {
public:
    bool init() override;
    virtual bool init(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);

    void loadTextures(const std::string& backGround, const std::string& backGroundSelected, const std::string& cross,
                      const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGround(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundSelected(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);

    void setSelected(bool selected);
    bool isSelected() const { return _isSelected; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    RenderFile getBackNormalFile() const { return renderFile(BACKGROUND); }
    RenderFile getBackPressedFile() const { return renderFile(BACKGROUND_SELECTED); }
    RenderFile getBackDisabledFile() const { return renderFile(BACKGROUND_DISABLED); }
    RenderFile getCrossNormalFile() const { return renderFile(CROSS); }
    RenderFile getCrossDisabledFile() const { return renderFile(CROSS_DISABLED); }

    Sprite* getRendererBackground() const { return _images[BACKGROUND].sprite; }
    Sprite* getRendererBackgroundSelected() const { return _images[BACKGROUND_SELECTED].sprite; }
    Sprite* getRendererFrontCross() const { return _images[CROSS].sprite; }
    Sprite* getRendererBackgroundDisabled() const { return _images[BACKGROUND_DISABLED].sprite; }
    Sprite* getRendererFrontCrossDisabled() const { return _images[CROSS_DISABLED].sprite; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    AbstractCheckButton() = default;

    // Reports a selection change to the subclass's listeners.
    virtual void fireSelectChanged(bool selected) = 0;
    // A release that only ever selects (radio buttons, tab headers): reports
    // the release, then the selection when it is new.
    void fireReleaseSelecting();

    void onSizeChanged() override;
    void initRenderer() override;
    void onNormalStateEntered() override;
    void onPressedStateEntered() override;
    void onDisabledStateEntered() override;
    void adaptRenderers() override;
    void copyOwnProperties(Widget* model) override;

    // The five image sprites as protected children at the given depth.
    void createImageRenderers(int localZOrder);
    // Fits every image to the content size once, now.
    void refitImages();

private:
    enum Image {
        BACKGROUND,
        BACKGROUND_SELECTED,
        CROSS,
        BACKGROUND_DISABLED,
        CROSS_DISABLED,
        IMAGE_COUNT
    };
    struct ImageState {
        Retained<Sprite> sprite;
        bool loaded = false;
        bool adaptDirty = true;
        std::string file;
        TextureResType texType = TextureResType::LOCAL;
    };

    void loadImage(Image which, const std::string& file, TextureResType type);
    void fitImage(Image which);
    RenderFile renderFile(Image which) const;

    ImageState _images[IMAGE_COUNT];
    bool _isSelected = true;
    float _zoomScale = 0.1f;
    float _backgroundScaleX = 1.0f;
    float _backgroundScaleY = 1.0f;
};

} // namespace ui
} // namespace ge

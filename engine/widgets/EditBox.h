#pragma once
// A box the player edits with the platform's text control. While idle the
// game draws it (a nine-slice background, the text or its placeholder); a tap
// opens the platform control over it, and what happens is told to an
// optional delegate and to a script handler ("began", "changed", "ended",
// "return").
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/IMEDispatcher.h"
#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

class EditBox;
class EditBoxImpl;
class Scale9Sprite;

// What a native observer of the box hears.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

class EditBox : public Widget, public IMEDelegate {
public:
    // The keyboard and control kind; the codes are the scripts'.
    enum class InputMode : std::int32_t {
        ANY = 0, // multi-line
        EMAIL_ADDRESS = 1,
        NUMERIC = 2,
        PHONE_NUMBER = 3,
        URL = 4,
        DECIMAL = 5,
        SINGLE_LINE = 6
    };
    enum class InputFlag : std::int32_t {
        PASSWORD = 0,
        SENSITIVE = 1,
        INITIAL_CAPS_WORD = 2,
        INITIAL_CAPS_SENTENCE = 3,
        INITIAL_CAPS_ALL_CHARACTERS = 4,
        LOWERCASE_ALL_CHARACTERS = 5
    };
    enum class KeyboardReturnType : std::int32_t {
        DEFAULT = 0,
        DONE = 1,
        SEND = 2,
        SEARCH = 3,
        GO = 4
    };

    // Null when the background cannot be made.
    static EditBox* create(const Size& size, const std::string& normalImage,
                           TextureResType texType = TextureResType::LOCAL);
    // The pressed and disabled sprites are accepted and not used.
    static EditBox* create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite = nullptr,
                           Scale9Sprite* disabledSprite = nullptr);

    bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage,
                                         TextureResType texType = TextureResType::LOCAL);
    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite);

    ~EditBox() override;

    std::string getDescription() const override { return "EditBox"; }

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // The Lua handler called with the event name and the box; the box owns it.
    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    int getScriptEditBoxHandler() const { return _scriptEditBoxHandler; }

    void setText(const char* text);
    const char* getText() const;
    void setFont(const std::string& fontName, int fontSize);
    void setFontName(const char* fontName);
    void setFontSize(int fontSize);
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    void setPlaceholderFont(const std::string& fontName, int fontSize);
    void setPlaceholderFontName(const char* fontName);
    void setPlaceholderFontSize(int fontSize);
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    void setPlaceHolder(const char* placeholder);
    const char* getPlaceHolder() const { return _placeHolder.c_str(); }
    void setInputMode(InputMode inputMode);
    void setInputFlag(InputFlag inputFlag);
    void setMaxLength(int maxLength);
    int getMaxLength() const { return _maxLength; }
    void setReturnType(KeyboardReturnType returnType);
    // The platform control is open for typing.
    bool isEditing() const;

    void setPosition(const Vec2& position) override;
    using Widget::setPosition;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // Opens the platform control when a touch ends on the box.
    void touchDownAction(Ref* sender, TouchEventType type);

    // Moves the box's control out of the keyboard's way and back.
    void keyboardWillShow(KeyboardNotificationInfo& info) override;
    void keyboardDidShow(KeyboardNotificationInfo&) override {}
    void keyboardWillHide(KeyboardNotificationInfo& info) override;
    void keyboardDidHide(KeyboardNotificationInfo&) override {}

    Scale9Sprite* getBackground() const { return _backgroundSprite; }
    EditBoxImpl* getImpl() const { return _editBoxImpl.get(); }

protected:
    EditBox();
    void adaptRenderers() override;

private:
    bool setUp(const Size& size, Scale9Sprite* background);
    void updatePosition(float dt);
    template <class Init>
    static EditBox* make(Init init);

    std::unique_ptr<EditBoxImpl> _editBoxImpl;
    EditBoxDelegate* _delegate = nullptr;
    InputMode _editBoxInputMode = InputMode::SINGLE_LINE;
    InputFlag _editBoxInputFlag = InputFlag::LOWERCASE_ALL_CHARACTERS;
    Retained<Scale9Sprite> _backgroundSprite;
    std::string _text;
    std::string _placeHolder;
    std::string _fontName;
    std::string _placeholderFontName;
    int _fontSize = -1;
    int _placeholderFontSize = -1;
    Color4B _colText = Color4B(255, 255, 255, 255);
    Color4B _colPlaceHolder = Color4B(166, 166, 166, 255);
    int _maxLength = 0;
    float _adjustHeight = 0;
    int _scriptEditBoxHandler = 0;
};

} // namespace ui
} // namespace ge

#pragma once
// The edit box's platform half on this host. The native control is the
// headless host record; keys reach it through the input-method dispatcher
// while it edits, filtered as its keyboard would (digits and a point on the
// decimal pad, digits and "+*#" on the phone pad, no blanks in an e-mail
// address) and capitalised as its input flag asks. Nothing draws the record,
// so the box's own labels stay up while it edits and follow the text.
#include <memory>
#include <string>

#include "engine/widgets/EditBoxImplCommon.h"

namespace ge {
namespace host {
class EditBoxHost;
}

namespace ui {

class EditBoxImplHost : public EditBoxImplCommon {
public:
    explicit EditBoxImplHost(EditBox* editBox);
    ~EditBoxImplHost() override;

    bool isEditing() override;
    const char* getText() override;
    void doAnimationWhenKeyboardMove(float duration, float distance) override;

    host::EditBoxHost* getHost() const { return _host.get(); }

protected:
    void createNativeControl(const Rect& frame) override;
    void setNativeFont(const char* fontName, int fontSize) override;
    void setNativeFontColor(const Color4B& color) override;
    void setNativePlaceholderFont(const char*, int) override {}
    void setNativePlaceholderFontColor(const Color4B&) override {}
    void setNativeInputMode(int inputMode) override;
    void setNativeInputFlag(int inputFlag) override;
    void setNativeReturnType(int returnType) override;
    void setNativeText(const char* text) override;
    void setNativePlaceHolder(const char* text) override;
    void setNativeVisible(bool visible) override;
    void updateNativeFrame(const Rect& rect) override;
    const char* getNativeDefaultFontName() override;
    void nativeOpenKeyboard() override;
    void nativeCloseKeyboard() override;

private:
    class Typing;
    friend class Typing;

    void type(const std::string& typed);
    void deleteBackward();
    void stopTyping();
    bool endEditingUnlessShown();

    std::unique_ptr<host::EditBoxHost> _host;
    std::unique_ptr<Typing> _typing;
    std::string _nativeText;
    std::string _defaultFontName;
    // Expires with this half: a report may destroy the box and it.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace ui
} // namespace ge

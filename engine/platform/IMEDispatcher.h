#pragma once
// Routes typed text from the platform keyboard to the one delegate that
// holds the keyboard, and keyboard notifications to every delegate.
#include "engine/foundation/Geometry.h"

#include <cstddef>
#include <list>
#include <string>

namespace ge {

struct KeyboardNotificationInfo {
    Rect begin; // the keyboard's frame before the animation, view coordinates
    Rect end; // and after it
    float duration = 0; // seconds
};

class IMEDelegate {
public:
    virtual ~IMEDelegate();

    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class IMEDispatcher;

    // Registers with the dispatcher; the destructor unregisters.
    IMEDelegate();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    virtual void insertText(const char* text, std::size_t length) {}
    virtual void deleteBackward() {}
    virtual void controlKey(int keyCode) {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(KeyboardNotificationInfo& info) {}
};

class IMEDispatcher {
public:
    static IMEDispatcher* instance();

    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);

    void dispatchInsertText(const char* text, std::size_t length);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

    // The delegate's text; empty without a holder.
    const std::string& getContentText();
    bool isAnyDelegateAttachedWithIME() const { return _holder != nullptr; }
    IMEDelegate* getAttachedDelegate() const { return _holder; }

private:
    IMEDispatcher() = default;
    bool isListed(IMEDelegate* delegate) const;
    using Notify = void (IMEDelegate::*)(KeyboardNotificationInfo&);
    void notifyAll(Notify notify, KeyboardNotificationInfo& info);

    std::list<IMEDelegate*> _delegates; // newest first
    IMEDelegate* _holder = nullptr;
};

} // namespace ge

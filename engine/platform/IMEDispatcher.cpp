/*
 * Keeps a list of registered delegates and one holder drawn from it: typed text and backspaces go
 * to the holder alone, keyboard notifications to the whole list. A delegate enters the list in its
 * constructor and leaves it in its destructor. Taking or giving up the keyboard first asks the
 * can-callbacks and afterwards tells the did-callbacks. Those callbacks may change the list or the
 * holder, so both are checked again before they are relied on.
 */
#include "engine/platform/IMEDispatcher.h"

#include <algorithm>
#include <vector>

namespace ge {

namespace {

const std::string& emptyText()
{
    // The getters return a reference, so the empty text must outlive the call; a local string
    // would dangle.
    static const std::string empty;
    return empty;
}

} // namespace

IMEDelegate::IMEDelegate()
{
    IMEDispatcher::instance()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::instance()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::instance()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::instance()->detachDelegateWithIME(this);
}

const std::string& IMEDelegate::getContentText()
{
    return emptyText();
}

IMEDispatcher* IMEDispatcher::instance()
{
    static IMEDispatcher dispatcher;
    return &dispatcher;
}

bool IMEDispatcher::isListed(IMEDelegate* delegate) const
{
    return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (delegate && !isListed(delegate))
        _delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    if (!delegate || !isListed(delegate))
        return;
    // A holder that leaves must be forgotten, or the next typed text would go through a dangling
    // pointer. No didDetachWithIME is sent, as the call may come from the base destructor, when
    // derived overrides are gone.
    if (_holder == delegate)
        _holder = nullptr;
    _delegates.remove(delegate);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || !isListed(delegate))
        return false;
    if (_holder) {
        // Attaching the present holder again succeeds without running a callback.
        if (_holder == delegate)
            return true;
        // Each answer may come from a script that destroys either delegate:
        // both are looked up again after it.
        if (!_holder->canDetachWithIME() || !isListed(delegate) || !delegate->canAttachWithIME())
            return false;
        // Read again because the answers above may have emptied or changed the holder. It is
        // cleared before the callback, so code run there finds the keyboard free.
        if (IMEDelegate* old = _holder) {
            _holder = nullptr;
            old->didDetachWithIME();
        }
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    // The old holder's callback may have removed the newcomer.
    if (!isListed(delegate))
        return false;
    // Set before the callback, so that a delegate asking in didAttachWithIME already finds itself
    // the holder.
    _holder = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || delegate != _holder)
        return false;
    if (!delegate->canDetachWithIME())
        return false;
    // The answer may have destroyed the delegate or given the keyboard to another.
    if (delegate != _holder)
        return false;
    _holder = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, std::size_t length)
{
    if (!text || length == 0 || !_holder)
        return;
    _holder->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_holder)
        _holder->deleteBackward();
}

const std::string& IMEDispatcher::getContentText()
{
    return _holder ? _holder->getContentText() : emptyText();
}

void IMEDispatcher::notifyAll(Notify notify, KeyboardNotificationInfo& info)
{
    // Walk a copy, skipping delegates that a callback has removed.
    const std::vector<IMEDelegate*> delegates(_delegates.begin(), _delegates.end());
    // A delegate that a callback registers during the walk is not in the copy, so the walk does
    // not take it up.
    for (IMEDelegate* delegate : delegates)
        if (isListed(delegate))
            (delegate->*notify)(info);
}

void IMEDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardWillShow, info);
}

void IMEDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardDidShow, info);
}

void IMEDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardWillHide, info);
}

void IMEDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardDidHide, info);
}

} // namespace ge

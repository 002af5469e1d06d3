/*
 * Wraps a native web view as a scene widget. Navigation commands pass straight to the host, except
 * that loadURL() first checks the scheme. Page events return through four functions installed in
 * the constructor, which look up the current listener at the time of the call, so listeners can be
 * set or replaced later. Drawing and the enter, exit and visibility calls keep the native view
 * matched to the widget.
 */
#include "engine/widgets/WebView.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/host/native-widgets/WebViewHost.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace ge {
namespace experimental {
namespace ui {

WebView* WebView::create()
{
    auto* view = new (std::nothrow) WebView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

WebView::WebView()
{
    // The host calls through copies of these: a callback may destroy this widget.
    host::WebViewHost::Callbacks callbacks;
    // A listener decides alone and its answer is final, even for other schemes. The http and https
    // rule applies only when no listener is set.
    callbacks.shouldStartLoading = [this](const std::string& url) {
        if (ShouldStartLoading callback = _onShouldStartLoading)
            return callback(this, url);
        if (isOpenableURL(url))
            return true;
        log("WebView: %s not opened", StringUtils::urlForLog(url).c_str());
        return false;
    };
    callbacks.didFinishLoading = [this](const std::string& url) {
        if (WebViewCallback callback = _onDidFinishLoading)
            callback(this, url);
    };
    callbacks.didFailLoading = [this](const std::string& url) {
        if (WebViewCallback callback = _onDidFailLoading)
            callback(this, url);
    };
    callbacks.onJsCallback = [this](const std::string& url) {
        if (WebViewCallback callback = _onJSCallback)
            callback(this, url);
    };
    // The host is created last, once all four functions are filled in, and takes them over by
    // move.
    _impl = std::make_unique<host::WebViewHost>(std::move(callbacks));
}

// Defined here, where the host class is complete, as destroying a unique_ptr to it requires.
WebView::~WebView() = default;

bool WebView::isOpenableURL(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0;
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _impl->setJavascriptInterfaceScheme(scheme);
}

void WebView::loadHTMLString(const std::string& string, const std::string& baseURL)
{
    _impl->loadHTMLString(string, baseURL);
}

void WebView::loadURL(const std::string& url)
{
    // Checked before the host sees the address and without asking the listener, so a listener that
    // accepts other schemes does not widen what this call loads.
    if (!isOpenableURL(url)) {
        log("WebView: %s not opened", StringUtils::urlForLog(url).c_str());
        return;
    }
    _impl->loadURL(url);
}

void WebView::loadFile(const std::string& fileName)
{
    _impl->loadFile(fileName);
}

void WebView::stopLoading()
{
    _impl->stopLoading();
}

void WebView::reload()
{
    _impl->reload();
}

bool WebView::canGoBack()
{
    return _impl->canGoBack();
}

bool WebView::canGoForward()
{
    return _impl->canGoForward();
}

void WebView::goBack()
{
    _impl->goBack();
}

void WebView::goForward()
{
    _impl->goForward();
}

void WebView::evaluateJS(const std::string& js)
{
    _impl->evaluateJS(js);
}

void WebView::setScalesPageToFit(bool scalesPageToFit)
{
    _impl->setScalesPageToFit(scalesPageToFit);
}

void WebView::setBounces(bool bounce)
{
    _impl->setBounces(bounce);
}

void WebView::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    // Runs on each draw and hands over the flags, leaving it to the host to decide whether
    // anything must move.
    _impl->draw(*this, flags);
}

void WebView::setVisible(bool visible)
{
    Widget::setVisible(visible);
    // A show request outside a running scene only changes the widget's flag; onEnter() reads that
    // flag and shows the native view then.
    if (!visible || isRunning())
        _impl->setVisible(visible);
}

void WebView::onEnter()
{
    Widget::onEnter();
    if (isVisible())
        _impl->setVisible(true);
}

void WebView::onExit()
{
    Widget::onExit();
    // Hides the native view without touching the widget's own flag, so entering a scene again
    // brings it back.
    _impl->setVisible(false);
}

ge::ui::Widget* WebView::createCloneInstance()
{
    return WebView::create();
}

// A clone keeps its own native view: only the callbacks are copied.
void WebView::copyOwnProperties(ge::ui::Widget* model)
{
    auto* view = dynamic_cast<WebView*>(model);
    if (!view)
        return;
    // The clone's own constructor functions call these copies, so a shared listener receives the
    // clone as sender, not the model.
    _onShouldStartLoading = view->_onShouldStartLoading;
    _onDidFinishLoading = view->_onDidFinishLoading;
    _onDidFailLoading = view->_onDidFailLoading;
    _onJSCallback = view->_onJSCallback;
}

} // namespace ui
} // namespace experimental
} // namespace ge

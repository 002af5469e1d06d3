/*
 * Records what a web view would load, its history and its frame, and passes navigation results to
 * the widget's callbacks. The load methods and allowed page requests meet in navigate, which adds
 * to the history and marks the view as loading until finishLoad, failLoad or stopLoading clears
 * the mark. The view is made on first need, so methods that can run without one check for it.
 * Callbacks may destroy the host, so state is settled before they are called.
 */
#include "engine/platform/host/native-widgets/WebViewHost.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/host/device/FileUtilsHost.h"
#include "engine/scene/Node.h"

#include <cctype>

namespace ge {
namespace host {

namespace {

// Gives the text before the first colon, or nothing when another character than a scheme may hold
// comes before it: "game:run" gives "game", while "/a:b" gives an empty string.
std::string schemeOf(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return "";
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        // The cast is needed because isalnum is undefined for negative char values, which bytes
        // above 127 can be.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return "";
    }
    return url.substr(0, colon);
}

} // namespace

WebViewHost::WebViewHost(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

WebViewHost::~WebViewHost() = default;

void WebViewHost::setupWebView()
{
    if (!_view)
        _view = std::make_unique<View>();
}

std::string WebViewHost::fixBaseURL(const std::string& baseURL, const std::string& resourcePath)
{
    std::string url = baseURL;
    // For example, "my pages" with the resource path "/app/res/" becomes "/app/res/my%20pages/".
    // An empty base URL gives the resource folder itself.
    if (url.empty() || url[0] != '/') {
        std::string root = resourcePath;
        // Trailing slashes go first so that the join below puts exactly one between the two parts.
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        url = root + "/" + url;
    }
    std::string escaped;
    for (char c : url) {
        if (c == ' ')
            escaped += "%20";
        else
            escaped += c;
    }
    if (escaped.empty() || escaped.back() != '/')
        escaped += '/';
    return escaped;
}

std::string WebViewHost::bundleRoot()
{
    FileUtils* files = FileUtils::getInstance();
    if (const auto* host = dynamic_cast<const FileUtilsHost*>(files))
        return host->getBundleRoot();
    return files->getDefaultResourceRootPath();
}

void WebViewHost::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    setupWebView();
    _view->html = html;
    _view->baseURL = fixBaseURL(baseURL, bundleRoot());
    // The base URL stands in the history as the address of the HTML page, so currentURL reports
    // it.
    navigate(_view->baseURL, true);
}

void WebViewHost::loadURL(const std::string& url)
{
    setupWebView();
    navigate(url, true);
}

void WebViewHost::loadFile(const std::string& fileName)
{
    setupWebView();
    navigate("file://" + FileUtils::getInstance()->fullPathForFilename(fileName), true);
}

void WebViewHost::navigate(const std::string& url, bool addToHistory)
{
    if (url.empty())
        return; // an unparsable URL loads nothing
    if (addToHistory) {
        // Entries ahead of the current one are dropped, as a new page ends the way forward: with
        // four entries and index 1, two are kept, the new one makes three and the index becomes 2.
        // An empty history has index -1, which resizes to 0.
        _view->history.resize(static_cast<std::size_t>(_view->historyIndex + 1));
        _view->history.push_back(url);
        _view->historyIndex = static_cast<int>(_view->history.size()) - 1;
    }
    _view->loading = true;
}

void WebViewHost::stopLoading()
{
    if (_view)
        _view->loading = false;
}

void WebViewHost::reload()
{
    if (_view && _view->historyIndex >= 0)
        _view->loading = true;
}

bool WebViewHost::canGoBack() const
{
    return _view && _view->historyIndex > 0;
}

bool WebViewHost::canGoForward() const
{
    // An empty history gives 0 < 0 here, so there is nothing to go forward to.
    return _view && _view->historyIndex + 1 < static_cast<int>(_view->history.size());
}

void WebViewHost::goBack()
{
    if (!canGoBack())
        return;
    --_view->historyIndex;
    _view->loading = true;
}

void WebViewHost::goForward()
{
    if (!canGoForward())
        return;
    ++_view->historyIndex;
    _view->loading = true;
}

void WebViewHost::evaluateJS(const std::string& script)
{
    setupWebView();
    _view->evaluatedScripts.push_back(script);
}

void WebViewHost::setBounces(bool bounces)
{
    // Without a view the setting is not kept: a view made later starts with its default.
    // setVisible works the same way, while setScalesPageToFit makes the view.
    if (_view)
        _view->bounces = bounces;
}

void WebViewHost::setScalesPageToFit(bool scalesPageToFit)
{
    setupWebView();
    _view->scalesPageToFit = scalesPageToFit;
}

void WebViewHost::setVisible(bool visible)
{
    if (_view)
        _view->hidden = !visible;
}

void WebViewHost::setFrame(float x, float y, float width, float height)
{
    setupWebView();
    const Rect frame(x, y, width, height);
    // An unchanged frame is skipped, so frameSetCount counts real changes only.
    if (_view->frame.equals(frame))
        return;
    _view->frame = frame;
    ++_view->frameSetCount;
}

// The node's corners in world space become a frame in view points, with the
// y axis running downwards.
void WebViewHost::draw(const Node& node, std::uint32_t flags)
{
    if (!(flags & 1u) || !Director::hasInstance())
        return;
    Director* director = Director::getInstance();
    GLView* glview = director->getOpenGLView();
    if (!glview)
        return;
    const Size frameSize = glview->getFrameSize();
    const float sx = glview->getScaleX(), sy = glview->getScaleY();
    auto* eagl = static_cast<EGLView*>(glview->getEAGLView());
    const float s = eagl ? eagl->contentScaleFactor() : 1.0f;
    const Size win = director->getWinSize();
    // Offsets are taken from the window's centre, scaled to pixels and divided by the content
    // scale. With a 960x640 frame, a 480x320 window and all scales 2, a node from (100, 50) to
    // (300, 150) gives x = (480 - 280) / 2 = 100, y = (320 + 20) / 2 = 170 and a size of 200x100.
    const Vec2 lower = node.convertToWorldSpace(Vec2(0, 0));
    const Vec2 upper = node.convertToWorldSpace(Vec2(node.getContentSize().width, node.getContentSize().height));
    const float x = (frameSize.width / 2 + (lower.x - win.width / 2) * sx) / s;
    const float y = (frameSize.height / 2 - (upper.y - win.height / 2) * sy) / s;
    setFrame(x, y, (upper.x - lower.x) * sx / s, (upper.y - lower.y) * sy / s);
}

bool WebViewHost::requestNavigation(const std::string& url)
{
    // A URL of the script scheme is a message to the widget, not a page: it never reaches
    // shouldStartLoading or the history. An empty scheme turns this off.
    if (!_jsScheme.empty() && schemeOf(url) == _jsScheme) {
        if (const auto onJsCallback = _callbacks.onJsCallback)
            onJsCallback(url);
        return false;
    }
    bool allowed = true;
    // Taken before the call, because the member itself cannot be read once the handler has
    // destroyed this host.
    const std::weak_ptr<const bool> alive = _alive;
    if (const auto shouldStartLoading = _callbacks.shouldStartLoading)
        allowed = shouldStartLoading(url);
    if (allowed && !alive.expired()) { // a widget closed by its handler loads nothing
        setupWebView();
        navigate(url, true);
    }
    return allowed;
}

std::string WebViewHost::currentURL() const
{
    if (!_view || _view->historyIndex < 0)
        return "";
    return _view->history[static_cast<std::size_t>(_view->historyIndex)];
}

void WebViewHost::finishLoad()
{
    if (!_view)
        return;
    // Cleared before the callback, after which the host may be gone. currentURL returns its own
    // string, so the argument outlives the history it came from.
    _view->loading = false;
    if (const auto didFinishLoading = _callbacks.didFinishLoading)
        didFinishLoading(currentURL());
}

void WebViewHost::failLoad(const std::string& failingURL)
{
    if (_view)
        _view->loading = false;
    // An error without a URL still ends the loading but is not reported.
    if (failingURL.empty())
        return;
    if (const auto didFailLoading = _callbacks.didFailLoading)
        didFailLoading(failingURL);
}

} // namespace host
} // namespace ge

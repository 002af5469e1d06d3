#pragma once
// The native half of the web view on this host. There is no browser engine:
// the "web view" is a headless record of what was loaded, its frame and its
// history, and tests drive navigation through the same delegate steps a
// device web view reports (should start, finished, failed).

#include "engine/foundation/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {

class Node;

namespace host {

class WebViewHost {
public:
    // Called through copies: the widget may destroy this host (and the
    // stored callbacks) in any of them.
    struct Callbacks {
        std::function<bool(const std::string& url)> shouldStartLoading;
        std::function<void(const std::string& url)> didFinishLoading;
        std::function<void(const std::string& url)> didFailLoading;
        std::function<void(const std::string& url)> onJsCallback;
    };

    // The stand-in web view, made on first need.
    struct View {
        Rect frame;
        bool hidden = false;
        bool bounces = true;
        bool scalesPageToFit = false;
        std::string html; // the last HTML string loaded
        std::string baseURL; // its base URL after the fix-up
        std::vector<std::string> history;
        int historyIndex = -1;
        std::vector<std::string> evaluatedScripts;
        int frameSetCount = 0;
        bool loading = false;
    };

    explicit WebViewHost(Callbacks callbacks = {});
    ~WebViewHost();

    void setCallbacks(Callbacks callbacks) { _callbacks = std::move(callbacks); }
    void setJavascriptInterfaceScheme(const std::string& scheme) { _jsScheme = scheme; }
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadURL(const std::string& url);
    // The name is resolved to a full path by the file utilities.
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void evaluateJS(const std::string& script);
    void setBounces(bool bounces);
    void setScalesPageToFit(bool scalesPageToFit);
    void setVisible(bool visible);
    // Places the view over the node when its transform changed (flag bit 0).
    void draw(const Node& node, std::uint32_t flags);
    void setFrame(float x, float y, float width, float height);

    // The base URL a relative one is resolved against: the bundle's resources.
    static std::string fixBaseURL(const std::string& baseURL, const std::string& resourcePath);
    // The folder the host's file utilities treat as the application bundle.
    static std::string bundleRoot();

    // ---- what the page does (test driver)
    // A navigation request from the page or a link: false when it is not followed.
    bool requestNavigation(const std::string& url);
    void finishLoad();
    // An error with (or without) a failing URL.
    void failLoad(const std::string& failingURL);

    const View* view() const { return _view.get(); }
    std::string currentURL() const;

private:
    void setupWebView();
    void navigate(const std::string& url, bool addToHistory);

    Callbacks _callbacks;
    std::string _jsScheme;
    std::unique_ptr<View> _view;
    // Expires with this host: a handler may destroy it.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace host
} // namespace ge

#pragma once
// A widget that places the platform's web view over the GL view at its
// screen rectangle and forwards commands to it. Pages may come from server
// data, so only http and https URLs are opened unless the script's
// should-start-loading callback decides otherwise.

#include "engine/widgets/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace ge {
namespace host {
class WebViewHost;
}
namespace experimental {
namespace ui {

class WebView : public ge::ui::Widget {
public:
    using ShouldStartLoading = std::function<bool(WebView* sender, const std::string& url)>;
    using WebViewCallback = std::function<void(WebView* sender, const std::string& url)>;

    static WebView* create();

    WebView();
    ~WebView() override;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadHTMLString(const std::string& string, const std::string& baseURL = "");
    // Refused with a log line unless http or https.
    void loadURL(const std::string& url);
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounce);

    void setOnShouldStartLoading(const ShouldStartLoading& callback) { _onShouldStartLoading = callback; }
    void setOnDidFinishLoading(const WebViewCallback& callback) { _onDidFinishLoading = callback; }
    void setOnDidFailLoading(const WebViewCallback& callback) { _onDidFailLoading = callback; }
    ShouldStartLoading getOnShouldStartLoading() const { return _onShouldStartLoading; }
    WebViewCallback getOnDidFinishLoading() const { return _onDidFinishLoading; }
    WebViewCallback getOnDidFailLoading() const { return _onDidFailLoading; }
    WebViewCallback getOnJSCallback() const { return _onJSCallback; }

    // The schemes a page may be opened with by default.
    static bool isOpenableURL(const std::string& url);
    // The native side, for the host's test driver.
    host::WebViewHost* getHost() const { return _impl.get(); }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;

protected:
    ge::ui::Widget* createCloneInstance() override;
    void copyOwnProperties(ge::ui::Widget* model) override;

private:
    ShouldStartLoading _onShouldStartLoading;
    WebViewCallback _onDidFinishLoading;
    WebViewCallback _onDidFailLoading;
    WebViewCallback _onJSCallback;
    std::unique_ptr<host::WebViewHost> _impl;
};

} // namespace ui
} // namespace experimental
} // namespace ge

#pragma once

#include "engine/platform/GLView.h"

#include <cstdint>
#include <memory>

namespace ge {

namespace host {
class EGLView;
}

// The engine's GL view on this host: drives an EGLView (headless surface).
class GLViewImpl : public GLView {
public:
    // Takes the view over; null when none is given. Frame and design size
    // are the view's pixel size. Autoreleased.
    static GLViewImpl* createWithEAGLView(std::unique_ptr<host::EGLView> view);
    // A new surface of the rectangle (points) with the class-wide formats.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect);
    // Without a screen, "full screen" is the default host window size.
    static GLViewImpl* create(const std::string& viewName);
    static GLViewImpl* createWithFullScreen(const std::string& viewName);
    static constexpr float kDefaultWidth = 960.0f;
    static constexpr float kDefaultHeight = 640.0f;

    // Class-wide formats from the GL context attributes.
    static void convertAttrs();
    static const std::string& getPixelFormat();
    static std::uint32_t getDepthFormat();

    ~GLViewImpl() override;

    void end() override;
    bool isOpenGLReady() override { return _view != nullptr; }
    void swapBuffers() override;
    void finishSwap() override;
    void pollEvents() override;
    void setIMEKeyboardState(bool open) override;
    bool setContentScaleFactor(float contentScaleFactor) override;
    float getContentScaleFactor() const override;
    Size getSurfaceSize() const override;
    bool isRetinaDisplay() const override { return getContentScaleFactor() == 2.0f; }
    void* getEAGLView() const override { return _view.get(); }
    host::EGLView* getHostView() const { return _view.get(); }

private:
    explicit GLViewImpl(std::unique_ptr<host::EGLView> view);

    std::unique_ptr<host::EGLView> _view;
};

} // namespace ge

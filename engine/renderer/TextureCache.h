#pragma once
// One texture per image file. Files load synchronously on the main thread or
// asynchronously on one loading thread that only decodes; textures are made
// on the main thread by a per-frame delivery callback, in request order.
#include "engine/foundation/Ref.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace ge {

class Image;
class Texture2D;

class TextureCache : public Ref {
public:
    using Callback = std::function<void(Texture2D*)>;

    // Main thread; an asynchronous load looks for the companion named by the
    // suffix in force when it was asked for.
    static void setETC1AlphaFileSuffix(const std::string& suffix);
    static const std::string& getETC1AlphaFileSuffix();

    TextureCache();
    ~TextureCache() override;
    virtual std::string getDescription() const;

    // Null when the file is missing, undecodable or refused by GL.
    Texture2D* addImage(const std::string& path);
    Texture2D* addImage(Image* image, const std::string& key);
    virtual void addImageAsync(const std::string& path, const Callback& callback);
    virtual void unbindImageAsync(const std::string& filename);
    virtual void unbindAllImageAsync();

    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();
    void removeUnusedTextures();
    std::string getTextureFilePath(Texture2D* texture) const;
    bool reloadTexture(const std::string& fileName);
    void renameTextureWithKey(const std::string& srcName, const std::string& dstName);
    std::string getCachedTextureInfo() const;
    // Ends the loader; the loads still pending are answered with null at the
    // end of the next scheduler update (or let go of at the director's end).
    void waitForQuit();

    // The delivery callback; scheduled on the director's scheduler while requests are pending.
    void deliverLoadedImages(float dt);
    int getPendingCount() const { return _asyncRefCount; }

private:
    struct AsyncStruct;
    void loaderThreadMain();
    void dropPendingLoads();
    // Schedules the delivery while loads are pending, unless it is there.
    void armDelivery();
    std::unordered_map<std::string, Texture2D*>::const_iterator find(const std::string& key) const;
    void attachNinePatch(Texture2D* texture, Image* image, const std::string& path) const;
    void attachAlpha(Texture2D* texture, Image* alphaImage, int pixelFormat) const;

    std::thread* _loadingThread = nullptr;
    std::deque<AsyncStruct*> _asyncStructQueue;
    std::deque<AsyncStruct*> _requestQueue;
    std::deque<AsyncStruct*> _responseQueue;
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    bool _quitWaited = false;
    int _asyncRefCount = 0;
    std::unordered_map<std::string, Texture2D*> _textures;
};

} // namespace ge

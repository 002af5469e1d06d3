/*
 * Maps file paths and free keys to shared GL textures and holds one reference to each. A direct
 * load decodes and uploads at once. An asynchronous one passes through two threads: addImageAsync
 * queues a request, the loader thread decodes its file, and deliverLoadedImages, run by the
 * scheduler, makes the texture and calls the handler. The request and response queues are shared
 * and have a mutex each, while the texture map and the list of pending requests belong to the main
 * thread. waitForQuit must end the loader before pending requests can be freed.
 */
#include "engine/renderer/TextureCache.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"
#include "engine/platform/NinePatchImageParser.h"
#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

namespace ge {

namespace {
// Appended to the whole file name, extension included: "a.pkm" looks for "a.pkm@alpha". An empty
// suffix turns the search for companions off.
std::string s_etc1AlphaFileSuffix = "@alpha";

// One file is one texture however it is named: "x", "./x", "././x" and
// "a//x" are one key. A name that climbs ("d/../x") takes the file's real
// path, since "d" may be a link; a file not on disk keeps its plain form.
std::string textureKey(const std::string& fullPath)
{
    if (fullPath.empty())
        return fullPath;
    const std::filesystem::path path(fullPath);
    const std::filesystem::path normal = path.lexically_normal();
    const bool climbs =
        std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) { return part == ".."; });
    if (climbs) {
        char resolved[PATH_MAX];
        // realpath fails for a file that does not exist, and the plain form below then serves as
        // the key.
        if (::realpath(fullPath.c_str(), resolved))
            return resolved;
    }
    return normal.string();
}
} // namespace

// One asynchronous load, made and deleted on the main thread. Between the two shared queues the
// loader alone works on the images and loadSuccess. It leaves the callback alone, which is why the
// unbind methods may clear that at any moment without a lock.
struct TextureCache::AsyncStruct {
    AsyncStruct(const std::string& fn, const Callback& f, PixelFormat format)
        : filename(fn),
          callback(f),
          // Made at the call, with the limits of that moment; the loader
          // decodes inside it. Of its own: a load on the caller's thread is
          // not shared with another thread.
          load(std::make_shared<LoadBudget>()),
          pixelFormat(format),
          // Named here on the main thread: the suffix may change while the loader works.
          alphaFilename(s_etc1AlphaFileSuffix.empty() ? std::string() : fn + s_etc1AlphaFileSuffix)
    {
        image = new Image();
        imageAlpha = new Image();
    }
    ~AsyncStruct()
    {
        image->release();
        imageAlpha->release();
    }

    std::string filename;
    Callback callback;
    Image* image;
    Image* imageAlpha;
    std::shared_ptr<LoadBudget> load;
    PixelFormat pixelFormat;
    std::string alphaFilename; // empty: no companion is looked for
    // Written by the loader before it queues the response and read after the main thread has taken
    // it; the response mutex orders the two.
    bool loadSuccess = false;
};

void TextureCache::setETC1AlphaFileSuffix(const std::string& suffix)
{
    s_etc1AlphaFileSuffix = suffix;
}

const std::string& TextureCache::getETC1AlphaFileSuffix()
{
    return s_etc1AlphaFileSuffix;
}

TextureCache::TextureCache()
{
    // Loads on their way when a script removes every timer still arrive.
    DirectorHooks::add(DirectorHooks::Phase::TIMERS_REMOVED, DirectorHooks::SERVICE_UPDATES, "texture loads", [] {
        if (Director::hasInstance())
            if (TextureCache* cache = Director::getInstance()->getTextureCache())
                cache->armDelivery();
    });
}

TextureCache::~TextureCache()
{
    // The owner waits for the loader first, which drops the pending loads;
    // never leave a joinable thread behind.
    if (!_quitWaited)
        waitForQuit();
    // Gives up the cache's own references; a texture retained elsewhere lives on.
    for (auto& entry : _textures)
        entry.second->release();
    delete _loadingThread;
}

std::string TextureCache::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
    return text;
}

std::unordered_map<std::string, Texture2D*>::const_iterator TextureCache::find(const std::string& key) const
{
    // The key is tried as given first, since a texture added from an Image may have a key that is
    // no path. Only then is it resolved as a file name.
    auto it = _textures.find(key);
    if (it == _textures.end())
        it = _textures.find(textureKey(FileUtils::getInstance()->fullPathForFilename(key)));
    return it;
}

void TextureCache::attachNinePatch(Texture2D* texture, Image* image, const std::string& path) const
{
    if (!NinePatchImageParser::isNinePatchImage(path))
        return;
    // The insets are read from the decoded picture, so this has to run before the image is
    // released.
    NinePatchImageParser parser(
        image, Rect(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())), false);
    texture->addSpriteFrameCapInset(nullptr, parser.parseCapInset());
}

void TextureCache::attachAlpha(Texture2D* texture, Image* alphaImage, int pixelFormat) const
{
    auto* alpha = new (std::nothrow) Texture2D();
    if (!alpha)
        return;
    if (alpha->initWithImage(alphaImage, static_cast<PixelFormat>(pixelFormat)))
        texture->setAlphaTexture(alpha);
    // Drops the reference from new whether or not the upload worked. A companion that fails leaves
    // the texture usable without one.
    alpha->release();
}

// The texture returned is held by the cache's reference alone: a caller that keeps it must retain
// it, or removing it from the cache may destroy it. Null stands for a file not found, not decoded
// or not uploaded, and nothing is cached then.
Texture2D* TextureCache::addImage(const std::string& path)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = textureKey(files->fullPathForLoading(path));
    if (fullPath.empty())
        return nullptr;
    auto it = _textures.find(fullPath);
    if (it != _textures.end())
        return it->second;

    // A picture named on its own is a load of its own (one a map or a layout
    // names joins theirs): its file and pixels count against the limits.
    LoadBudget::Use load;
    auto* image = new (std::nothrow) Image();
    if (!image)
        return nullptr;
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture || !texture->initWithImage(image)) {
        if (texture)
            texture->release();
        image->release();
        return nullptr;
    }
    // The reference from new passes to the map here, so there is no release on this path.
    _textures[fullPath] = texture;

    // The companion is optional: the texture is already cached, and a missing or unreadable one
    // does not fail the load.
    if (image->getFileType() == Image::Format::ETC && !s_etc1AlphaFileSuffix.empty() &&
        files->isFileExist(path + s_etc1AlphaFileSuffix)) {
        auto* alphaImage = new (std::nothrow) Image();
        if (alphaImage && alphaImage->initWithImageFile(files->fullPathForFilename(path + s_etc1AlphaFileSuffix)))
            attachAlpha(texture, alphaImage, static_cast<int>(Texture2D::getDefaultAlphaPixelFormat()));
        if (alphaImage)
            alphaImage->release();
    }
    attachNinePatch(texture, image, path);
    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key)
{
    // The key is used exactly as given, without becoming a path. If it is taken, the cached
    // texture is returned and the image is ignored.
    auto it = _textures.find(key);
    if (it != _textures.end())
        return it->second;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture)
        return nullptr;
    // A texture GL refused is not cached.
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    _textures[key] = texture;
    // The map keeps the reference from new. This extra one lasts until the autorelease pool
    // drains, so the result outlives a removal from the cache in the meantime.
    texture->retain();
    texture->autorelease();
    return texture;
}

// The handler may run before this returns, when the texture is cached or the load cannot start;
// otherwise it runs later from deliverLoadedImages. Callers must be ready for both.
void TextureCache::addImageAsync(const std::string& path, const Callback& callback)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = textureKey(files->fullPathForLoading(path));
    auto it = _textures.find(fullPath);
    if (it != _textures.end()) {
        if (callback)
            callback(it->second);
        return;
    }
    // After waitForQuit no loader serves requests: answer at once rather than never.
    if (fullPath.empty() || !files->isFileExist(fullPath) || _quitWaited) {
        if (callback)
            callback(nullptr);
        return;
    }
    if (!_loadingThread) {
        _needQuit = false;
        _loadingThread = new (std::nothrow) std::thread(&TextureCache::loaderThreadMain, this);
        if (!_loadingThread) {
            if (callback)
                callback(nullptr);
            return;
        }
    }
    // Counted before arming, because armDelivery does nothing while the count is 0.
    ++_asyncRefCount;
    armDelivery();

    auto* request = new AsyncStruct(fullPath, callback, Texture2D::getDefaultAlphaPixelFormat());
    // Both queues receive requests in the same order. Delivery relies on that when it drops the
    // oldest pending entry without comparing it.
    _asyncStructQueue.push_back(request);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
}

void TextureCache::loaderThreadMain()
{
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            // Checking and sleeping under the lock: no notification is missed.
            std::unique_lock<std::mutex> lock(_requestMutex);
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
            // Quitting goes before requests still queued; those stay for dropPendingLoads to
            // answer.
            if (_needQuit)
                break;
            request = _requestQueue.front();
            _requestQueue.pop_front();
        }
        // A picture the load's limits cut is named in the log and delivered as null.
        LoadBudget::Use load(request->load);
        request->loadSuccess = request->image->initWithImageFileThreadSafe(request->filename);
        // The result of the companion is not recorded, so a failure there leaves the picture
        // itself a success.
        if (request->loadSuccess && request->image->getFileType() == Image::Format::ETC &&
            !request->alphaFilename.empty() && FileUtils::getInstance()->isFileExist(request->alphaFilename))
            request->imageAlpha->initWithImageFileThreadSafe(request->alphaFilename);
        std::lock_guard<std::mutex> lock(_responseMutex);
        _responseQueue.push_back(request);
    }
}

void TextureCache::deliverLoadedImages(float)
{
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            // The lock covers just the taking of one response. A handler may call waitForQuit,
            // which joins the loader, and the loader may need this very mutex to finish.
            std::lock_guard<std::mutex> lock(_responseMutex);
            if (_responseQueue.empty())
                break;
            request = _responseQueue.front();
            _responseQueue.pop_front();
        }
        // One loader serves requests in order: the response is the oldest pending request.
        _asyncStructQueue.pop_front();

        Texture2D* texture = nullptr;
        // Looked up again because the file may have been cached since the request, by a direct
        // load or by an earlier request for it. The pixels decoded here are then dropped and the
        // handler gets the shared texture.
        auto it = _textures.find(request->filename);
        if (it != _textures.end()) {
            texture = it->second;
        } else if (request->loadSuccess) {
            texture = new (std::nothrow) Texture2D();
            if (texture && texture->initWithImage(request->image, request->pixelFormat)) {
                attachNinePatch(texture, request->image, request->filename);
                _textures[request->filename] = texture;
                // As in addImage from an Image: the handler may remove the texture from the cache
                // and still use its pointer until the pool drains.
                texture->retain();
                texture->autorelease();
                if (request->imageAlpha->getFileType() == Image::Format::ETC)
                    attachAlpha(texture, request->imageAlpha, static_cast<int>(request->pixelFormat));
            } else {
                if (texture)
                    texture->release();
                texture = nullptr;
            }
        }
        // Answered before its handler runs, which may quit the loader and
        // drop (and count out) the loads still pending.
        const Callback callback = std::move(request->callback);
        delete request;
        --_asyncRefCount;
        if (callback)
            callback(texture);
    }
    // Tested after the handlers have run, since one of them may have asked for another load and so
    // still need the delivery.
    if (_asyncRefCount == 0 && Director::hasInstance())
        Director::getInstance()->getScheduler()->unschedule(GE_SCHEDULE_SELECTOR(TextureCache::deliverLoadedImages),
                                                            this);
}

void TextureCache::unbindImageAsync(const std::string& filename)
{
    if (_asyncStructQueue.empty())
        return;
    const std::string fullPath = textureKey(FileUtils::getInstance()->fullPathForFilename(filename));
    // Clears the handler of each pending request for the file, as there may be several. The load
    // itself goes on and its texture is still cached.
    for (AsyncStruct* request : _asyncStructQueue)
        if (request->filename == fullPath)
            request->callback = nullptr;
}

void TextureCache::unbindAllImageAsync()
{
    for (AsyncStruct* request : _asyncStructQueue)
        request->callback = nullptr;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto it = find(key);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    // A load of the same file still on its way is not cancelled and will cache the texture again
    // when it arrives.
    auto it = find(key);
    if (it == _textures.end())
        return;
    it->second->release();
    _textures.erase(it);
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture)
        return;
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            texture->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures)
        entry.second->release();
    _textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 means the cache is the sole holder. A texture just delivered or added from
        // an Image has a second reference until the pool drains, so it survives a call made before
        // that.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const
{
    for (const auto& entry : _textures)
        if (entry.second == texture)
            return entry.first;
    return std::string();
}

// Decodes the file again into the existing Texture2D, so everyone holding that object gets the new
// pixels without a new pointer. A file not cached yet is simply added.
bool TextureCache::reloadTexture(const std::string& fileName)
{
    const std::string fullPath = textureKey(FileUtils::getInstance()->fullPathForFilename(fileName));
    if (fullPath.empty())
        return false;
    auto it = _textures.find(fullPath);
    if (it == _textures.end())
        return addImage(fullPath) != nullptr;
    auto* image = new (std::nothrow) Image();
    bool ok = image && image->initWithImageFile(fullPath) && it->second->initWithImage(image);
    if (image)
        image->release();
    return ok;
}

void TextureCache::renameTextureWithKey(const std::string& srcName, const std::string& dstName)
{
    auto it = find(srcName);
    if (it == _textures.end())
        return;
    // Taken out before the erase below, which invalidates the iterator.
    Texture2D* texture = it->second;
    auto* image = new (std::nothrow) Image();
    // The file of the new name is loaded into the texture first; if it cannot be decoded, the
    // entry keeps its pixels and its key.
    if (image && image->initWithImageFile(dstName)) {
        texture->initWithImage(image);
        const std::string dstPath = textureKey(FileUtils::getInstance()->fullPathForFilename(dstName));
        // Moving the entry leaves the reference count alone, as the map's one reference goes to
        // the new key. If that key is taken, neither entry moves.
        if (!_textures.count(dstPath)) {
            _textures.erase(it);
            _textures[dstPath] = texture;
        }
    }
    if (image)
        image->release();
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string info;
    std::uint32_t totalBytes = 0;
    char line[4096];
    for (const auto& entry : _textures) {
        Texture2D* t = entry.second;
        const unsigned bpp = t->getBitsPerPixelForFormat();
        // Multiplied out before dividing by 8, so formats below one byte a pixel come out right:
        // 64 x 64 at 4 bits is 16384 bits, or 2048 bytes. Mipmaps and alpha companions are not
        // counted.
        const std::uint32_t bytes = static_cast<std::uint32_t>(t->getPixelsWide()) * t->getPixelsHigh() * bpp / 8;
        totalBytes += bytes;
        std::snprintf(line, sizeof line, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                      static_cast<unsigned long>(t->getReferenceCount()), static_cast<unsigned long>(t->getName()),
                      static_cast<unsigned long>(t->getPixelsWide()), static_cast<unsigned long>(t->getPixelsHigh()),
                      static_cast<long>(bpp), static_cast<unsigned long>(bytes / 1024));
        info += line;
    }
    std::snprintf(line, sizeof line, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes / 1024),
                  totalBytes / (1024.0f * 1024.0f));
    return info + line;
}

// Ends the loader for good and answers what was pending as failed. It blocks until the picture
// being decoded is done. A second call skips the join and finds nothing left to drop.
void TextureCache::waitForQuit()
{
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // Set under the lock, or the loader could test it, miss the notification and then sleep
        // forever while the join waits.
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    if (_loadingThread && !_quitWaited && _loadingThread->joinable())
        _loadingThread->join();
    // From here on addImageAsync answers uncached files with null instead of starting a new
    // thread, and that holds before any dropped handler is answered.
    _quitWaited = true;
    dropPendingLoads();
}

void TextureCache::armDelivery()
{
    // Asked each time: a reset or a script's unscheduleAll may have removed it.
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (_asyncRefCount > 0 && !scheduler->isScheduled(GE_SCHEDULE_SELECTOR(TextureCache::deliverLoadedImages), this))
        scheduler->schedule(GE_SCHEDULE_SELECTOR(TextureCache::deliverLoadedImages), this, 0, false);
}

void TextureCache::dropPendingLoads()
{
    if (Director::hasInstance())
        Director::getInstance()->getScheduler()->unschedule(GE_SCHEDULE_SELECTOR(TextureCache::deliverLoadedImages),
                                                            this);
    if (_asyncStructQueue.empty())
        return;
    // The loader has ended: every pending request, decoded or not, is ours
    // alone and answered as a failed load.
    std::vector<DroppedLoads::Answer> answers;
    for (AsyncStruct* request : _asyncStructQueue) {
        // The handler moves into the answer because the request is deleted right after. An unbound
        // request leaves an empty answer, so there is one for each load dropped.
        if (request->callback)
            answers.emplace_back([callback = std::move(request->callback)] { callback(nullptr); });
        else
            answers.emplace_back();
        delete request;
    }
    _asyncStructQueue.clear();
    // These two hold pointers that the pending list also held, so they are emptied without
    // deleting. With the loader gone, no lock is needed.
    _requestQueue.clear();
    _responseQueue.clear();
    _asyncRefCount = 0;
    // Handed over last, once the queues are empty and the count is 0, so a handler that calls back
    // into the cache finds it settled.
    DroppedLoads::add("the texture loader quit", std::move(answers));
}

} // namespace ge

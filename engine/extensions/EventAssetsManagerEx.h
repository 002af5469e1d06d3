/*
 * Bundles a status code with the updater, asset, message, error numbers and progress that go with
 * it, set at construction and read through getters. EventListenerAssetsManagerEx casts whatever
 * arrives under the updater's event name to this class without a check, so no other event type may
 * be dispatched under that name.
 */
#pragma once
// One step of a manifest update, dispatched under the updater's own event
// name; it lives only during its dispatch, so listeners copy what they keep.
#include "engine/foundation/Event.h"

#include <string>

namespace ge {
namespace extension {

class AssetsManagerEx;

class EventAssetsManagerEx : public EventCustom {
public:
    enum class EventCode : int {
        NO_LOCAL_MANIFEST = 0,
        MANIFEST_DOWNLOAD_FAILED = 1,
        MANIFEST_PARSE_FAILED = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        UPDATE_PROGRESS = 5,
        ASSET_UPDATED = 6,
        ASSET_UPDATE_FAILED = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
        DECOMPRESS_FAILED = 10
    };

    // The asset id comes before the message; both are strings, so a swapped pair still compiles.
    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code, float percent = 0,
                         float percentByFile = 0, const std::string& assetId = "", const std::string& message = "",
                         int errorCode = 0, int internalErrorCode = 0)
        : EventCustom(eventName),
          _code(code),
          _manager(manager),
          _message(message),
          _assetId(assetId),
          _errorCode(errorCode),
          _internalErrorCode(internalErrorCode),
          _percent(percent),
          _percentByFile(percentByFile)
    {}

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    // Returned by reference into the event: keeping the text takes a std::string copy, not a bound
    // reference.
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    // The default 0 equals libcurl's CURLE_OK.
    int getCURLECode() const { return _errorCode; }
    int getCURLMCode() const { return _internalErrorCode; }
    float getPercent() const { return _percent; }
    float getPercentByFile() const { return _percentByFile; }

private:
    EventCode _code;
    // A plain pointer that the event neither retains nor releases.
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _errorCode;
    int _internalErrorCode;
    float _percent;
    float _percentByFile;
};

} // namespace extension
} // namespace ge

/*
 * Decodes a document in one forward pass over a byte buffer, with a byte and bit position that the
 * read methods share and advance. load() turns a name into bytes, loadFromData() resets the state,
 * and readDocument() takes the header, strings, sequences and node tree in that order, because
 * later parts refer to strings by index. A failed read sets a lasting flag instead of throwing, so
 * a caller can read several values and test the flag once. Document roots and their animation
 * managers gather in a BuilderLoad and are joined when the main load ends.
 */
#include "engine/editor-support/builder/BuilderReader.h"

#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderRecords.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <cstring>
#include <new>

namespace ge::builder {

namespace {

constexpr unsigned char kMagic[4] = {'i', 'b', 'g', 'e'};
// The match must be exact: a document of version 4 is refused just as one of version 6 is.
constexpr int kVersion = 5;
constexpr const char* kExtension = ".gebi";
// One value for the whole process, not one per reader or load.
float s_resolutionScale = 1.0f;

// Clears the node itself and its whole subtree. It has to run before loadFromData() stores the
// managers as user objects, or it would wipe them out again.
void clearUserObjects(Node* node)
{
    node->setUserObject(nullptr);
    for (Node* child : node->getChildren())
        clearUserObjects(child);
}

void stopActionsBelow(Node* node)
{
    node->stopAllActions();
    for (Node* child : node->getChildren())
        stopActionsBelow(child);
}

} // namespace

// Keeps the two lists parallel: a new root adds one entry to both, and a root already listed gets
// its manager replaced in place, so no root appears twice.
void BuilderLoad::set(Node* root, BuilderAnimationManager* manager)
{
    const std::ptrdiff_t index = roots.getIndex(root);
    if (index < 0) {
        roots.pushBack(root);
        managers.pushBack(manager);
    } else {
        managers.replace(static_cast<std::size_t>(index), manager);
    }
}

// The library is retained, but the three interfaces are kept as plain pointers, so they must
// outlive their use by this reader.
BuilderReader::BuilderReader(NodeLoaderLibrary* library, BuilderMemberVariableAssigner* assigner,
                             BuilderSelectorResolver* resolver, NodeLoaderListener* listener)
    : _listener(listener), _memberVariableAssigner(assigner), _selectorResolver(resolver)
{
    assignRetained(_library, library);
    init();
}

// The sprite sheet set is a copy, so sheets the nested reader loads later are not recorded in the
// parent. The document chain comes along so that inclusion cycles can be recognised. Owner, string
// table and animation manager are not taken over; init() makes a separate manager. A null parent
// gives the same reader as the default constructor.
BuilderReader::BuilderReader(BuilderReader* parent)
{
    if (parent) {
        _loadedSpriteSheets = parent->_loadedSpriteSheets;
        assignRetained(_library, parent->_library);
        _listener = parent->_listener;
        _memberVariableAssigner = parent->_memberVariableAssigner;
        _selectorResolver = parent->_selectorResolver;
        _rootPath = parent->_rootPath;
        _documentChain = parent->_documentChain;
    }
    init();
}

BuilderReader::BuilderReader()
{
    init();
}

BuilderReader::~BuilderReader()
{
    if (_owner)
        _owner->release();
    if (_library)
        _library->release();
    if (_animationManager)
        _animationManager->release();
}

// The caller must retain the reader to keep it beyond the current autorelease pool. Null when the
// allocation fails.
BuilderReader* BuilderReader::create(NodeLoaderLibrary* library)
{
    auto* reader = new (std::nothrow) BuilderReader(library);
    if (reader)
        reader->autorelease();
    return reader;
}

bool BuilderReader::init()
{
    auto* manager = new (std::nothrow) BuilderAnimationManager();
    if (!manager)
        return false;
    // The setter takes the reader's own reference, so the release below drops just the one from
    // creation. The manager stays valid afterwards because the reader still holds it.
    setAnimationManager(manager);
    manager->release();
    // A default until loadFromData() puts the given parent size in its place.
    manager->setRootContainerSize(Director::getInstance()->getWinSize());
    return true;
}

void BuilderReader::setAnimationManager(BuilderAnimationManager* manager)
{
    if (manager)
        assignRetained(_animationManager, manager);
}

Node* BuilderReader::load(const std::string& fileName)
{
    return load(fileName, nullptr);
}

Node* BuilderReader::load(const std::string& fileName, Ref* owner)
{
    return load(fileName, owner, Director::getInstance()->getWinSize());
}

Node* BuilderReader::load(const std::string& fileName, Ref* owner, const Size& parentSize)
{
    if (fileName.empty())
        return nullptr;
    std::string name = fileName;
    // The comparison is case-sensitive: "menu" and "menu.GEBI" both get the extension added,
    // "menu.gebi" does not.
    if (!hasSuffix(name, kExtension))
        name += kExtension;
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    // Starts a new chain with this document alone, dropping what an earlier load left.
    _documentChain = {fullPath};
    LoadBudget::Use load; // the document and every file it names count against one load
    return loadFromData(std::make_shared<Data>(files->getDataFromFile(fullPath)), owner, parentSize);
}

Node* BuilderReader::loadFromData(std::shared_ptr<Data> data, Ref* owner, const Size& parentSize)
{
    // The position is -1 only before the first load. A manager set through setAnimationManager()
    // is therefore kept for that first load, while later loads replace it in init(). Sprite sheets
    // already tried stay recorded across loads.
    if (_currentByte != -1) {
        // A reader used again starts from nothing: a second document's
        // strings, timelines and lists must not mix with the first's.
        init();
        _stringTable.clear();
        _ownerOutletNames.clear();
        _ownerOutletNodes.clear();
        _ownerCallbackNames.clear();
        _ownerCallbackNodes.clear();
        _ownerCallbackControlEvents.clear();
        _nodesWithAnimationManagers.clear();
        _animationManagersForNodes.clear();
        _scriptControlled = false;
    }
    // The reader shares ownership of the data because _bytes points into it. Missing data gives a
    // size of 0, which readFileHeader() refuses.
    _data = std::move(data);
    _bytes = _data ? _data->getBytes() : nullptr;
    _size = _data && _bytes ? _data->getSize() : 0;
    _currentByte = 0;
    _currentBit = 0;
    _failed = false;
    assignRetained(_owner, owner);
    _animationManager->setRootContainerSize(parentSize);
    _animationManager->setOwner(_owner);

    auto load = std::make_shared<BuilderLoad>();
    LoadBudget::Use use(load->budget);
    Node* root = readDocument(true, load);
    if (!root) {
        // Nested documents read before the damage may have started their
        // timelines on nodes that are now thrown away.
        for (Node* nestedRoot : load->roots)
            stopActionsBelow(nestedRoot);
        return nullptr;
    }
    // Runs after the whole tree is read, so the sequence starts on complete nodes. An id of -1
    // means that the document starts nothing by itself.
    if (_animationManager->getAutoPlaySequenceId() != -1)
        _animationManager->runAnimationsForSequenceIdTweenDuration(_animationManager->getAutoPlaySequenceId(), 0);
    // Follows the clearing of user objects in readDocument(). Roots of nested documents are in the
    // same list, so they get their own managers here too.
    for (std::size_t i = 0; i < load->roots.size(); ++i) {
        load->roots.at(i)->setUserObject(load->managers.at(i));
        if (_scriptControlled) {
            _nodesWithAnimationManagers.pushBack(load->roots.at(i));
            _animationManagersForNodes.pushBack(load->managers.at(i));
        }
    }
    return root;
}

Node* BuilderReader::readDocument(bool cleanUp, std::shared_ptr<BuilderLoad> load)
{
    if (!readFileHeader())
        return nullptr;
    if (!readStringTable() || !readSequenceTable())
        return nullptr;
    // Stored before the tree is read, so that code called during readNodeTree() can reach the
    // shared load through getAnimationManagers().
    _load = std::move(load);
    Node* root = readNodeTree(nullptr);
    // A tree can come back although a read failed halfway. Its actions are stopped, since the
    // caller gets null and the nodes are dropped.
    if (_failed || !root) {
        if (root)
            stopActionsBelow(root);
        return nullptr;
    }
    if (_currentByte < _size)
        log("BuilderReader: %lld bytes after the root node are ignored", static_cast<long long>(_size - _currentByte));
    // Recorded once the tree is complete, so a damaged document never enters the list. The pair is
    // held in the load, not on the node, and the clearing below does not touch it.
    _load->set(root, _animationManager);
    if (cleanUp)
        clearUserObjects(root);
    return root;
}

// Logs the first reason only, as later failures are mostly its consequences. Nothing is unwound:
// reading code runs on with zeros until it tests the flag, which stays set until the next
// loadFromData().
void BuilderReader::fail(const char* why)
{
    if (!_failed)
        log("BuilderReader: damaged document (%s at byte %d)", why, _currentByte);
    _failed = true;
}

// Divides instead of multiplying, so a huge count cannot overflow. With 20 bytes left and 6 bytes
// each, 20 / 6 allows 3 records and a count of 4 fails. The position does not move.
bool BuilderReader::fits(std::uint64_t count, std::uint64_t bytesEach)
{
    const std::uint64_t left = _currentByte < _size ? static_cast<std::uint64_t>(_size - _currentByte) : 0;
    if (_failed || count > left / (bytesEach ? bytesEach : 1)) {
        fail("a count larger than the data");
        return false;
    }
    return true;
}

bool BuilderReader::readBit()
{
    if (_failed || _currentByte < 0 || _currentByte >= _size) {
        fail("read past the end");
        return false;
    }
    // Bits are taken from the lowest to the highest within a byte.
    const bool bit = (_bytes[_currentByte] >> _currentBit) & 1;
    if (++_currentBit >= 8) {
        _currentBit = 0;
        ++_currentByte;
    }
    return bit;
}

// Counts zero bits up to the first one bit, then reads as many bits again below that one. The byte
// 20 gives the bits 0, 0, 1, 0, 1: two zeros, then binary 101, so the value is 5. Unsigned this
// means 4; signed, odd values are positive and even ones negative, so 5 means 2 and 4 means -2.
int BuilderReader::readVarInt(bool isSigned)
{
    int zeros = 0;
    while (!readBit()) {
        if (_failed)
            return 0;
        // 32 zeros must pass, because the largest 32-bit number is stored as one more, which takes
        // 33 bits. This is also why the value is held in 64 bits.
        if (++zeros > 32) {
            fail("a variable-length integer longer than 32 bits");
            return 0;
        }
    }
    std::uint64_t value = 1;
    for (int i = 0; i < zeros; ++i)
        value = (value << 1) | (readBit() ? 1 : 0);
    // Skips the unused rest of the byte. The byte-wise reads look only at _currentByte and depend
    // on this. After exactly 8 bits readBit() has already moved on.
    if (_currentBit != 0) {
        _currentBit = 0;
        ++_currentByte;
    }
    if (_failed)
        return 0;
    if (!isSigned)
        return static_cast<int>(static_cast<std::uint32_t>(value - 1));
    if (value & 1)
        return static_cast<int>(static_cast<std::uint32_t>((value - 1) / 2));
    return static_cast<int>(static_cast<std::uint32_t>(0 - value / 2));
}

std::uint8_t BuilderReader::readUInt8()
{
    if (_failed || _currentByte < 0 || _currentByte >= _size) {
        fail("read past the end");
        return 0;
    }
    return _bytes[_currentByte++];
}

bool BuilderReader::readFlag()
{
    return readUInt8() != 0;
}

// The first byte selects a short form or, from 5 up, four raw bytes that follow it. A float thus
// takes at least one byte, which the minimum record sizes given to fits() count on.
float BuilderReader::readPackedFloat()
{
    switch (const std::uint8_t kind = readUInt8()) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return -1.0f;
    case 3: return 0.5f;
    case 4: return static_cast<float>(readVarInt(true));
    default: {
        (void)kind;
        if (!fits(4, 1))
            return 0.0f;
        std::uint32_t bits = 0;
        // Lowest byte first, whatever the host's order: 0, 0, 128, 63 builds 0x3F800000, which is
        // 1.0.
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(_bytes[_currentByte + i]) << (8 * i);
        _currentByte += 4;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

std::string BuilderReader::readUTF8()
{
    // Two statements fix the order of the reads. The high byte comes first, so 1 and 4 mean a
    // length of 260.
    const int high = readUInt8();
    const int low = readUInt8();
    const int length = high * 256 + low;
    if (_failed || !fits(static_cast<std::uint64_t>(length), 1))
        return {};
    const char* text = reinterpret_cast<const char*>(_bytes + _currentByte);
    _currentByte += length;
    // The text ends at the first zero byte, but the position has moved by the full stored length,
    // so the next read still starts in the right place.
    return std::string(text, ::strnlen(text, static_cast<std::size_t>(length)));
}

std::string BuilderReader::readTableString()
{
    // Taken as unsigned, so an index above the int range fails the bounds check instead of turning
    // negative.
    const auto index = static_cast<std::uint32_t>(readVarInt(false));
    if (_failed)
        return {};
    if (index >= _stringTable.size()) {
        fail("a string index outside the string table");
        return {};
    }
    return _stringTable[index];
}

bool BuilderReader::readFileHeader()
{
    // The size is checked first, as the comparison below reads four bytes. These refusals return
    // false without setting the failure flag.
    if (!_bytes || _size < 4)
        return false;
    if (std::memcmp(_bytes, kMagic, sizeof kMagic) != 0)
        return false;
    _currentByte = 4;
    const int version = readVarInt(false);
    if (_failed)
        return false;
    if (version != kVersion) {
        log("WARNING! Incompatible gebi file version (file: %d reader: %d)", version, kVersion);
        return false;
    }
    // Must be known before the sequences are read, because callback keyframes are also listed by
    // name when it is set.
    _scriptControlled = readFlag();
    _animationManager->setScriptControlled(_scriptControlled);
    return !_failed;
}

bool BuilderReader::readStringTable()
{
    const auto count = static_cast<std::uint32_t>(readVarInt(false));
    // An empty string still takes its two length bytes. The check keeps a false count from
    // reserving a large amount of memory.
    if (!fits(count, 2))
        return false;
    _stringTable.reserve(count);
    for (std::uint32_t i = 0; i < count && !_failed; ++i)
        _stringTable.push_back(readUTF8());
    return !_failed;
}

bool BuilderReader::readSequenceTable()
{
    const auto count = static_cast<std::uint32_t>(readVarInt(false));
    // Duration, name, id, chain and two channel counts: six bytes at least.
    if (!fits(count, 6))
        return false;
    Vector<BuilderSequence*>& sequences = _animationManager->getSequences();
    for (std::uint32_t i = 0; i < count; ++i) {
        BuilderSequence* sequence = BuilderSequence::create();
        sequence->setDuration(readPackedFloat());
        sequence->setName(readTableString().c_str());
        sequence->setSequenceId(readVarInt(false));
        sequence->setChainedSequenceId(readVarInt(true));
        // A damaged sequence is not added, though those read before it stay in the manager.
        if (!readCallbackKeyframesForSeq(sequence) || !readSoundKeyframesForSeq(sequence) || _failed)
            return false;
        sequences.pushBack(sequence);
    }
    _animationManager->setAutoPlaySequenceId(readVarInt(true));
    return !_failed;
}

bool BuilderReader::readCallbackKeyframesForSeq(BuilderSequence* sequence)
{
    const auto count = static_cast<std::uint32_t>(readVarInt(false));
    // A failed count read also gives 0, so the flag decides the result. A true 0 succeeds and
    // leaves the sequence without a callback channel.
    if (count == 0 || !fits(count, 3))
        return !_failed;
    BuilderSequenceProperty* channel = BuilderSequenceProperty::create();
    for (std::uint32_t i = 0; i < count && !_failed; ++i) {
        const float time = readPackedFloat();
        const std::string name = readTableString();
        const int target = readVarInt(false);
        BuilderKeyframe* keyframe = BuilderKeyframe::create();
        keyframe->setTime(time);
        keyframe->setValue(Value(ValueVector{Value(name), Value(target)}));
        // Target 1 with the name "onHit" is listed as "1:onHit".
        if (_scriptControlled)
            _animationManager->getKeyframeCallbacks().emplace_back(std::to_string(target) + ":" + name);
        channel->getKeyframes().pushBack(keyframe);
    }
    sequence->setCallbackChannel(channel);
    return !_failed;
}

bool BuilderReader::readSoundKeyframesForSeq(BuilderSequence* sequence)
{
    const auto count = static_cast<std::uint32_t>(readVarInt(false));
    // Each record takes at least five bytes: four floats and a string index of one byte or more
    // each.
    if (count == 0 || !fits(count, 5))
        return !_failed;
    BuilderSequenceProperty* channel = BuilderSequenceProperty::create();
    for (std::uint32_t i = 0; i < count && !_failed; ++i) {
        const float time = readPackedFloat();
        const std::string file = readTableString();
        const float pitch = readPackedFloat();
        const float pan = readPackedFloat();
        const float gain = readPackedFloat();
        BuilderKeyframe* keyframe = BuilderKeyframe::create();
        keyframe->setTime(time);
        keyframe->setValue(Value(ValueVector{Value(file), Value(pitch), Value(pan), Value(gain)}));
        channel->getKeyframes().pushBack(keyframe);
    }
    sequence->setSoundChannel(channel);
    return !_failed;
}

// Returns a keyframe even after a failed read, so the caller has to test hasFailed(). A type
// without a case here reads no value bytes and leaves the value unset.
BuilderKeyframe* BuilderReader::readKeyframeRecord(PropertyValueType type)
{
    BuilderKeyframe* keyframe = BuilderKeyframe::create();
    keyframe->setTime(readPackedFloat());
    const int easingType = readVarInt(false);
    keyframe->setEasingType(easingType);
    // Easing types 2 to 7 are followed by a float in the data. For others nothing may be read, or
    // the rest of the document would shift.
    keyframe->setEasingOpt(easingType >= 2 && easingType <= 7 ? readPackedFloat() : 0.0f);
    switch (type) {
    case PropertyValueType::Position:
    case PropertyValueType::Scale:
    case PropertyValueType::FloatPair: {
        const float x = readPackedFloat();
        const float y = readPackedFloat();
        keyframe->setValue(Value(ValueVector{Value(x), Value(y)}));
        break;
    }
    case PropertyValueType::Degrees: keyframe->setValue(Value(readPackedFloat())); break;
    case PropertyValueType::Bool: keyframe->setValue(Value(readFlag())); break;
    case PropertyValueType::Byte: keyframe->setValue(Value(readUInt8())); break;
    case PropertyValueType::Color3: {
        const std::uint8_t r = readUInt8(), g = readUInt8(), b = readUInt8();
        keyframe->setValue(Value(ValueMap{{"r", Value(r)}, {"g", Value(g)}, {"b", Value(b)}}));
        break;
    }
    case PropertyValueType::SpriteFrame: {
        const std::string sheet = readTableString();
        const std::string frame = readTableString();
        // A frame that cannot be found does not fail the document; the keyframe is then given
        // null.
        if (!_failed)
            keyframe->setObject(resolveSpriteFrame(sheet, frame));
        break;
    }
    default: break;
    }
    return keyframe;
}

SpriteFrame* BuilderReader::resolveSpriteFrame(const std::string& sheet, const std::string& frameName)
{
    if (sheet.empty()) {
        const std::string image = documentFile(frameName);
        Texture2D* texture = image.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(image);
        if (!texture)
            return nullptr;
        return SpriteFrame::createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
    }
    // Tried once per reader, found or not.
    if (_loadedSpriteSheets.insert(_rootPath + sheet).second) {
        const std::string sheetPath = documentFile(sheet);
        if (!sheetPath.empty())
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheetPath);
    }
    return SpriteFrameCache::getInstance()->getSpriteFrameForUse(frameName);
}

// Problems are logged but do not set the failure flag, so a document with a missing image still
// loads. An empty name is returned without a log line.
std::string BuilderReader::documentFile(const std::string& name) const
{
    if (name.empty())
        return name;
    if (!isContainedResourceName(name)) {
        log("BuilderReader: the document names a file outside the resource folders: %s", name.c_str());
        return std::string();
    }
    const std::string path = _rootPath + name;
    if (!FileUtils::getInstance()->isFileExist(path)) {
        log("BuilderReader: the document names a file that is not found: %s", path.c_str());
        return std::string();
    }
    return path;
}

void BuilderReader::addOwnerOutletNode(Node* node)
{
    if (node)
        _ownerOutletNodes.pushBack(node);
}

void BuilderReader::addOwnerCallbackNode(Node* node)
{
    if (node)
        _ownerCallbackNodes.pushBack(node);
}

// Document callbacks go to the animation manager, while owner callbacks stay in the reader, where
// loadFromData() clears them for a new load.
void BuilderReader::addDocumentCallbackName(const std::string& name)
{
    _animationManager->addDocumentCallbackName(name);
}

void BuilderReader::addDocumentCallbackNode(Node* node)
{
    _animationManager->addDocumentCallbackNode(node);
}

void BuilderReader::addDocumentCallbackControlEvents(int events)
{
    _animationManager->addDocumentCallbackControlEvents(events);
}

// Builds a new list on each call, so names added later do not appear in one already returned.
ValueVector BuilderReader::getOwnerOutletNames() const
{
    return ValueVector(_ownerOutletNames.begin(), _ownerOutletNames.end());
}

ValueVector BuilderReader::getOwnerCallbackNames() const
{
    return ValueVector(_ownerCallbackNames.begin(), _ownerCallbackNames.end());
}

// "ui/menu.gebi" gives "menu.gebi", and a path ending in a slash gives an empty string.
std::string BuilderReader::stripDirectory(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "hero.walk.png" gives "hero.walk".
std::string BuilderReader::stripExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

bool BuilderReader::hasSuffix(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

float BuilderReader::getResolutionScale()
{
    return s_resolutionScale;
}

void BuilderReader::setResolutionScale(float scale)
{
    s_resolutionScale = scale;
}

} // namespace ge::builder

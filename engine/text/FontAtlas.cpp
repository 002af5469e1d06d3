/*
 * Renders the glyphs of a font onto texture pages and remembers where each UTF-16 unit lies.
 * prepareLetters drives this: it collects the units without a definition, maps them to the font's
 * encoding, draws them into a row buffer at the pen and uploads the changed rows, opening another
 * page when the current one is full. The bytes held are reported to FontAtlasCache, and each
 * further page has to be admitted first. purgePages returns the atlas to its empty state and
 * announces this with two events, which a HeldEvents scope delays.
 */
#include "engine/text/FontAtlas.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/renderer/Texture2D.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace ge {

const char* const FontAtlas::CMD_PURGE_FONTATLAS = "__ge_PURGE_FONTATLAS";
const char* const FontAtlas::CMD_RESET_FONTATLAS = "__ge_RESET_FONTATLAS";

namespace {

float contentScale()
{
    Director* director = Director::getInstance();
    return director ? director->getContentScaleFactor() : 1.0f;
}

std::uint32_t frameNow()
{
    // getInstance is asked only when a director already exists; without one the frame number is 0.
    Director* director = Director::hasInstance() ? Director::getInstance() : nullptr;
    return director ? director->getTotalFrames() : 0;
}

// About what FreeType holds for one sized face (the face, its size, glyph
// slot and character map tables; the file's bytes are shared and charged
// when read).
constexpr std::uint64_t kFaceBytes = 64 * 1024;

// What a new page is made from. Never written: its pages stay the kernel's
// shared zero page, so it costs no memory of ours.
unsigned char s_zeroPage[FontAtlas::PAGE_WIDTH * FontAtlas::PAGE_HEIGHT * 2];

} // namespace

std::uint64_t FontAtlas::pageBytes(bool outlined)
{
    // An outlined atlas stores two bytes per pixel, any other one byte. The first factor is
    // widened so the product is computed in 64 bits.
    return std::uint64_t{PAGE_WIDTH} * PAGE_HEIGHT * (outlined ? 2 : 1);
}

std::uint64_t FontAtlas::newAtlasBytes(bool outlined)
{
    // This is charged when the atlas is made and again after a purge, before any page exists. That
    // is why prepareLetters charges nothing for page 0, only for the pages after it.
    return kFaceBytes + 2 * pageBytes(outlined);
}

void FontAtlas::noteShown()
{
    _shownFrame = frameNow();
}

bool FontAtlas::shownLately() const
{
    // Covers the frame of the last showing and the one after it: shown in frame 10, this holds in
    // 10 and 11 and no longer in 12.
    return frameNow() - _shownFrame <= 1;
}

namespace {

// Main thread only, like the atlases.
int s_holds = 0;
// Purged atlases whose events wait, each once, in the order of their purges.
std::vector<Retained<FontAtlas>>& heldPurges()
{
    // Each entry holds a reference, so an atlas its users let go of meanwhile lives until its
    // events are out.
    static std::vector<Retained<FontAtlas>> held;
    return held;
}

} // namespace

FontAtlas::HeldEvents::HeldEvents()
{
    ++s_holds;
}

FontAtlas::HeldEvents::~HeldEvents()
{
    // Scopes may nest; only the end of the outermost one sends the events.
    if (--s_holds > 0)
        return;
    // Taken one at a time: a listener may purge again, or hold and end.
    auto& held = heldPurges();
    while (!held.empty()) {
        Retained<FontAtlas> atlas = std::move(held.front());
        held.erase(held.begin());
        atlas->announcePurge();
    }
}

bool FontAtlas::HeldEvents::waiting()
{
    return !heldPurges().empty();
}

FontAtlas::Use::Use(FontAtlas* atlas) : _atlas(atlas)
{
    // Uses nest too, so each one takes back just its own count. A null atlas is accepted and
    // counts nothing.
    if (_atlas)
        ++_atlas->_uses;
}

FontAtlas::Use::~Use()
{
    if (_atlas)
        --_atlas->_uses;
}

FontAtlas::FontAtlas(Font* font) : _font(font)
{
    _font->retain();
    // Stays null for other kinds of font. The constructor then stops before the metrics and the
    // charge, and prepareLetters and purgePages do nothing.
    _fontFreeType = dynamic_cast<FontFreeType*>(font);
    if (!_fontFreeType)
        return;
    _lineHeight = static_cast<float>(_fontFreeType->maxHeight());
    _fontAscender = _fontFreeType->ascender();
    // The distance field spreads past the glyph on both sides, hence twice the spread.
    if (_fontFreeType->distanceFieldEnabled())
        _letterPadding = 2 * FontFreeType::DISTANCE_MAP_SPREAD;
    if (_fontFreeType->outlineSize() > 0) {
        _bytesPerPixel = 2;
        _lineHeight += 2 * _fontFreeType->outlineSize();
    }
    _shownFrame = frameNow();
    _heldBytes = newAtlasBytes(_bytesPerPixel == 2);
    FontAtlasCache::noteHeld(static_cast<std::int64_t>(_heldBytes));
}

FontAtlas::~FontAtlas()
{
    // Gives back exactly what was charged, so _heldBytes must change together with every noteHeld
    // call.
    FontAtlasCache::noteHeld(-static_cast<std::int64_t>(_heldBytes));
    FontAtlasCache::forget(this);
    _font->release();
    for (auto& entry : _pages)
        entry.second->release();
    if (_iconv)
        iconv_close(static_cast<iconv_t>(_iconv));
}

Texture2D* FontAtlas::newPageTexture() const
{
    // The caller owns the reference that comes from new. prepareLetters keeps it for page 0 and,
    // for later pages, releases it once addPage has taken its own.
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture)
        return nullptr;
    const PixelFormat format = _bytesPerPixel == 2 ? PixelFormat::AI88 : PixelFormat::A8;
    // s_zeroPage is sized for two bytes per pixel, so a one-byte page reads only its first half.
    texture->initWithData(s_zeroPage, static_cast<std::int64_t>(rowBytes()) * PAGE_HEIGHT, format, PAGE_WIDTH,
                          PAGE_HEIGHT, Size(PAGE_WIDTH, PAGE_HEIGHT));
    return texture;
}

Texture2D* FontAtlas::pageTexture(int page) const
{
    auto it = _pages.find(page);
    return it == _pages.end() ? nullptr : it->second;
}

void FontAtlas::addPage(Texture2D* texture, int page)
{
    if (!texture)
        return;
    // Retained before the old texture is released, so putting the same texture in again cannot
    // destroy it.
    texture->retain();
    auto it = _pages.find(page);
    if (it != _pages.end()) {
        it->second->release();
        it->second = texture;
    } else {
        _pages[page] = texture;
    }
}

bool FontAtlas::findLetterDefinition(char16_t unit, LetterDefinition& out) const
{
    auto it = _letters.find(unit);
    if (it == _letters.end())
        return false;
    // A unit can be stored and still be invalid, so out may be filled although the result is
    // false.
    out = it->second;
    return out.valid;
}

const LetterDefinition* FontAtlas::letterDefinition(char16_t unit) const
{
    auto it = _letters.find(unit);
    return it == _letters.end() ? nullptr : &it->second;
}

void FontAtlas::storeLetterDefinition(char16_t unit, const LetterDefinition& definition)
{
    _letters[unit] = definition;
}

void FontAtlas::scaleLetterDefinitions(float scale)
{
    // Only sizes, offsets and the advance are scaled; u, v and the page still name the same place.
    for (auto& entry : _letters) {
        LetterDefinition& d = entry.second;
        d.width *= scale;
        d.height *= scale;
        d.offsetX *= scale;
        d.offsetY *= scale;
        d.advance = wholeNumber(static_cast<double>(d.advance) * scale, d.advance);
    }
}

void FontAtlas::convertToGB2312(const std::u16string& units, std::vector<std::pair<char16_t, std::uint32_t>>& codes)
{
    std::vector<unsigned char> out(units.size() * 2, 0);
    // Opening is tried once per atlas, even if it fails. iconv_open reports failure as -1, which
    // is not kept, so _iconv stays null.
    if (!_iconvTried) {
        _iconvTried = true;
        iconv_t cd = iconv_open("gb2312", "utf-16le");
        if (cd != reinterpret_cast<iconv_t>(-1))
            _iconv = cd;
    }
    if (_iconv) {
        std::vector<char> in(units.size() * 2);
        for (std::size_t i = 0; i < units.size(); ++i) {
            // The low byte goes first whatever the machine's byte order, to match the utf-16le the
            // converter was opened with.
            in[2 * i] = static_cast<char>(units[i] & 0xFF);
            in[2 * i + 1] = static_cast<char>(units[i] >> 8);
        }
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        // A call with null buffers puts the converter back into its initial state, since an
        // earlier text may have stopped it midway.
        iconv(static_cast<iconv_t>(_iconv), nullptr, nullptr, nullptr, nullptr);
        iconv(static_cast<iconv_t>(_iconv), &inPtr, &inLeft, &outPtr, &outLeft);
    }
    std::size_t g = 0;
    for (char16_t unit : units) {
        // The cursor g follows the converted bytes: one for a unit below 256, which is its own
        // code, and two for the others, high byte first. The letter A followed by U+554A converts
        // to 41 B0 A1, which gives the codes 0x41 and 0xB0A1.
        if (unit < 256) {
            codes.emplace_back(unit, unit);
            g += 1;
        } else {
            // A unit the converter skipped leaves the cursor short of the end.
            const std::uint32_t code = g + 1 < out.size() ? out[g] * 256u + out[g + 1] : 0u;
            codes.emplace_back(unit, code);
            g += 2;
        }
    }
}

std::vector<std::pair<char16_t, std::uint32_t>> FontAtlas::collectNewCharacters(const std::u16string& text)
{
    // Each new unit once, however often the text repeats it.
    std::u16string fresh;
    std::unordered_set<char16_t> seen;
    for (char16_t unit : text)
        if (_letters.find(unit) == _letters.end() && seen.insert(unit).second)
            fresh += unit;
    std::vector<std::pair<char16_t, std::uint32_t>> codes;
    if (fresh.empty())
        return codes;
    // Any other encoding leaves the list empty, and prepareLetters then reports nothing new.
    const std::uint32_t encoding = _fontFreeType->encoding();
    if (encoding == FontFreeType::ENCODING_UNICODE) {
        for (char16_t unit : fresh)
            codes.emplace_back(unit, unit);
    } else if (encoding == FontFreeType::ENCODING_GB2312) {
        convertToGB2312(fresh, codes);
    }
    return codes;
}

void FontAtlas::keepRowsTo(int bottom)
{
    // The buffer holds only the page rows from _bufferTop to the lowest one drawn so far. It grows
    // here by zeroed rows, which match the blank page.
    bottom = std::min(bottom, PAGE_HEIGHT);
    if (bottom > bufferBottom())
        _pageBuffer.resize(static_cast<std::size_t>(bottom - _bufferTop) * rowBytes(), 0);
}

void FontAtlas::dropRowsAbove(int row)
{
    // Clamping makes a row beyond the end empty the buffer, and one above _bufferTop drop nothing.
    row = std::clamp(row, _bufferTop, bufferBottom());
    const auto from = _pageBuffer.begin() + static_cast<std::ptrdiff_t>((row - _bufferTop) * rowBytes());
    if (from == _pageBuffer.begin() && _pageBuffer.capacity() == _pageBuffer.size())
        return;
    // A fresh vector: the rows kept and no more.
    std::vector<unsigned char> kept(from, _pageBuffer.end());
    _pageBuffer.swap(kept);
    // Has to move together with the swap, since offsets into the buffer subtract it: with a top of
    // 40, page row 45 is buffer row 5.
    _bufferTop = row;
}

void FontAtlas::uploadRows(int firstRow, int rows)
{
    // Rows below the buffer were never drawn into: the page already holds
    // their zeros.
    rows = std::min(rows, bufferBottom() - firstRow);
    // Rows above _bufferTop are gone from the buffer, and reading them would start before its
    // data.
    if (rows <= 0 || firstRow < _bufferTop)
        return;
    Texture2D* page = pageTexture(_currentPage);
    if (page)
        page->updateWithData(_pageBuffer.data() + static_cast<std::size_t>(firstRow - _bufferTop) * rowBytes(), 0,
                             firstRow, PAGE_WIDTH, rows);
    _lastUpload = {_currentPage, firstRow, rows};
}

bool FontAtlas::admitPage()
{
    LoadBudget::Use load;
    const std::uint64_t bytes = pageBytes(_bytesPerPixel == 2);
    const std::string font = _fontFreeType->describe();
    // The cache is asked first, so a page it has no room for takes nothing from the load budget.
    return FontAtlasCache::makeRoom(bytes, this, font) && load->take(LoadBudget::Kind::Bytes, bytes, font);
}

// Returns false when the text brings nothing new to define, and true after working through the new
// units, even if a refused page cut that short.
bool FontAtlas::prepareLetters(const std::u16string& utf16Text)
{
    if (!_fontFreeType)
        return false;
    // The first page comes with the first text laid out (its filtering is the
    // texture default).
    if (_pages.empty() && !utf16Text.empty())
        if (Texture2D* page = newPageTexture())
            _pages[_currentPage] = page;
    const auto codes = collectNewCharacters(utf16Text);
    if (codes.empty())
        return false;
    LoadBudget::Use load;
    // A new page may purge other atlases; never this one while a glyph the
    // face just rendered waits to be copied into the buffer.
    const Use use(this);

    const int padding = _letterPadding;
    const int extend = LETTER_EDGE_EXTEND;
    const int halfPadding = padding / 2;
    const int halfExtend = extend / 2;
    const float csf = contentScale();
    // The first row of the current page this call may change. It starts at the pen's row, which
    // earlier texts may have partly filled.
    int startRow = static_cast<int>(_penY);

    for (const auto& entry : codes) {
        LetterDefinition def;
        FontFreeType::Glyph glyph = _fontFreeType->glyphBitmap(entry.second);
        // What the glyph writes into the page: its bitmap plus, for distance
        // fields, the spread on every side.
        const int drawnW = glyph.width + padding;
        const int drawnH = glyph.height + padding;
        if (glyph.bitmap && glyph.width > 0 && glyph.height > 0 && fitsAPage(drawnW, drawnH)) {
            def.valid = true;
            // The cell takes the larger of the layout size and the bitmap size, then adds the
            // padding and the edge. A bitmap 20 wide in a rectangle 18 wide counts as 20.
            const float cellW = std::max(glyph.rect.size.width, static_cast<float>(glyph.width)) + padding + extend;
            const float cellH = std::max(glyph.rect.size.height, static_cast<float>(glyph.height)) + padding + extend;
            def.width = std::min(cellW, static_cast<float>(PAGE_WIDTH));
            def.height = std::min(cellH, static_cast<float>(PAGE_HEIGHT));
            def.offsetX = glyph.rect.origin.x + halfPadding + halfExtend;
            def.offsetY = _fontAscender + glyph.rect.origin.y - halfPadding - halfExtend;

            // A cell that does not fit in the rest of the row starts the next one, which lies
            // below the tallest cell of this row.
            if (_penX + def.width > PAGE_WIDTH) {
                _penY += _rowHeight;
                _rowHeight = 0;
                _penX = 0;
            }
            // A glyph never starts a new page from the top of an empty one.
            if (_penY > 0 && _penY + std::max(_lineHeight + padding + extend, def.height) >= PAGE_HEIGHT) {
                // A refused page leaves this unit and the rest without a
                // definition: a later text may ask for them again.
                if (!admitPage())
                    break;
                _heldBytes += pageBytes(_bytesPerPixel == 2);
                FontAtlasCache::noteHeld(static_cast<std::int64_t>(pageBytes(_bytesPerPixel == 2)));
                // The old page's remaining rows must go up before the buffer is cleared and
                // _currentPage moves on, because uploadRows writes from the one into the other.
                uploadRows(startRow, PAGE_HEIGHT - startRow);
                startRow = 0;
                _penY = 0;
                _rowHeight = 0;
                _pageBuffer.clear();
                _bufferTop = 0;
                ++_currentPage;
                Texture2D* page = newPageTexture();
                if (page) {
                    if (_antialias)
                        page->setAntiAliasTexParameters();
                    else
                        page->setAliasTexParameters();
                    addPage(page, _currentPage);
                    page->release();
                }
            }
            _rowHeight = std::max(_rowHeight, static_cast<int>(def.height));
            // The rows must exist before the glyph is drawn into them. Growing may move the
            // buffer, so its address is taken only afterwards.
            keepRowsTo(static_cast<int>(_penY) + static_cast<int>(def.height));
            // Half the edge is left free before the glyph. The row is counted from the start of
            // the buffer, not of the page.
            _fontFreeType->renderGlyphAt(_pageBuffer.data(), PAGE_WIDTH, static_cast<int>(_penX) + halfExtend,
                                         static_cast<int>(_penY) + halfExtend - _bufferTop, glyph);
            def.u = _penX;
            def.v = _penY;
            def.page = _currentPage;
            _penX += def.width + 1;
            // The pen moves in pixels, so it must advance before the definition is divided by the
            // content scale. At scale 2, a cell 40 wide at pen 100 is stored with u 50 and width
            // 20, while the pen goes to 141, one pixel of gap included.
            def.u /= csf;
            def.v /= csf;
            def.width /= csf;
            def.height /= csf;
        } else {
            // A glyph without a picture, such as a space, is valid if it moves the pen. One
            // without an advance is stored as invalid, so later texts do not ask for it again.
            def.valid = glyph.advance != 0;
            _penX += 1;
        }
        def.advance = glyph.advance;
        _letters[entry.first] = def;
    }
    // Reaches from the first changed row through the pen's row: a start of 40, a pen at 80 and a
    // row height of 20 give 60 rows, 40 to 99.
    uploadRows(startRow, static_cast<int>(_penY) - startRow + _rowHeight);
    // The rows above the pen's row are final.
    dropRowsAbove(static_cast<int>(_penY));
    return true;
}

void FontAtlas::purgePages()
{
    if (!_fontFreeType)
        return;
    for (auto& entry : _pages)
        entry.second->release();
    _pages.clear();
    const std::uint64_t fresh = newAtlasBytes(_bytesPerPixel == 2);
    // Only the difference is reported. With three pages, two were charged on top of the initial
    // sum, so the total drops by two pages.
    FontAtlasCache::noteHeld(static_cast<std::int64_t>(fresh) - static_cast<std::int64_t>(_heldBytes));
    _heldBytes = fresh;
    _rowHeight = 0;
    _currentPage = 0;
    _penX = _penY = 0;
    _letters.clear();
    // Page 0 comes again with the next text laid out.
    std::vector<unsigned char>().swap(_pageBuffer);
    _bufferTop = 0;

    // The atlas is already empty here; under a hold only the events wait, and several purges in
    // that time send them once.
    if (s_holds > 0) {
        auto& held = heldPurges();
        if (std::find(held.begin(), held.end(), this) == held.end())
            held.emplace_back(this);
        return;
    }
    announcePurge();
}

void FontAtlas::announcePurge()
{
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director ? director->getEventDispatcher() : nullptr;
    // Without a dispatcher the purge still stands, but nobody is told.
    if (!dispatcher)
        return;
    // The listeners give their references back; stay alive until both
    // events are out.
    const KeepAlive keep(this);
    dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
    dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
}

} // namespace ge

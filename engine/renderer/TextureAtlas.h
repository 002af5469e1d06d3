#pragma once
// One texture and a growable array of quads that use it, with their index
// array and GL buffers. The indices are 16-bit: one draw call reaches
// QUADS_PER_DRAW quads, and a larger atlas draws in several calls.
#include "engine/foundation/Ref.h"
#include "engine/renderer/RenderTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge {

class Texture2D;

// A run of quads of an atlas: count quads from first on.
struct QuadRange {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

class TextureAtlas : public Ref {
public:
    // What 16-bit indices reach from one vertex base.
    static constexpr std::int64_t QUADS_PER_DRAW = 65536 / 4;
    // A bound on memory (about 100 MB of quads), not on indexing.
    static constexpr std::int64_t MAX_QUADS = std::int64_t{1} << 20;

    TextureAtlas() = default;
    ~TextureAtlas() override;
    virtual std::string getDescription() const;

    // False when the capacity exceeds the most quads (logged) or memory is short.
    bool initWithTexture(Texture2D* texture, std::int64_t capacity);

    std::int64_t getTotalQuads() const { return _totalQuads; }
    std::int64_t getCapacity() const { return _capacity; }
    // The capacity this atlas may reach: MAX_QUADS, or more for an owner that
    // charges what it holds to the load that made it (a tile layer).
    std::int64_t getMostQuads() const { return _mostQuads; }
    void setMostQuads(std::int64_t most) { _mostQuads = most; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The caller may write through the pointer: the quads are re-uploaded.
    V3F_C4B_T2F_Quad* getQuads()
    {
        changed();
        return _quads;
    }
    // Counts every change to the quads or their number: a node that placed
    // them can tell whether anything else has moved them since.
    std::uint64_t getChanges() const { return _changes; }

    void updateQuad(const V3F_C4B_T2F_Quad& quad, std::int64_t index);
    void insertQuad(const V3F_C4B_T2F_Quad& quad, std::int64_t index);
    void removeQuadAtIndex(std::int64_t index);
    void removeQuadsAtIndex(std::int64_t index, std::int64_t amount);
    void removeAllQuads()
    {
        _totalQuads = 0;
        changed();
    }
    // False when the capacity exceeds the most quads (nothing changes) or memory is short.
    bool resizeCapacity(std::int64_t capacity);
    // The count stays between 0 and the capacity.
    void addToTotalQuads(std::int64_t amount);
    void moveQuadsFromIndex(std::int64_t oldIndex, std::int64_t amount, std::int64_t newIndex);
    void moveQuadsFromIndex(std::int64_t index, std::int64_t newIndex);
    void clearQuadRange(std::int64_t index, std::int64_t amount);
    void drawQuads() { drawNumberOfQuads(_totalQuads, 0); }
    // The part of the range past the capacity is not drawn.
    void drawNumberOfQuads(std::int64_t count, std::int64_t start);
    // The ranges in the order given, with one upload and one binding.
    void drawQuadRanges(const QuadRange* ranges, std::size_t count);

private:
    void changed()
    {
        _dirty = true;
        ++_changes;
    }
    // Frees the quads and indices and deletes the GL buffers.
    void releaseStorage();
    void setupIndices();
    void mapBuffers();
    void setupVBOandVAO();
    // The quads the index array covers: the capacity, up to QUADS_PER_DRAW.
    std::int64_t indexedQuads() const;

    unsigned short* _indices = nullptr;
    std::uint32_t _vao = 0;
    std::uint32_t _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    std::uint64_t _changes = 0;
    std::int64_t _totalQuads = 0;
    std::int64_t _capacity = 0;
    std::int64_t _mostQuads = MAX_QUADS;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

} // namespace ge

#pragma once
// A sprite that always turns its face to the camera drawing it, keeping its
// world position and size.
#include <cstdint>
#include <string>

#include "engine/scene/Sprite.h"

namespace ge {

class BillBoard : public Sprite {
public:
    enum class Mode : std::int32_t {
        FACE_CAMERA_POSITION = 0, // the face points toward the camera's position
        FACE_VIEW_PLANE = 1, // the face is parallel to the camera's view plane
    };

    static BillBoard* create(Mode mode = Mode::FACE_CAMERA_POSITION);
    static BillBoard* create(const std::string& filename, Mode mode = Mode::FACE_CAMERA_POSITION);
    static BillBoard* create(const std::string& filename, const Rect& rect, Mode mode = Mode::FACE_CAMERA_POSITION);
    static BillBoard* createWithTexture(Texture2D* texture, Mode mode = Mode::FACE_CAMERA_POSITION);

    void setMode(Mode mode) { _mode = mode; }
    Mode getMode() const { return _mode; }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    BillBoard();
    ~BillBoard() override = default;

private:
    // The model view turned to face the visiting camera.
    Mat4 facingTransform(const Mat4& modelView) const;

    Mode _mode = Mode::FACE_CAMERA_POSITION;
};

} // namespace ge

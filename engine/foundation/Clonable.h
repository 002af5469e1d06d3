#pragma once

namespace ge {

// Something that can build a fresh copy of itself from its parameters.
class Clonable {
public:
    virtual ~Clonable() = default;
    virtual Clonable* clone() const = 0;
};

} // namespace ge

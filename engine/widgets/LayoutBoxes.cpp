/*
 * Builds three layout classes from one macro that takes the class name and the layout type. Both
 * create overloads hand createNode a lambda with the init step to run: plain init, or initWithSize
 * when a size is given. initWithSize calls init first and sets the content size only after it
 * succeeds, and init in turn lets Layout set itself up before choosing the type. A failing step
 * returns false at once, so the later setters never run on a half-initialised box.
 */
#include "engine/widgets/LayoutBoxes.h"

#include "engine/scene/CreateNode.h"

namespace ge {
namespace ui {

// The three boxes differ only in their type: one definition serves them all.
#define GE_LAYOUT_BOX(Box, BoxType)                                                                                    \
    Box* Box::create()                                                                                                 \
    {                                                                                                                  \
        return createNode<Box>([](Box* b) { return b->init(); });                                                      \
    }                                                                                                                  \
    Box* Box::create(const Size& size)                                                                                 \
    {                                                                                                                  \
        return createNode<Box>([&size](Box* b) { return b->initWithSize(size); });                                     \
    }                                                                                                                  \
    bool Box::init()                                                                                                   \
    {                                                                                                                  \
        if (!Layout::init())                                                                                           \
            return false;                                                                                              \
        setLayoutType(BoxType);                                                                                        \
        return true;                                                                                                   \
    }                                                                                                                  \
    bool Box::initWithSize(const Size& size)                                                                           \
    {                                                                                                                  \
        if (!init())                                                                                                   \
            return false;                                                                                              \
        setContentSize(size);                                                                                          \
        return true;                                                                                                   \
    }

// Type needs no Layout prefix because the argument is expanded inside member functions, where the
// inherited enum is in scope. As an example, HBox::create with a size of 200 by 50 runs
// Layout::init, sets HORIZONTAL and then sets that size. The macro ends with a function body, so
// no semicolon follows these lines. A change to the macro reaches all three boxes, but their
// declarations in the header are written out separately and must be kept in step.
GE_LAYOUT_BOX(HBox, Type::HORIZONTAL)
GE_LAYOUT_BOX(VBox, Type::VERTICAL)
GE_LAYOUT_BOX(RelativeBox, Type::RELATIVE)

#undef GE_LAYOUT_BOX

} // namespace ui
} // namespace ge

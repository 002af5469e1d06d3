/*
 * Expands the message catalogue twice: first into constructors that register the members in wire
 * order, then into a RecordKind per class. JsonLayout::of takes the field list from a
 * default-built message and matches it by index with the nested kinds, so both expansions have to
 * come from the same field list.
 */
#include "game/messages/Messages.h"

#define GE_FIELD GE_FIELD_REGISTRATION
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    Class::Class()                                                                                                     \
    {                                                                                                                  \
        registerFields();                                                                                              \
    }                                                                                                                  \
    void Class::registerFields()                                                                                       \
    {                                                                                                                  \
        fields                                                                                                         \
    }
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
#undef GE_FIELD

// Messages are never made by the reader, only by the decoder for their id.
#define GE_FIELD GE_FIELD_NESTED_KIND
// The closing nullptr keeps the array non-empty for a message without fields, since C++ has no
// zero-length arrays. An int32 followed by a record of class R gives {nullptr, &R::kKind,
// nullptr}: entry 1 belongs to field 1, the last entry to none.
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    namespace {                                                                                                        \
    const RecordKind* const Class##Nested[] = {fields nullptr};                                                        \
    }                                                                                                                  \
    const RecordKind Class::kKind = {nullptr, Class##Nested};
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
#undef GE_FIELD

/*
 * Defines the record classes from their catalogue in two expansions: constructors that register
 * the members, then the RecordKind through which a record is made and its nested records are
 * found. The layout builder calls make for a prototype of a nested kind and reads its registered
 * fields, so a record has to be fully registered once constructed.
 */
#include "game/messages/Records.h"

#define GE_FIELD GE_FIELD_REGISTRATION
#define GE_RECORD(Class, fields)                                                                                       \
    Class::Class()                                                                                                     \
    {                                                                                                                  \
        registerFields();                                                                                              \
    }                                                                                                                  \
    void Class::registerFields()                                                                                       \
    {                                                                                                                  \
        fields                                                                                                         \
    }
#include "game/messages/RecordCatalogue.def"
#undef GE_RECORD
#undef GE_FIELD

#define GE_FIELD GE_FIELD_NESTED_KIND
// Only addresses are stored here, so a record may refer to a kind defined further down, or to its
// own. Unlike a message, a record gets a make function, because its layout is read from an
// instance.
#define GE_RECORD(Class, fields)                                                                                       \
    namespace {                                                                                                        \
    const RecordKind* const Class##Nested[] = {fields nullptr};                                                        \
    }                                                                                                                  \
    const RecordKind Class::kKind = {&msgcat::makeRecord<Class>, Class##Nested};
#include "game/messages/RecordCatalogue.def"
#undef GE_RECORD
#undef GE_FIELD

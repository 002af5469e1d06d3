#pragma once

// The server message classes, generated from MessageCatalogue.def: each has
// the packet header of its id and one member per field, registered in wire
// order. A message without fields registers nothing and converts to null.

#include "game/messages/Records.h"
#include "game/net/stCmdBase.h"

#define GE_FIELD GE_FIELD_MEMBER
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    class Class final : public stCmdBase<(short)id>, public CJsonSerialize {                                           \
    public:                                                                                                            \
        Class();                                                                                                       \
        void registerFields() override;                                                                                \
        static const RecordKind kKind;                                                                                 \
        fields                                                                                                         \
    };
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
#undef GE_FIELD

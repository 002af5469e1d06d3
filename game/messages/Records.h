#pragma once

// The data records that server messages carry, generated from
// RecordCatalogue.def: each is a CJsonSerialize with one member per field,
// registered in wire order.

#include "game/messages/CatalogueFields.h"

#define GE_FIELD GE_FIELD_MEMBER
#define GE_RECORD(Class, fields)                                                                                       \
    class Class final : public CJsonSerialize {                                                                        \
    public:                                                                                                            \
        Class();                                                                                                       \
        void registerFields() override;                                                                                \
        static const RecordKind kKind;                                                                                 \
        fields                                                                                                         \
    };
#include "game/messages/RecordCatalogue.def"
#undef GE_RECORD
#undef GE_FIELD

#pragma once

#include "game/commands/CommandFieldTypes.h"
#include "game/net/CJsonSerialize.h"
#include "game/net/stCmdBase.h"

// Every client command, one class per id, declared from CommandCatalogue.def.
// A command's members are its fields in wire order, named as in its JSON;
// they are registered with CJsonSerialize in the same order, and writeFields
// appends them to the command's packet after the header.
#define F(type, name) commandfield::type::Member name{};
#define GE_COMMAND(id, Class, paths, fields)                                                                           \
    class Class : public stCmdBase<(short)(id)>, public CJsonSerialize {                                               \
    public:                                                                                                            \
        Class();                                                                                                       \
        void registerFields() override;                                                                                \
        void writeFields();                                                                                            \
        fields                                                                                                         \
    };
#include "game/commands/CommandCatalogue.def"
#undef GE_COMMAND
#undef F

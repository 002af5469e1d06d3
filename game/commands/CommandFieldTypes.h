#pragma once

#include "game/messages/CatalogueFields.h"

// The type words of the command catalogue: the same words the message
// catalogues register with, under the command catalogue's names.
namespace commandfield {

using uint8 = msgcat::U8Word;
using int16 = msgcat::I16Word;
using int32 = msgcat::I32Word;
using int64 = msgcat::I64Word;
using str = msgcat::STRWord;

using list_int32 = msgcat::ListWord<int32>;
using list_int64 = msgcat::ListWord<int64>;
using list_uint8 = msgcat::ListWord<uint8>;

} // namespace commandfield

#pragma once

// Build the packet of command `id` from the scripts' JSON text. On success
// *packet receives a new array (release with delete[]) holding the packet and
// one zero byte, and *length the packet's length without that byte. Without
// a packet both outputs are left as they are: a null or empty text, an id the
// path does not know, a text that does not parse or holds a value of the
// wrong type, or fields that do not fit the packet block.
//
// The WebSocket path knows 400, 401, 500 to 503 and 505 to 611; the HTTP
// path 400, 401 and 498 to 727.
void buildSocketCommandPacket(int id, const char* json, unsigned char** packet, int* length);
void buildHttpCommandPacket(int id, const char* json, unsigned char** packet, int* length);
